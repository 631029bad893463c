#include "Corvane/Shell.h"
#include "Corvane/Text.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <string_view>
#include <system_error>
#include <thread>

#include "Corvane/Timeout.h"
#include "Corvane/platform/Platform.h"

namespace Corvane::Shell {

namespace {

// Work after a delay, on one background thread shared by every run.
class DelayQueue {
public:
    using Clock = std::chrono::steady_clock;

    static DelayQueue& shared() {
        static auto* queue = new DelayQueue;  // never destroyed: pending work may outlive main
        return *queue;
    }

    void after(double seconds, std::function<void()> work) {
        if (!(seconds > 0)) seconds = 0;  // NaN and negative delays run at once
        seconds = std::min(seconds, 1e8);
        auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        {
            std::lock_guard lock(mutex_);
            items_.push({due, sequence_++, std::move(work)});
            if (!started_) {
                started_ = true;
                std::thread([this] { loop(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    struct Item {
        Clock::time_point due;
        std::uint64_t sequence;
        std::function<void()> work;
        bool operator>(const Item& other) const {
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (items_.empty()) {
                wake_.wait(lock);
                continue;
            }
            auto due = items_.top().due;
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            auto work = std::move(const_cast<Item&>(items_.top()).work);
            items_.pop();
            lock.unlock();
            work();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> items_;
    std::uint64_t sequence_ = 0;
    bool started_ = false;
};

using Guard = ResumeOnce<std::optional<Output>>;

void work(const std::shared_ptr<Guard>& guard, const std::string& executable, const std::vector<std::string>& arguments,
          double timeout, const Detail::Racer::Mark& mark) {
    auto child = Platform::ChildProcess::launch(executable, arguments, Platform::environmentWith("PATH", searchPath));
    if (!child) {
        mark();
        guard->resume(std::optional<Output>{});
        return;
    }
    DelayQueue::shared().after(timeout, [guard, child] {
        guard->resume(std::optional<Output>{});
        if (child->isRunning()) {
            child->sendSignal(SIGTERM);
            DelayQueue::shared().after(1.0, [child] {
                if (child->isRunning()) child->sendSignal(SIGKILL);
            });
        }
    });
    // Reading ends at the latest when the child is surely gone, a second after the time-out (its
    // SIGKILL): whatever still holds the pipe then is a process the tool left behind, and waiting
    // for it would keep the child a zombie, this pipe open and this thread blocked as long as it
    // lives. The result was decided at the time-out anyway.
    const double limit = timeout > 0 ? std::min(timeout, 1e8) : 0;
    std::string bytes = child->readOutputToEnd(limit + 1.0);
    std::int32_t status = child->waitForExit();
    Output output{status, Text::validUTF8(bytes)};
    mark();
    guard->resume(std::optional<Output>(std::move(output)));
}

}  // namespace

const std::vector<std::string>& dockerCandidates() {
    // Never destroyed: the sampler may still be looking for Docker on a worker while exit() runs.
    static const auto& candidates = *new const std::vector<std::string>{
        "/usr/local/bin/docker",
        "/opt/homebrew/bin/docker",
        "/Applications/Docker.app/Contents/Resources/bin/docker",
    };
    return candidates;
}

std::optional<Output> run(const std::string& executable, const std::vector<std::string>& arguments, double timeout) {
    auto guard = std::make_shared<Guard>();
    auto result = guard->suspend();
    std::optional<Detail::Racer> worker;
    try {
        worker.emplace([guard, executable, arguments, timeout](const Detail::Racer::Mark& mark) {
            work(guard, executable, arguments, timeout, mark);
        });
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread to run it on
    }
    try {
        return result.get();
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

// The first of `candidates` below `root` that is an executable file.
std::optional<std::string> firstExecutable(const std::vector<std::string>& candidates, const std::string& root) {
    std::string prefix = root;
    while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
    for (const auto& candidate : candidates) {
        std::string path = prefix + candidate;
        if (Platform::isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> dockerCLI(const std::string& root) { return firstExecutable(dockerCandidates(), root); }

std::optional<std::string> findTool(const std::string& name, const std::string& root) {
    std::vector<std::string> candidates;
    std::string_view folders = searchPath;
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        candidates.push_back(std::string(folders.substr(0, colon)) + "/" + name);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
    }
    return firstExecutable(candidates, root);
}

}  // namespace Corvane::Shell
