#pragma once
// Fix requests, agent side: the agent folder shared with the running app, the shared token, the
// quendle://fix URL and the wait for the app's answer file.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Quendle::AgentRequests {

struct Reply {
    std::string message;
    bool isError = true;
};

// Application Support/Quendle/agent, created (0700 for every folder made here) on each access,
// and why it cannot be used, if so: it and the Quendle folder that holds it must be real folders
// of the person's own that no one else can change, so that nobody else can set the token or
// write an answer. Nothing is made, read or written in a folder that fails; `problem` then says
// why in a sentence for the person.
struct Folder {
    std::string path;
    std::string problem;  // empty when the folder can be used
};
Folder folder();
// The agent folder's path (folder().path).
std::string dir();

// The shared token: the token file's text when it is a token as this function writes it, 48
// lower-case hexadecimal digits, else a new one, written to the token file (0600) in place of
// the old one. Only for a folder that can be used.
std::string token();

// The most characters of a reason that travel with a request and that the dialog shows.
inline constexpr std::size_t kReasonLimit = 200;

// quendle://fix?id=…&by=…&req=…&token=…[&reason=…], every name and value percent-encoded.
// The reason is added only when it is not empty, cut after its first 200 code points (so that
// the URL stays bounded whatever the text). Nothing when a value is not valid UTF-8 text.
std::optional<std::string> fixURL(const std::string& id, const std::string& by, const std::string& req,
                                  const std::string& token, const std::optional<std::string>& reason);

// How `ask` waits for the answer file: it reads the file this many times, with a pause between
// two reads; an answer file older than kAnswerWait seconds has no one waiting for it.
inline constexpr int kAnswerPolls = 240;
inline constexpr double kAnswerPause = 0.5;  // seconds
inline constexpr double kAnswerWait = kAnswerPolls * kAnswerPause;

// Asks the running app to show the fix request to the person and waits up to two minutes for
// its answer file.
Reply ask(const std::string& id, const std::string& by, const std::optional<std::string>& reason);

// How `ask` reaches the app and waits; tests replace these.
struct Environment {
    std::function<void(const std::string& url)> open;  // hands the URL to the app
    std::function<void(double seconds)> sleep;         // one pause between two polls
};
// The process-wide environment; by default it hands the URL over with `handOver` (at the running
// app's local socket, starting this executable when no app listens) and sleeps for real.
Environment& environment();

// Sends the URL to the app listening at `socketPath`. When none listens, `startApp` is called once
// and the URL is sent as soon as the app listens, trying every 0.1 seconds (through `sleep`),
// `tries` times (10 seconds). The URL, with its token, never appears among a process's arguments.
// False when no app took it.
inline constexpr int kStartTries = 100;
bool handOver(const std::string& url, const std::string& socketPath, const std::function<void()>& startApp,
              const std::function<void(double seconds)>& sleep, int tries = kStartTries);

// Starts this executable in the background as the app, with kBackgroundStartURL as its only
// argument.
void startAppInBackground();

// The URL a started app gets as its only argument: the fix URL without its query, which tells the
// app that it starts in the background for a request (nothing more; the app drops it).
inline constexpr const char* kBackgroundStartURL = "quendle://fix";

}  // namespace Quendle::AgentRequests
