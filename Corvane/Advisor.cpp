// The Advisor's model calls and its one-entry cache.

#include "Corvane/Advisor.h"

#include "Corvane/Rules.h"
#include "Corvane/Timeout.h"

namespace Corvane {

Advisor::Advisor() : Advisor(systemModel()) {}

// A null model is replaced by the system model here, so the other methods use model_ without a
// check.
Advisor::Advisor(std::shared_ptr<LanguageModel> model, double timeLimit, Clock clock)
    : model_(model ? std::move(model) : systemModel()), timeLimit_(timeLimit), clock_(std::move(clock)) {}

std::optional<std::string> Advisor::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::optional<ModelOutput> Advisor::lastOutput() const {
    std::lock_guard lock(mutex_);
    return lastOutput_;
}

// Asked anew on each call, so a model that becomes available or goes away later is noticed.
ModelState Advisor::state() const { return ModelState::of(model_->availability()); }

void Advisor::prewarm() const {
    if (!state().isAvailable()) return;
    model_->makeSession(instructions())->prewarm();
}

Diagnosis Advisor::advise(const Snapshot& snapshot) {
    Assessment assessment = Rules::assess(snapshot);
    // Built before the model is involved, so each exit below has a complete verdict to return or
    // to merge into.
    Diagnosis fallback = Rules::diagnose(snapshot);
    if (!state().isAvailable()) return fallback;
    std::string sig = signature(assessment);

    std::optional<Entry> fresh;
    {
        std::lock_guard lock(mutex_);
        // An age of exactly 300 seconds is too old here and counts as due in needsWords, so the
        // two agree at the limit. The clock runs under the lock and must not call back into this
        // advisor.
        if (cache_ && cache_->signature == sig && clock_() - cache_->date < cacheLifetime) fresh = cache_;
    }
    // The entry's own facts and names go in because the answer was written from them. Against the
    // current figures, a sentence could fail over a number that has moved while the signature
    // stayed the same.
    if (fresh) return merge(fresh->output, assessment, fresh->facts, fallback, fresh->names);

    std::string text = facts(snapshot, assessment);
    std::vector<std::string> culprits = names(snapshot);
    auto output = ask(text);
    // A failed call is not cached: the old entry stays, and the next advise tries again.
    if (!output) return fallback;
    {
        std::lock_guard lock(mutex_);
        // Dated once the answer is in, so the time the model took does not count against the
        // lifetime.
        cache_ = Entry{sig, text, culprits, *output, clock_()};
    }
    return merge(*output, assessment, text, fallback, culprits);
}

std::optional<Diagnosis> Advisor::cached(const Snapshot& snapshot) const {
    if (!state().isAvailable()) return std::nullopt;
    std::optional<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        entry = cache_;
    }
    if (!entry) return std::nullopt;
    Assessment assessment = Rules::assess(snapshot);
    if (signature(assessment) != entry->signature) return std::nullopt;
    return merge(entry->output, assessment, entry->facts, Rules::diagnose(snapshot), entry->names);
}

bool Advisor::needsWords(const Snapshot& snapshot) const {
    if (!state().isAvailable()) return false;
    std::optional<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        entry = cache_;
    }
    if (!entry) return true;
    if (signature(Rules::assess(snapshot)) != entry->signature) return true;
    return clock_() - entry->date >= cacheLifetime;
}

std::optional<ModelOutput> Advisor::ask(const std::string& facts) {
    // Each call has a session of its own, so calls never share a conversation. The operation owns what
    // it touches: after a time-out it may still be running when this advisor is gone.
    std::optional<ModelOutput> output;
    std::optional<std::string> error;
    try {
        auto session = model_->makeSession(instructions());
        output = withTimeout(
            timeLimit_, [session, text = prompt(facts)](std::stop_token stop) { return session->respond(text, stop); });
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error.";
    }
    // Locked only after the model call is over. A failure sets the error but leaves lastOutput_ at
    // the last answer that did arrive.
    std::lock_guard lock(mutex_);
    if (output) {
        lastError_.reset();
        lastOutput_ = output;
    } else {
        lastError_ = error;
    }
    return output;
}

}  // namespace Corvane
