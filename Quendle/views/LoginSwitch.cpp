/*
 * Keeps the state a switch shows apart from the service behind it: appear refreshes the shown
 * state from the service, and flip writes a change through to it.
 */
#include "Quendle/views/LoginSwitch.h"

#include "Quendle/app/LoginItem.h"
#include "Quendle/views/Settings.h"
#include "Quendle/views/ViewSupport.h"

namespace Quendle {

LoginSwitch::Service& LoginSwitch::service() {
    // One modifiable object shared by the instances, so replacing a function here affects them
    // all.
    static Service s{[] { return LoginItem::isEnabled(); }, [](bool on) { LoginItem::set(on); }};
    return s;
}

LoginSwitch::LoginSwitch(QObject* parent)
    : QObject(parent), on_(service().isEnabled()), demo_(ViewSupport::demoProcess()) {}

void LoginSwitch::setDemo(bool d) {
    if (d == demo_) return;
    demo_ = d;
    emit demoChanged();
}

void LoginSwitch::appear() {
    // Re-reading the state is not the person's change: it never registers nor unregisters.
    const bool shown = Settings::loginShownOnAppear(demo_, service().isEnabled());
    if (shown == on_) return;
    on_ = shown;
    emit onChanged();
}

void LoginSwitch::flip(bool on) {
    // A repeat of the shown state ends here and does not reach the service.
    if (on == on_) return;
    on_ = on;
    emit onChanged();
    service().set(on);
}

}  // namespace Quendle
