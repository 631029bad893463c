#include "Quendle/views/Style.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace Quendle {
namespace {
void registerTypes() {
    qmlRegisterSingletonType<Style>("Quendle", 1, 0, "Style",
                                    [](QQmlEngine*, QJSEngine*) -> QObject* { return new Style; });
}
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(registerTypes)
}  // namespace Quendle
