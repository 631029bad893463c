#include "Quendle/core/agent/AgentRequests.h"

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Corvane/Text.h"
#include "Corvane/platform/Platform.h"

namespace Quendle::AgentRequests {

namespace Platform = Corvane::Platform;

namespace {

constexpr std::size_t kTokenBytes = 24;
constexpr double kStartPause = 0.1;

const char* const kTimeout =
    "The person hasn't answered yet. The dialog is still open in Quendle. Check why_slow later to see if it was done.";

std::string percentEncode(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        const bool unreserved = Corvane::Text::isLetter(static_cast<char>(c)) ||
                                Corvane::Text::isDigit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

std::string hexToken() {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : Platform::secureRandomBytes(kTokenBytes)) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0x0F]);
    }
    return out;
}

// A token as hexToken writes it.
bool isToken(std::string_view text) {
    return text.size() == 2 * kTokenBytes && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// A token is read only from a regular file, never through a symbolic link: anything else in its
// place, or any other text, is replaced like a missing token.
std::optional<std::string> readToken(const std::string& path) {
    auto text = Platform::readWholeFile(path, 2 * kTokenBytes + 1, /*followLinks=*/false);
    if (text && isToken(*text)) return text;
    return std::nullopt;
}

std::string problemWith(const Platform::OwnFolder& folder) {
    using Fault = Platform::FolderFault;
    std::string why;
    switch (folder.fault) {
        case Fault::none: return "";
        case Fault::missing: why = "can't be made"; break;
        case Fault::notAFolder: why = "is not a folder"; break;
        case Fault::link: why = "is a link to another place"; break;
        case Fault::otherOwner: why = "belongs to another user"; break;
        case Fault::othersCanChange: why = "can be changed by other users"; break;
        case Fault::othersCanEnter: why = "is open to other users"; break;
    }
    return "Quendle can't take fix requests: its folder " + folder.path + " " + why +
           ". The folder must be the person's own, and no one else may change it.";
}

// The answer in the file, when the file holds a JSON object.
std::optional<Reply> readAnswer(const std::string& path) {
    auto text = Platform::readWholeFile(path);
    if (!text) return std::nullopt;
    nlohmann::json answer = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object()) return std::nullopt;
    Reply reply;
    auto message = answer.find("message");
    if (message != answer.end() && message->is_string()) reply.message = message->get<std::string>();
    auto ok = answer.find("ok");
    reply.isError = !(ok != answer.end() && ok->is_boolean() && ok->get<bool>());
    return reply;
}

Environment defaultEnvironment() {
    Environment env;
    env.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
    env.open = [sleep = env.sleep](const std::string& url) {
        if (auto socket = Platform::appSocketPath()) handOver(url, *socket, startAppInBackground, sleep);
    };
    return env;
}

}  // namespace

Folder folder() {
    const Platform::OwnFolder made =
        Platform::createOwnFolders(Platform::applicationSupportDirectory(), {"Quendle", "agent"}, 0700);
    return {Platform::applicationSupportDirectory() + "/Quendle/agent", problemWith(made)};
}

std::string dir() { return folder().path; }

void startAppInBackground() {
    if (auto self = Platform::executablePath()) Platform::startDetached(*self, {kBackgroundStartURL});
}

std::string token() {
    const std::string path = dir() + "/token";
    if (auto existing = readToken(path)) return *existing;
    std::string fresh = hexToken();
    // A missing file is created only if no other process created one meanwhile; then theirs
    // is the shared token. A short or unreadable file is replaced.
    if (Platform::writeFileAtomically(path, fresh, 0600, /*replace=*/false)) return fresh;
    if (auto theirs = readToken(path)) return *theirs;
    Platform::writeFileAtomically(path, fresh, 0600, /*replace=*/true);
    return fresh;
}

std::optional<std::string> fixURL(const std::string& id, const std::string& by, const std::string& req,
                                  const std::string& token, const std::optional<std::string>& reason) {
    std::vector<std::pair<std::string_view, std::string>> items{{"id", id}, {"by", by}, {"req", req}, {"token", token}};
    // Cut after 200 characters as a person counts them: a letter with its accents is one.
    if (reason && !reason->empty())
        items.emplace_back("reason", std::string(Corvane::Text::prefixCharacters(*reason, kReasonLimit)));
    std::string url = "quendle://fix?";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!Corvane::Text::isValidUTF8(items[i].second)) return std::nullopt;
        if (i > 0) url.push_back('&');
        url += percentEncode(items[i].first);
        url.push_back('=');
        url += percentEncode(items[i].second);
    }
    return url;
}

bool handOver(const std::string& url, const std::string& socketPath, const std::function<void()>& startApp,
              const std::function<void(double seconds)>& sleep, int tries) {
    constexpr double kReadWait = 5;  // the app reads the line at once when its main thread is free
    if (Platform::sendToLocalSocket(socketPath, url, kReadWait)) return true;
    startApp();
    for (int attempt = 0; attempt < tries; ++attempt) {
        sleep(kStartPause);
        if (Platform::sendToLocalSocket(socketPath, url, kReadWait)) return true;
    }
    return false;
}

Environment& environment() {
    static Environment env = defaultEnvironment();
    return env;
}

Reply ask(const std::string& id, const std::string& by, const std::optional<std::string>& reason) {
    // The answer file's name is built only from this UUID, never from anything the app or the
    // agent sent.
    const std::string req = Platform::newUUID();
    // Nothing is read or written in an agent folder someone else could change.
    if (const Folder agent = folder(); !agent.problem.empty()) return {agent.problem, true};
    auto url = fixURL(id, by, req, token(), reason);
    if (!url) return {"Couldn't build the request.", true};

    Environment& env = environment();
    env.open(*url);
    for (int poll = 0; poll < kAnswerPolls; ++poll) {
        const Folder agent = folder();
        if (!agent.problem.empty()) return {agent.problem, true};
        const std::string path = agent.path + "/" + req + ".json";
        if (auto reply = readAnswer(path)) {
            Platform::removeFile(path);
            return *reply;
        }
        env.sleep(kAnswerPause);
    }
    return {kTimeout, true};
}

}  // namespace Quendle::AgentRequests
