#pragma once
// One running app per user. The app holds a lock beside its local socket and listens there
// (user-only access); a start whose only argument is a quendle:// URL hands the URL to the
// running app and ends, starting the app in the background first when none runs. Any other start
// while an app runs hands over an empty line and ends: the running app comes forward.

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Quendle/core/agent/AgentRequests.h"

class QLocalSocket;
class QSocketNotifier;

namespace Quendle::SingleInstance {

struct Start {
    bool becomeApp = true;  // false: end the process with exitCode
    int exitCode = 0;
    std::optional<std::string> socketPath;  // where this app listens (it holds the lock)
    std::optional<std::string> url;         // the URL this start was given, to handle once running
};

// The URL of a start whose only argument (after the program) is a quendle:// URL.
std::optional<std::string> startURL(const std::vector<std::string>& arguments);

// Decides, before any GUI exists, whether this process becomes the app. A developer-mode start
// runs beside any app and never listens. `retries` attempts 0.1 s apart reach an app that is
// still starting; `startApp` starts the app that a URL start hands its URL to when none runs.
Start claim(const std::vector<std::string>& arguments, int retries = 100,
            const std::function<void()>& startApp = AgentRequests::startAppInBackground);

// The longest line a client may hand over, in bytes before its line feed: far beyond any fix URL.
inline constexpr std::size_t kLineLimit = 64 * 1024;

// The listening end: every line a client of this user sends is passed to `onURL`, then the
// connection is closed, which tells the client it was taken. A few connections are held at once:
// one that sends no full line within a few seconds, or more than kLineLimit bytes before its line
// feed, is dropped (its line untaken), and so is the oldest waiting one
// when another comes and all places are taken. When the process runs out of descriptors the
// server waits and takes connections again; when its socket stops working it listens anew.
class Server : public QObject {
    Q_OBJECT
public:
    Server(const std::string& path, std::function<void(const std::string&)> onURL, QObject* parent = nullptr);
    ~Server() override;
    bool isListening() const;

private:
    void listen();
    void dropNotifier();
    void accept();
    void take(int fd);
    void forget(QLocalSocket* socket);
    void drop(QLocalSocket* socket);
    void retryLater();

    std::string path_;
    std::function<void(const std::string&)> onURL_;
    int listenFD_ = -1;
    bool complained_ = false;  // said once that it cannot listen
    QSocketNotifier* notifier_ = nullptr;
    QTimer retry_;
    std::deque<QLocalSocket*> clients_;  // connections still waiting for their line, oldest first
};

}  // namespace Quendle::SingleInstance
