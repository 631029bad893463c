/*
 * Defines the structured answer asked of a language model, checks and converts that answer, and
 * supplies the model object that the rest of the program asks for. Generated JSON passes through
 * fromContent, which throws ModelError on a wrong shape, into a ModelAdvice, and output then
 * reduces it to plain strings. Availability takes a separate path, from systemModel through
 * ModelState::of, which pairs it with a sentence for the user.
 */
#include "Corvane/Model.h"

namespace Corvane {

namespace {

// No model on this build: every session fails the same way.
class NoModelSession final : public ModelSession {
public:
    ModelOutput respond(const std::string&, std::stop_token) override {
        throw ModelError("No on-device language model is installed.");
    }
};

// Sessions can be made even though the model is unavailable; the failure comes only when respond
// is called, and the instructions are dropped.
class NoModel final : public LanguageModel {
public:
    ModelAvailability availability() const override { return ModelAvailability::otherReason; }
    std::shared_ptr<ModelSession> makeSession(const std::string&) override {
        return std::make_shared<NoModelSession>();
    }
};

}  // namespace

// The lambda builds the value on the first call and later calls share it. ordered_json keeps the
// properties in the order written, where plain nlohmann::json would sort them. The property names
// must stay the same as those fromContent reads.
const nlohmann::ordered_json& ModelAdvice::schema() {
    static const nlohmann::ordered_json value = [] {
        nlohmann::ordered_json letter = {
            {"type", "string"},
            {"description", "The letter of a recommendation from the list"},
            {"enum", {"A", "B", "C", "D", "E", "F"}},
        };
        nlohmann::ordered_json pick = {
            {"title", "ModelPick"},   {"description", "One chosen recommendation"},
            {"type", "object"},       {"properties", {{"letter", letter}}},
            {"required", {"letter"}},
        };
        return nlohmann::ordered_json{
            {"title", "ModelAdvice"},
            {"description", "Plain advice about why this Mac is slow and what to do"},
            {"type", "object"},
            {"properties",
             {{"headline",
               {{"type", "string"},
                {"description",
                 "The draft headline, reworded only if that makes it clearer. Keep its meaning and its cause. "
                 "Under 16 words."}}},
              {"picks",
               {{"type", "array"},
                {"description",
                 "The recommendations worth doing now, most useful first, by letter. Empty if nothing needs doing."},
                {"maxItems", 3},
                {"items", pick}}}}},
            {"required", {"headline", "picks"}},
        };
    }();
    return value;
}

// Only the shape is checked. The schema's limits, at most three picks and letters A to F, are not
// enforced here, so the letters pass on as returned.
ModelAdvice ModelAdvice::fromContent(const nlohmann::json& content) {
    auto text = [](const nlohmann::json& object, const char* name) {
        // contains has to come before operator[], which is undefined for a missing key on a const
        // object.
        if (!object.is_object() || !object.contains(name) || !object[name].is_string())
            throw ModelError(std::string("The generated content has no text property \"") + name + "\".");
        return object[name].get<std::string>();
    };
    ModelAdvice advice;
    advice.headline = text(content, "headline");
    // Reading the headline has already proved that content is an object.
    if (!content.contains("picks") || !content["picks"].is_array())
        throw ModelError("The generated content has no list property \"picks\".");
    for (const auto& pick : content["picks"]) advice.picks.push_back(ModelPick{text(pick, "letter")});
    return advice;
}

ModelOutput ModelAdvice::output() const {
    ModelOutput out{headline, {}};
    out.picks.reserve(picks.size());
    for (const auto& pick : picks) out.picks.push_back(pick.letter);
    return out;
}

ModelState ModelState::of(ModelAvailability availability) {
    // The default branch takes otherReason and any value outside the named ones, so a state with a
    // reason always results.
    switch (availability) {
        case ModelAvailability::available: return available();
        case ModelAvailability::deviceNotEligible: return unavailable("This Mac can't run Apple Intelligence.");
        case ModelAvailability::appleIntelligenceNotEnabled: return unavailable("Apple Intelligence is turned off.");
        case ModelAvailability::modelNotReady: return unavailable("Apple Intelligence is still getting ready.");
        default: return unavailable("Apple Intelligence is not available.");
    }
}

ModelState ModelState::current() { return of(systemModel()->availability()); }

std::shared_ptr<LanguageModel> systemModel() {
    static const std::shared_ptr<LanguageModel> model = std::make_shared<NoModel>();
    return model;
}

}  // namespace Corvane
