#pragma once
// Time-limited operations: a one-shot guard for racing completions, and a time limit for a
// blocking operation that can be asked to stop.
//
//   struct TimeoutError : std::exception;            // what() == "TimeoutError"
//
//   template <class T> class ResumeOnce {            // share it as std::shared_ptr<ResumeOnce<T>>
//   public:
//       std::future<T> suspend();                    // store the caller's continuation, get its future
//       void setOnResume(std::function<void()> f);   // called once, outside the lock, by the winner
//       void resume(T value);                        // first resume (value or error) wins,
//       void resume(std::exception_ptr error);       //   every later one does nothing
//   };
//
//   template <class F>                               // F: T(std::stop_token), may throw
//   T withTimeout(double seconds, F operation);      // T, the operation's error, or TimeoutError
//
// withTimeout blocks the calling thread. The operation runs on a thread of its own and the limit
// on another. The caller returns once the race is decided and the timer has ended; after a
// time-out the operation is only asked to stop (through its stop token), its thread is left to
// finish alone and its late result is dropped. The operation must therefore own everything it
// touches (capture by value or by shared pointer). When the operation delivered first, its thread
// has only its return left, and the caller waits for that too: nothing of the call is still
// running, or still holding what it captured, when the caller goes on (or ends the process).

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace Corvane {

// What withTimeout throws when the time runs out first.
struct TimeoutError : std::exception {
    const char* what() const noexcept override;
};

// Resumes one waiting caller exactly once, whichever of several racers comes first. Every
// member is safe to call from any thread.
template <class T>
class ResumeOnce {
    static_assert(!std::is_void_v<T> && !std::is_reference_v<T>, "ResumeOnce needs a value type");

public:
    // Stores the caller's continuation; the caller waits on the returned future. Call it once,
    // before any racer can resume.
    std::future<T> suspend() {
        std::promise<T> promise;
        auto future = promise.get_future();
        std::lock_guard lock(mutex_);
        continuation_ = std::move(promise);
        return future;
    }

    // Installs the callback the winning resume calls. Installed after the first resume, it is
    // never called.
    void setOnResume(std::function<void()> onResume) {
        std::lock_guard lock(mutex_);
        if (!done_) onResume_ = std::move(onResume);
    }

    void resume(T value) {
        deliver([&](std::promise<T>& p) { p.set_value(std::move(value)); });
    }

    void resume(std::exception_ptr error) {
        deliver([&](std::promise<T>& p) { p.set_exception(std::move(error)); });
    }

private:
    template <class Set>
    void deliver(Set&& set) {
        std::optional<std::promise<T>> continuation;
        std::function<void()> onResume;
        {
            std::lock_guard lock(mutex_);
            if (done_) return;
            done_ = true;
            continuation.swap(continuation_);
            onResume.swap(onResume_);
        }
        if (onResume) onResume();
        if (continuation) set(*continuation);
    }

    std::mutex mutex_;
    std::optional<std::promise<T>> continuation_;
    bool done_ = false;
    std::function<void()> onResume_;
};

namespace Detail {

// The timer of withTimeout: sleeps on the steady clock until the time is up or its stop token
// asks it to end, whichever comes first.
void sleepUnlessStopped(double seconds, std::stop_token stop);

// The thread of one racer. The body is handed a Mark and calls it just before it hands its
// result over; dropping the Racer joins a thread that has marked (it has only its return left)
// and detaches one that has not (it lost the race and may run on for long). Either way the
// caller is never held up by a late racer, and never outruns the last steps of the one that won.
class Racer {
public:
    class Mark {
    public:
        void operator()() const { delivered_->store(true, std::memory_order_release); }

    private:
        friend class Racer;
        explicit Mark(std::shared_ptr<std::atomic<bool>> delivered) : delivered_(std::move(delivered)) {}
        std::shared_ptr<std::atomic<bool>> delivered_;
    };

    // Starts body(Mark) on a thread of its own; throws std::system_error when there is none.
    template <class F>
    explicit Racer(F body) : delivered_(std::make_shared<std::atomic<bool>>(false)) {
        thread_ = std::thread(std::move(body), Mark(delivered_));
    }
    ~Racer() {
        if (!thread_.joinable()) return;
        if (delivered_->load(std::memory_order_acquire))
            thread_.join();
        else
            thread_.detach();
    }
    Racer(const Racer&) = delete;
    Racer& operator=(const Racer&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> delivered_;
    std::thread thread_;
};

}  // namespace Detail

// Runs operation(stopToken) on a thread of its own and returns its value or rethrows its error;
// throws TimeoutError when `seconds` pass first, after asking the operation to stop. A limit of
// zero, a negative one or NaN times out at once (the operation still races it); an infinite one
// never times out.
template <class F>
auto withTimeout(double seconds, F operation) -> std::invoke_result_t<F&, std::stop_token> {
    using T = std::invoke_result_t<F&, std::stop_token>;
    auto guard = std::make_shared<ResumeOnce<T>>();
    auto result = guard->suspend();

    std::stop_source work;
    Detail::Racer racer(
        [guard, operation = std::move(operation), stop = work.get_token()](Detail::Racer::Mark mark) mutable {
            try {
                auto value = operation(stop);
                mark();
                guard->resume(std::move(value));
            } catch (...) {
                mark();
                guard->resume(std::current_exception());
            }
        });

    // Ends when its time is up or when it is asked to stop: by the winner's callback, or at the
    // latest when this call returns (a jthread asks its thread to stop, then joins it).
    std::jthread timer([guard, work, seconds](std::stop_token stop) mutable {
        Detail::sleepUnlessStopped(seconds, stop);
        if (stop.stop_requested()) return;
        // Deliver the time-out before asking the operation to stop: an operation that honours its
        // stop token at once must not win the race with the value it hands back when stopped.
        guard->resume(std::make_exception_ptr(TimeoutError{}));
        work.request_stop();
    });

    guard->setOnResume([stop = timer.get_stop_source()]() mutable { stop.request_stop(); });
    return result.get();
}

}  // namespace Corvane
