/*
 * Defers each accepted fix URL to the event loop, so openURLs returns before any handler runs, and
 * passes the end of launching on to LoginItem.
 */
#include "Quendle/app/AppDelegate.h"

#include <QPointer>
#include <QTimer>

#include "Quendle/app/FixRequests.h"
#include "Quendle/app/LoginItem.h"
#include "Quendle/app/Monitor.h"
#include "Quendle/core/agent/FixURL.h"

namespace Quendle {

AppDelegate::AppDelegate(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {
    if (!handler_) handler_ = [](const std::string& url, Monitor& monitor) { FixRequests::handle(url, monitor); };
}

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
    for (const std::string& url : urls) {
        if (!AgentRequests::isFixURL(url)) continue;
        QPointer<Monitor> monitor = Monitor::shared();
        if (!monitor) continue;  // too early: the agent's side gives up after its own wait
        // With this as context, the task is dropped if the delegate is destroyed first; the
        // QPointer catches a monitor destroyed in between.
        QTimer::singleShot(0, this, [this, url, monitor] {
            if (monitor) handler_(url, *monitor);
        });
    }
}

void AppDelegate::launchFinished() { LoginItem::setUpOnFirstRun(); }

}  // namespace Quendle
