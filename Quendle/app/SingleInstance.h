#pragma once
// One running app per user. The app holds a lock beside its local socket and listens there
// (user-only access); a start whose only argument is a quendle:// URL hands the URL to the
// running app and ends, or becomes the app itself when none runs.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;

namespace Quendle::SingleInstance {

struct Start {
    bool becomeApp = true;                  // false: end the process with exitCode
    int exitCode = 0;
    std::optional<std::string> socketPath;  // where this app listens (it holds the lock)
    std::optional<std::string> url;         // the URL this start was given, to handle once running
};

// The URL of a start whose only argument (after the program) is a quendle:// URL.
std::optional<std::string> startURL(const std::vector<std::string>& arguments);

// Decides, before any GUI exists, whether this process becomes the app. A developer-mode start
// runs beside any app and never listens. `retries` attempts 0.1 s apart reach an app that is
// still starting.
Start claim(const std::vector<std::string>& arguments, int retries = 100);

// The listening end: every line a client of this user sends is passed to `onURL`, then the
// connection is closed, which tells the client it was taken.
class Server : public QObject {
    Q_OBJECT
public:
    Server(const std::string& path, std::function<void(const std::string&)> onURL, QObject* parent = nullptr);
    bool isListening() const;

private:
    void accept();
    QLocalServer* server_;
    std::function<void(const std::string&)> onURL_;
};

}  // namespace Quendle::SingleInstance
