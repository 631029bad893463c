/*
 * Collects registration functions during static initialisation and runs them once, when the
 * application object is made or, if deferred, at a later registerAll().
 */
#include "Quendle/app/QmlTypes.h"

#include <QCoreApplication>

#include <vector>

namespace Quendle::QmlTypes {

namespace {
// The function-local static is built on first use, whichever unit's Registration is constructed
// first.
std::vector<void (*)()>& registrations() {
    static std::vector<void (*)()> list;
    return list;
}
bool deferred = false;
bool registered = false;

void atStart() {
    if (!deferred) registerAll();
}
}  // namespace

Registration::Registration(void (*registration)()) { registrations().push_back(registration); }

void registerAll() {
    if (registered) return;
    registered = true;
    for (auto* registration : registrations()) registration();
}

void defer() { deferred = true; }

Q_COREAPP_STARTUP_FUNCTION(atStart)

}  // namespace Quendle::QmlTypes
