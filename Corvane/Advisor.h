#pragma once
// The Advisor lets the language model reword the rules' verdict. It keeps the last model answer in a
// one-entry cache keyed by the verdict's signature, and every model sentence it hands back has passed
// checks against the measured facts; whatever fails falls back to the rules' own wording.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Corvane/Model.h"
#include "Corvane/Snapshot.h"
#include "Corvane/Verdict.h"

namespace Corvane {

// Operations are safe to call from any thread and touch the advisor's state one at a time. A model call
// runs without holding that state, so `cached`, `needsWords` or another `advise` may run meanwhile and
// see the previous cache entry; the cache changes in one step once an answer has arrived.
class Advisor {
public:
    // The longest a model call may take, in seconds.
    static constexpr double timeout = 12;
    // How long `advise` reuses a cached answer whose signature still matches, in seconds.
    static constexpr double cacheLifetime = 300;
    // The longest model headline that is accepted, in user-perceived characters.
    static constexpr int headlineLimit = 120;

    using Clock = std::function<Timestamp()>;

    // An advisor over the system model.
    Advisor();
    // An advisor over a given model; `timeLimit` bounds each model call, `clock` dates the answers.
    explicit Advisor(std::shared_ptr<LanguageModel> model, double timeLimit = timeout, Clock clock = Corvane::now);

    Advisor(const Advisor&) = delete;
    Advisor& operator=(const Advisor&) = delete;

    // Text of the error of the last model call; absent after a successful call.
    std::optional<std::string> lastError() const;
    // The last raw (unvetted) model answer.
    std::optional<ModelOutput> lastOutput() const;

    // Loads the model ahead of use when it is available; returns at once and touches no state.
    void prewarm() const;
    // The diagnosis to show: from the cache while it is fresh, else from a new model call, else the rules'.
    Diagnosis advise(const Snapshot& snapshot);
    // A model-worded diagnosis from the cache, whatever its age, while the verdict's signature matches.
    std::optional<Diagnosis> cached(const Snapshot& snapshot) const;
    // Whether a new model call is due for this snapshot.
    bool needsWords(const Snapshot& snapshot) const;

    // The system instructions of every model session.
    static const std::string& instructions();
    // The prompt sent for a facts text.
    static std::string prompt(const std::string& facts);

    // What the wording depends on, condensed into one string.
    static std::string signature(const Assessment& assessment);
    // Everything the model may rely on: measurements, lettered recommendations, restart advice, draft headline.
    static std::string facts(const Snapshot& snapshot, const Assessment& assessment);
    // The culprit names a headline may mention.
    static std::vector<std::string> names(const Snapshot& snapshot);
    // Every number written in the text, as written.
    static std::set<std::string> numbers(std::string_view text);

    // Tidies a model sentence, or rejects it (nothing) when it breaks a rule.
    static std::optional<std::string> vet(std::string text, const std::set<std::string>& allowed, int maxLength);
    // Whether every amount with a unit in the headline is written, in canonical form, in the facts.
    static bool quantitiesMatch(const std::string& headline, const std::string& facts);
    // Whether the headline blames exactly the draft's culprits and brings in no topic the draft lacks.
    static bool sameCulprits(const std::string& headline, const std::string& draft,
                             const std::vector<std::string>& names);
    // The rules' verdict with the model's vetted headline and picks merged in.
    static Diagnosis merge(const ModelOutput& output, const Assessment& assessment, const std::string& facts,
                           const Diagnosis& fallback, const std::vector<std::string>& names);

    // Framework-internal helpers, public for the framework's own use and tests.

    // "A" to "F": the letters of the first six recommendations.
    static const std::vector<std::string>& letters();
    // Numbers spelled out in words, matched against lower-cased text.
    static const std::regex& numberWords();
    // The topic keys ("memory", "cpu", "disk", "swap", "heat") whose keywords occur in the text.
    static std::set<std::string> topics(const std::string& text);
    // A finding that frees a lot of memory, absolutely or against the largest such finding.
    static bool isLargeMemoryFinding(const Finding& finding, const Assessment& assessment);

private:
    struct Entry {
        std::string signature;
        std::string facts;
        std::vector<std::string> names;
        ModelOutput output;
        Timestamp date = 0;
    };

    ModelState state() const;
    std::optional<ModelOutput> ask(const std::string& facts);

    const std::shared_ptr<LanguageModel> model_;
    const double timeLimit_;
    const Clock clock_;

    mutable std::mutex mutex_;  // guards the three fields below
    std::optional<Entry> cache_;
    std::optional<std::string> lastError_;
    std::optional<ModelOutput> lastOutput_;
};

}  // namespace Corvane
