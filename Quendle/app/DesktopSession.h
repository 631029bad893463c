#pragma once
// Which Qt platforms the app tries, in order. Qt aborts the process when none of the platforms it
// tries can start (no display, or DISPLAY naming no X server); the app always ends the list with
// the offscreen platform, so that it starts anyway and decides itself what to do without a
// desktop session.

#include <QByteArray>
#include <QString>

#include <functional>

namespace Quendle::DesktopSession {

struct Platforms {
    QByteArray toTry;             // for QT_QPA_PLATFORM: platform names separated by ';', offscreen last
    QByteArray original;          // QT_QPA_PLATFORM as the environment had it (empty when unset)
    bool offscreenAsked = false;  // the person (or a test) asked for the offscreen platform first
};

// From the environment: QT_QPA_PLATFORM when set, else the platforms of the session
// (WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland: Wayland, then X11), with offscreen after them.
Platforms platforms(const std::function<QByteArray(const char*)>& environment = {});

// Whether Qt started on the offscreen platform only because the ones before it could not start.
bool fellBack(const Platforms& platforms, const QString& chosen);

}  // namespace Quendle::DesktopSession
