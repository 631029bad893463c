#pragma once
// Receives what the system hands the running app: URLs opened with it (the agents' fix requests)
// and the end of launching.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

namespace Quendle {

class Monitor;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::string& url, Monitor& monitor)>;

    // `handler` handles one fix request; by default FixRequests::handle.
    explicit AppDelegate(Handler handler = {}, QObject* parent = nullptr);

    // For each quendle://fix URL in order (scheme and host compared exactly), starts its own
    // main-thread task that hands it to the handler with Monitor::shared(); without a monitor the
    // URL is dropped. Any other URL is ignored.
    void openURLs(const std::vector<std::string>& urls);

    // Launching has finished: sets up the login item once.
    void launchFinished();

private:
    Handler handler_;
};

}  // namespace Quendle
