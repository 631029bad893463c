#pragma once
// Access to an on-device language model: whether it can be used (and why not), the structured answer
// asked of it, and the interface a model implementation offers. The default build has no model.

#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Corvane {

// What the model answered, as the program keeps it: the headline unvetted, the picked letters as returned.
struct ModelOutput {
    std::string headline;
    std::vector<std::string> picks;

    bool operator==(const ModelOutput&) const = default;
};

// One chosen recommendation, by letter.
struct ModelPick {
    std::string letter;
};

// The structured answer requested from the model. Its schema carries the descriptions and constraints the
// model is given; `fromContent` maps generated content back by the property names "headline", "picks"
// and "letter", and throws ModelError when a property is missing or of the wrong type.
struct ModelAdvice {
    std::string headline;
    std::vector<ModelPick> picks;

    static const nlohmann::ordered_json& schema();
    static ModelAdvice fromContent(const nlohmann::json& content);
    // The same headline and the picks' letters in order (no sorting, no deduplication).
    ModelOutput output() const;
};

// Why the system model can or cannot be used. Values beyond the named ones stand for reasons a later
// model implementation may add.
enum class ModelAvailability {
    available,
    deviceNotEligible,
    appleIntelligenceNotEnabled,
    modelNotReady,
    otherReason,
};

// Whether the model can be asked, or the one sentence that says why not.
class ModelState {
public:
    enum class Kind { unavailable, available };

    static ModelState available() { return ModelState(Kind::available, {}); }
    static ModelState unavailable(std::string reason) { return ModelState(Kind::unavailable, std::move(reason)); }

    // The state of the system model (read anew on every call; cheap).
    static ModelState current();
    // The state of a given model implementation.
    static ModelState of(ModelAvailability availability);

    Kind kind() const { return kind_; }
    bool isAvailable() const { return kind_ == Kind::available; }
    // The reason for `unavailable`; empty for `available`.
    const std::string& reason() const { return reason_; }

    bool operator==(const ModelState&) const = default;

private:
    ModelState(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
};

// An error of a model call; `what()` is its text description.
class ModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One conversation with the model, governed by the instructions it was created with.
class ModelSession {
public:
    virtual ~ModelSession() = default;
    // Loads the model ahead of use; returns at once. Optional.
    virtual void prewarm() {}
    // Blocks until a complete answer exists, greedy sampling, no token limit, the ModelAdvice schema
    // included in the prompt. Throws on failure. `stop` asks the call to give up early (the answer is
    // then ignored by the caller), which an implementation honours as soon as it can.
    virtual ModelOutput respond(const std::string& prompt, std::stop_token stop) = 0;
};

// A language model the program may use.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;
    virtual ModelAvailability availability() const = 0;
    // A fresh conversation with no tools and these instructions.
    virtual std::shared_ptr<ModelSession> makeSession(const std::string& instructions) = 0;
};

// The system's default model. This build has none: it reports `otherReason` and its sessions throw.
std::shared_ptr<LanguageModel> systemModel();

}  // namespace Corvane
