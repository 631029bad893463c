#include "Quendle/app/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Corvane/platform/Platform.h"

namespace Quendle::SingleInstance {

namespace Platform = Corvane::Platform;

namespace {

constexpr qint64 kLineLimit = 64 * 1024;
constexpr int kClientWait = 5000;  // milliseconds a client has to send its line

const char* const kDeveloperFlags[] = {"--snapshot", "--clear-shot", "--act", "--time-refresh", "--glass-shot",
                                       "--menubar-shots"};

}  // namespace

std::optional<std::string> startURL(const std::vector<std::string>& arguments) {
    if (arguments.size() == 2 && arguments[1].rfind("quendle:", 0) == 0) return arguments[1];
    return std::nullopt;
}

Start claim(const std::vector<std::string>& arguments, int retries) {
    Start start;
    start.url = startURL(arguments);
    const bool developer = std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) {
        return std::find(std::begin(kDeveloperFlags), std::end(kDeveloperFlags), a) != std::end(kDeveloperFlags);
    });
    if (developer) return start;
    auto path = Platform::appSocketPath();
    if (!path) return start;  // no private place for a socket: an app on its own
    if (Platform::holdExclusiveLock(*path + ".lock")) {
        start.socketPath = path;
        return start;
    }
    // Another app runs, or is starting and will listen in a moment.
    if (!start.url) return start;  // a second app for the person; the first keeps the requests
    start.becomeApp = false;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (Platform::sendToLocalSocket(*path, *start.url, 5)) return start;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "Quendle is running but did not take the request.\n");
    start.exitCode = 1;
    return start;
}

Server::Server(const std::string& path, std::function<void(const std::string&)> onURL, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onURL_(std::move(onURL)) {
    const QString name = QString::fromStdString(path);
    // This process holds the lock, so a socket file left there belongs to an app that is gone.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &Server::accept);
    if (!server_->listen(name))
        std::fprintf(stderr, "Quendle can't take requests from agents: %s\n", server_->errorString().toLocal8Bit().constData());
}

bool Server::isListening() const { return server_->isListening(); }

void Server::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!Platform::peerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            socket->abort();
            continue;
        }
        QTimer::singleShot(kClientWait, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype newline = buffer->indexOf('\n');
            if (newline < 0) {
                if (buffer->size() > kLineLimit) socket->abort();
                return;
            }
            const std::string line = buffer->left(newline).toStdString();
            socket->disconnectFromServer();
            onURL_(line);
        });
    }
}

}  // namespace Quendle::SingleInstance
