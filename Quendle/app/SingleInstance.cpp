#include "Quendle/app/SingleInstance.h"

#include <QLocalSocket>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "Corvane/platform/Platform.h"
#include "Quendle/app/Later.h"
#include "Quendle/core/Flags.h"
#include "Quendle/core/agent/AgentRequests.h"

namespace Quendle::SingleInstance {

namespace Platform = Corvane::Platform;

namespace {

constexpr int kClientWait = 5000;  // milliseconds a client has to send its line
constexpr std::size_t kClientPlaces = 4;
constexpr int kRetryPause = 1000;  // milliseconds before taking connections or listening again

}  // namespace

std::optional<std::string> startURL(const std::vector<std::string>& arguments) {
    if (arguments.size() == 2 && arguments[1].rfind("quendle:", 0) == 0) return arguments[1];
    return std::nullopt;
}

Start claim(const std::vector<std::string>& arguments, int retries, const std::function<void()>& startApp) {
    Start start;
    start.url = startURL(arguments);
    if (DevFlags::anyMode(arguments)) return start;
    auto path = Platform::appSocketPath();
    // A URL may carry an agent's token: it goes to the app over the socket, to one started for it
    // without the URL when none runs, and is never kept among a long-lived process's arguments.
    // (The URL of such a background start carries nothing.)
    if (start.url && *start.url != AgentRequests::kBackgroundStartURL) {
        start.becomeApp = false;
        const auto pause = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
        if (!path || !AgentRequests::handOver(*start.url, *path, startApp, pause, retries)) {
            std::fprintf(stderr, "Quendle did not take the request.\n");
            start.exitCode = 1;
        }
        return start;
    }
    if (!path) return start;  // no private place for a socket: an app on its own
    if (Platform::holdExclusiveLock(*path + ".lock")) {
        start.socketPath = path;
        return start;
    }
    // Another app runs, or is starting and will listen in a moment. It takes the URL; any other
    // start hands over an empty line, on which the app comes forward, so that the person keeps
    // one app.
    start.becomeApp = false;
    const std::string line = start.url.value_or("");
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (Platform::sendToLocalSocket(*path, line, 5)) return start;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "Quendle is running but did not take the request.\n");
    start.exitCode = 1;
    return start;
}

Server::Server(const std::string& path, std::function<void(const std::string&)> onURL, QObject* parent)
    : QObject(parent), path_(path), onURL_(std::move(onURL)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryPause);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (listenFD_ < 0) return listen();
        notifier_->setEnabled(true);
        accept();
    });
    listen();
}

Server::~Server() {
    if (listenFD_ >= 0) {
        Platform::closeDescriptor(listenFD_);
        Platform::removeFile(path_);
    }
}

bool Server::isListening() const { return listenFD_ >= 0; }

// The notifier may be the one whose signal is being handled: it goes once control is back in the
// event loop, and says nothing more until then.
void Server::dropNotifier() {
    if (!notifier_) return;
    notifier_->setEnabled(false);
    notifier_->disconnect(this);
    notifier_->deleteLater();
    notifier_ = nullptr;
}

void Server::listen() {
    dropNotifier();
    Platform::closeDescriptor(listenFD_);
    // This process holds the lock, so a socket file left there belongs to an app that is gone.
    listenFD_ = Platform::listenOnLocalSocket(path_);
    if (listenFD_ < 0) {
        if (!complained_) std::fprintf(stderr, "Quendle can't take requests from agents at %s yet.\n", path_.c_str());
        complained_ = true;
        return retryLater();
    }
    notifier_ = new QSocketNotifier(listenFD_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &Server::accept);
}

void Server::retryLater() {
    if (notifier_) notifier_->setEnabled(false);
    retry_.start();
}

void Server::accept() {
    for (;;) {
        const Platform::LocalConnection next = Platform::acceptLocalConnection(listenFD_);
        switch (next.result) {
            case Platform::LocalConnection::Result::connection: take(next.fd); continue;
            case Platform::LocalConnection::Result::none: return;
            case Platform::LocalConnection::Result::later: return retryLater();
            case Platform::LocalConnection::Result::broken:
                dropNotifier();
                Platform::closeDescriptor(listenFD_);
                listenFD_ = -1;
                return retryLater();
        }
    }
}

void Server::take(int fd) {
    if (!Platform::peerIsSameUser(fd)) return Platform::closeDescriptor(fd);
    if (clients_.size() >= kClientPlaces) {
        drop(clients_.front());
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        Platform::closeDescriptor(fd);
        delete socket;
        return;
    }
    clients_.push_back(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
    Later::schedule(kClientWait, socket, [this, socket] { drop(socket); });
    // The socket holds no more than a line and its line feed; a client that sends more before
    // the line feed is dropped, its line untaken.
    socket->setReadBufferSize(qint64(kLineLimit) + 1);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->read(qint64(kLineLimit) + 1 - buffer->size()));
        const qsizetype newline = buffer->indexOf('\n');
        if (newline < 0) {
            if (buffer->size() > qsizetype(kLineLimit)) drop(socket);
            return;
        }
        const std::string line = buffer->left(newline).toStdString();
        buffer->clear();
        forget(socket);
        socket->disconnectFromServer();
        onURL_(line);
    });
}

void Server::forget(QLocalSocket* socket) {
    auto it = std::find(clients_.begin(), clients_.end(), socket);
    if (it != clients_.end()) clients_.erase(it);
}

void Server::drop(QLocalSocket* socket) {
    forget(socket);
    socket->abort();
    socket->deleteLater();
}

}  // namespace Quendle::SingleInstance
