/*
 * Builds the platform list before Qt starts and afterwards tells a fallback to offscreen from a
 * wish for it. `fellBack` needs the same `Platforms` that `platforms` returned, since
 * `offscreenAsked` is settled there.
 */
#include "Quendle/app/DesktopSession.h"

#include <QByteArrayList>
#include <QtGlobal>

namespace Quendle::DesktopSession {

namespace {
constexpr const char* kOffscreen = "offscreen";
}

Platforms platforms(const std::function<QByteArray(const char*)>& environment) {
    const std::function<QByteArray(const char*)> get =
        environment ? environment : [](const char* name) { return qgetenv(name); };
    Platforms p;
    p.original = get("QT_QPA_PLATFORM");
    QByteArrayList names;
    if (!p.original.isEmpty()) {
        names = p.original.split(';');
    } else {
        // With WAYLAND_DISPLAY set, the result is "wayland;xcb;offscreen"; without a Wayland
        // session it is "xcb;offscreen".
        if (!get("WAYLAND_DISPLAY").isEmpty() || get("XDG_SESSION_TYPE") == "wayland") names << "wayland";
        names << "xcb";
    }
    // A platform may carry arguments after a colon ("offscreen:enable_fonts").
    p.offscreenAsked = names.first().split(':').first() == kOffscreen;
    bool hasOffscreen = false;
    for (const QByteArray& n : names) hasOffscreen = hasOffscreen || n.split(':').first() == kOffscreen;
    // An offscreen entry already named keeps its place: "offscreen;xcb" stays as it is.
    if (!hasOffscreen) names << kOffscreen;
    p.toTry = names.join(';');
    return p;
}

bool fellBack(const Platforms& platforms, const QString& chosen) {
    return chosen == QLatin1String(kOffscreen) && !platforms.offscreenAsked;
}

}  // namespace Quendle::DesktopSession
