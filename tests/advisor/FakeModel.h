#pragma once
// A scripted language model for the advisor's tests: each call takes the next step of the script
// (an answer, an error, a slow answer that gives up when asked to stop, an answer held back until
// the test releases it, or one held back that ignores the request to stop), and everything the
// advisor sends is recorded.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Model.h"

namespace Fake {

struct Step {
    enum class Kind { answer, error, slow, held, stubborn } kind = Kind::answer;
    Corvane::ModelOutput output;
    std::string error;
    double seconds = 0;
};

// Shared by the model and its sessions, which may outlive both the test's model and the advisor.
struct Script {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::deque<Step> steps;
    std::vector<std::string> instructions;  // of every session made
    std::vector<std::string> prompts;       // of every respond call
    int prewarms = 0;
    int started = 0;   // respond calls begun
    int stopped = 0;   // calls that saw their stop request
    int finished = 0;  // stubborn calls that handed back their answer
    bool released = false;

    Step next(const std::string& prompt) {
        std::lock_guard lock(mutex);
        prompts.push_back(prompt);
        ++started;
        changed.notify_all();
        if (steps.empty()) return Step{Step::Kind::error, {}, "No scripted answer.", 0};
        Step step = steps.front();
        steps.pop_front();
        return step;
    }
};

class Session final : public Corvane::ModelSession {
public:
    explicit Session(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    void prewarm() override {
        std::lock_guard lock(script_->mutex);
        ++script_->prewarms;
    }

    Corvane::ModelOutput respond(const std::string& prompt, std::stop_token stop) override {
        Step step = script_->next(prompt);
        if (step.kind == Step::Kind::stubborn) {
            std::unique_lock lock(script_->mutex);
            auto& script = *script_;
            script.changed.wait_for(lock, std::chrono::seconds(60), [&] { return script.released; });
            ++script.finished;
            script.changed.notify_all();
            return step.output;
        }
        if (step.kind == Step::Kind::slow || step.kind == Step::Kind::held) {
            std::unique_lock lock(script_->mutex);
            auto limit = step.kind == Step::Kind::slow ? std::chrono::duration<double>(step.seconds)
                                                       : std::chrono::duration<double>(60);
            auto& script = *script_;
            bool released = script.changed.wait_for(lock, stop, limit,
                                                    [&] { return step.kind == Step::Kind::held && script.released; });
            if (stop.stop_requested()) {
                ++script.stopped;
                script.changed.notify_all();
                throw Corvane::ModelError("Stopped.");
            }
            if (step.kind == Step::Kind::held && !released) throw Corvane::ModelError("Never released.");
        }
        if (step.kind == Step::Kind::error) throw Corvane::ModelError(step.error);
        return step.output;
    }

private:
    std::shared_ptr<Script> script_;
};

class Model final : public Corvane::LanguageModel {
public:
    Corvane::ModelAvailability availability_ = Corvane::ModelAvailability::available;
    std::shared_ptr<Script> script = std::make_shared<Script>();

    Corvane::ModelAvailability availability() const override { return availability_; }

    std::shared_ptr<Corvane::ModelSession> makeSession(const std::string& instructions) override {
        std::lock_guard lock(script->mutex);
        script->instructions.push_back(instructions);
        return std::make_shared<Session>(script);
    }

    void answer(Corvane::ModelOutput output) { push({Step::Kind::answer, std::move(output), {}, 0}); }
    void fail(std::string error) { push({Step::Kind::error, {}, std::move(error), 0}); }
    void slow(double seconds, Corvane::ModelOutput output) { push({Step::Kind::slow, std::move(output), {}, seconds}); }
    void held(Corvane::ModelOutput output) { push({Step::Kind::held, std::move(output), {}, 0}); }
    void stubborn(Corvane::ModelOutput output) { push({Step::Kind::stubborn, std::move(output), {}, 0}); }

    void release() {
        std::lock_guard lock(script->mutex);
        script->released = true;
        script->changed.notify_all();
    }

    // Waits (up to a minute) until the condition on the script holds.
    template <class Predicate>
    bool waitFor(Predicate predicate) {
        std::unique_lock lock(script->mutex);
        return script->changed.wait_for(lock, std::chrono::seconds(60), [&] { return predicate(*script); });
    }

    int calls() {
        std::lock_guard lock(script->mutex);
        return script->started;
    }

private:
    void push(Step step) {
        std::lock_guard lock(script->mutex);
        script->steps.push_back(std::move(step));
    }
};

}  // namespace Fake
