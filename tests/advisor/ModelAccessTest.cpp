/*
 * Checks the advisor's side of talking to a language model: which sentence goes with each
 * availability, how the built-in model behaves, and what an answer must look like. That answer's
 * shape is stated twice, as a schema for the model and as the parser that turns its JSON into a
 * ModelOutput, so the two have to change together.
 */
#include <gtest/gtest.h>

#include "Corvane/Model.h"

using namespace Corvane;

TEST(ModelState, SentencesForEveryAvailability) {
    struct Case {
        ModelAvailability availability;
        ModelState expected;
    };
    const Case cases[] = {
        {ModelAvailability::available, ModelState::available()},
        {ModelAvailability::deviceNotEligible, ModelState::unavailable("This Mac can't run Apple Intelligence.")},
        {ModelAvailability::appleIntelligenceNotEnabled, ModelState::unavailable("Apple Intelligence is turned off.")},
        {ModelAvailability::modelNotReady, ModelState::unavailable("Apple Intelligence is still getting ready.")},
        {ModelAvailability::otherReason, ModelState::unavailable("Apple Intelligence is not available.")},
        // A reason a later model implementation adds.
        {static_cast<ModelAvailability>(42), ModelState::unavailable("Apple Intelligence is not available.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelState::of(c.availability), c.expected) << static_cast<int>(c.availability);
}

TEST(ModelState, EqualityComparesCaseAndSentence) {
    EXPECT_EQ(ModelState::available(), ModelState::available());
    EXPECT_NE(ModelState::unavailable("A."), ModelState::unavailable("B."));
    // An unavailable state with no sentence is still not the available one, so comparing sentences
    // alone would be wrong.
    EXPECT_NE(ModelState::unavailable(""), ModelState::available());
}

TEST(ModelState, DefaultBuildHasNoModel) {
    EXPECT_EQ(ModelState::current(), ModelState::unavailable("Apple Intelligence is not available."));
    // A session is still made when there is no model. The failure comes as a ModelError from
    // respond, so callers have to catch it there.
    auto session = systemModel()->makeSession("instructions");
    EXPECT_THROW(session->respond("prompt", {}), ModelError);
}

TEST(ModelAdvice, GeneratedContentKeepsPickOrder) {
    auto advice = ModelAdvice::fromContent(nlohmann::json::parse(
        R"({"headline": "Docker is the cause.", "picks": [{"letter": "B"}, {"letter": "A"}, {"letter": "B"}]})"));
    // Repeats and order survive parsing; merging drops the repeats later.
    EXPECT_EQ(advice.output(), (ModelOutput{"Docker is the cause.", {"B", "A", "B"}}));

    // Missing keys, a wrong type and a wrong top level must all come out as ModelError, not as the
    // JSON library's own exceptions.
    for (const char* bad : {R"({"picks": []})", R"({"headline": "x"})", R"({"headline": "x", "picks": [{}]})",
                            R"({"headline": 3, "picks": []})", R"([])"})
        EXPECT_THROW(ModelAdvice::fromContent(nlohmann::json::parse(bad)), ModelError) << bad;
}

TEST(ModelAdvice, SchemaStatesTheConstraints) {
    const auto& schema = ModelAdvice::schema();
    EXPECT_EQ(schema["description"], "Plain advice about why this Mac is slow and what to do");
    const auto& properties = schema["properties"];
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties.begin().key(), "headline");
    EXPECT_EQ(
        properties["headline"]["description"],
        "The draft headline, reworded only if that makes it clearer. Keep its meaning and its cause. Under 16 words.");
    // Matches the three recommendations that merging keeps at most.
    EXPECT_EQ(properties["picks"]["maxItems"], 3);
    const auto& letter = properties["picks"]["items"]["properties"]["letter"];
    EXPECT_EQ(letter["description"], "The letter of a recommendation from the list");
    // The same six letters that the facts text hands out; a change to one needs the other.
    EXPECT_EQ(letter["enum"], nlohmann::ordered_json({"A", "B", "C", "D", "E", "F"}));
}
