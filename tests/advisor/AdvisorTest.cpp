// The advisor's cache and model calls, driven through a scripted model and a hand-set clock.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "Corvane/Advisor.h"
#include "Corvane/Rules.h"
#include "Corvane/Timeout.h"
#include "FakeModel.h"
#include "tests/support/Bytes.h"
#include "tests/support/Snapshots.h"

using namespace Corvane;

namespace {

using TestSupport::GiB;

// Memory under pressure with one quittable app holding a quarter of it.
Snapshot strained(Bytes appMemory = 4 * GiB) {
    return TestSupport::SnapshotBuilder()
        .date(800000000)
        .memory(16 * GiB, 1 * GiB)
        .inUse(8 * GiB, 3 * GiB, 2 * GiB, 2 * GiB)
        .pressure(MemoryPressure::warning)
        .cpu(0.2, 0.1, 0.1)
        .load(2, 2, 2)
        .cores(8)
        .uptime(5 * 3600)
        .disk(100'000'000'000, 500'000'000'000)
        .group(TestSupport::app("Safari", appMemory, 0.05, 6, 4242))
        .group(TestSupport::group("macos", "macOS", GroupKind::system, 1 * GiB, 0.02, 300))
        .build();
}

const ModelOutput kAnswer{"Safari is holding most of your memory", {"A"}};
const ModelOutput kOther{"Safari holds a lot of your memory", {}};

struct Rig {
    std::shared_ptr<Fake::Model> model = std::make_shared<Fake::Model>();
    std::shared_ptr<std::atomic<double>> time = std::make_shared<std::atomic<double>>(1000.0);
    Advisor advisor;

    explicit Rig(double limit = Advisor::timeout) : advisor(model, limit, [t = time] { return t->load(); }) {}

    void at(double seconds) { time->store(1000.0 + seconds); }

    // What the advisor should return for this answer to this snapshot.
    static Diagnosis merged(const ModelOutput& output, const Snapshot& s) {
        auto a = Rules::assess(s);
        return Advisor::merge(output, a, Advisor::facts(s, a), Rules::diagnose(s), Advisor::names(s));
    }
};

}  // namespace

TEST(Advisor, UnavailableModelLeavesTheRules) {
    Rig rig;
    rig.model->availability_ = ModelAvailability::modelNotReady;
    rig.model->answer(kAnswer);
    const auto s = strained();
    rig.advisor.prewarm();
    auto d = rig.advisor.advise(s);
    EXPECT_EQ(d, Rules::diagnose(s));
    EXPECT_EQ(d.source, Diagnosis::Source::rules);
    EXPECT_FALSE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);
    EXPECT_EQ(rig.advisor.lastError(), std::nullopt);
    EXPECT_EQ(rig.model->calls(), 0);
    EXPECT_TRUE(rig.model->script->instructions.empty());  // not even a session, nor a prewarm

    // Availability is read on every call: a model that goes away after answering is no longer used.
    rig.model->availability_ = ModelAvailability::available;
    rig.advisor.advise(s);
    rig.model->availability_ = ModelAvailability::appleIntelligenceNotEnabled;
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);
    EXPECT_FALSE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.advise(s), Rules::diagnose(s));
}

TEST(Advisor, PrewarmLoadsTheModelWithTheInstructions) {
    Rig rig;
    rig.advisor.prewarm();
    EXPECT_EQ(rig.model->script->prewarms, 1);
    EXPECT_EQ(rig.model->script->instructions, std::vector<std::string>{Advisor::instructions()});
    EXPECT_EQ(rig.model->calls(), 0);
}

TEST(Advisor, FirstCallThenCacheForThreeHundredSeconds) {
    Rig rig;
    const auto s = strained();
    const auto expected = Rig::merged(kAnswer, s);
    ASSERT_EQ(expected.headline, "Safari is holding most of your memory.");  // the fixture's answer passes the checks

    EXPECT_TRUE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);
    rig.model->answer(kAnswer);
    auto d = rig.advisor.advise(s);
    EXPECT_EQ(d, expected);
    EXPECT_EQ(d.source, Diagnosis::Source::model);
    const auto a = Rules::assess(s);
    EXPECT_EQ(rig.model->script->prompts, std::vector<std::string>{Advisor::prompt(Advisor::facts(s, a))});
    EXPECT_EQ(rig.model->script->instructions, std::vector<std::string>{Advisor::instructions()});
    EXPECT_EQ(rig.advisor.lastOutput(), kAnswer);
    EXPECT_EQ(rig.advisor.lastError(), std::nullopt);
    EXPECT_FALSE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.cached(s), expected);

    rig.at(299.9);
    EXPECT_FALSE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.advise(s), expected);
    EXPECT_EQ(rig.model->calls(), 1);

    rig.at(300);
    EXPECT_TRUE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.cached(s), expected);  // no age limit here
    rig.model->answer(kOther);
    EXPECT_EQ(rig.advisor.advise(s), Rig::merged(kOther, s));
    EXPECT_EQ(rig.model->calls(), 2);
    EXPECT_EQ(rig.model->script->instructions.size(), 2u);  // a session per call

    // Ten minutes after the second answer the wording is still shown, and renewal is due.
    rig.at(300 + 600);
    EXPECT_EQ(rig.advisor.cached(s), Rig::merged(kOther, s));
    EXPECT_TRUE(rig.advisor.needsWords(s));
}

TEST(Advisor, ChangedSignatureNeedsNewWords) {
    Rig rig;
    const auto s = strained();
    const auto bigger = strained(5 * GiB);
    ASSERT_NE(Advisor::signature(Rules::assess(s)), Advisor::signature(Rules::assess(bigger)));
    // A snapshot that differs only where the signature does not look keeps the wording.
    auto later = s;
    later.date += 60;
    later.cpu.busy = 0.25;

    rig.model->answer(kAnswer);
    rig.advisor.advise(s);
    EXPECT_EQ(rig.advisor.cached(bigger), std::nullopt);
    EXPECT_TRUE(rig.advisor.needsWords(bigger));
    EXPECT_FALSE(rig.advisor.needsWords(later));
    EXPECT_EQ(rig.advisor.cached(later), Rig::merged(kAnswer, later));

    rig.model->answer(kOther);
    EXPECT_EQ(rig.advisor.advise(bigger), Rig::merged(kOther, bigger));
    EXPECT_EQ(rig.model->calls(), 2);
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);  // one entry only
}

TEST(Advisor, FailedCallKeepsTheCacheAndTheLastOutput) {
    Rig rig;
    const auto s = strained();

    rig.model->fail("The model is busy.");
    EXPECT_EQ(rig.advisor.advise(s), Rules::diagnose(s));
    EXPECT_EQ(rig.advisor.lastError(), "The model is busy.");
    EXPECT_EQ(rig.advisor.lastOutput(), std::nullopt);
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);
    EXPECT_TRUE(rig.advisor.needsWords(s));

    rig.model->answer(kAnswer);
    rig.advisor.advise(s);
    EXPECT_EQ(rig.advisor.lastError(), std::nullopt);

    rig.at(300);
    rig.model->fail("Still busy.");
    EXPECT_EQ(rig.advisor.advise(s), Rules::diagnose(s));
    EXPECT_EQ(rig.advisor.lastError(), "Still busy.");
    EXPECT_EQ(rig.advisor.lastOutput(), kAnswer);
    EXPECT_EQ(rig.advisor.cached(s), Rig::merged(kAnswer, s));
    EXPECT_TRUE(rig.advisor.needsWords(s));  // the old entry's age still counts

    rig.model->answer(kOther);
    rig.advisor.advise(s);
    EXPECT_EQ(rig.advisor.lastError(), std::nullopt);
    EXPECT_EQ(rig.advisor.lastOutput(), kOther);
}

TEST(Advisor, SlowCallTimesOut) {
    EXPECT_EQ(Advisor::timeout, 12.0);
    Rig rig(0.05);
    const auto s = strained();
    rig.model->slow(30, kAnswer);
    EXPECT_EQ(rig.advisor.advise(s), Rules::diagnose(s));
    EXPECT_EQ(rig.advisor.lastError(), std::string(TimeoutError().what()));
    EXPECT_EQ(rig.advisor.lastOutput(), std::nullopt);
    EXPECT_EQ(rig.advisor.cached(s), std::nullopt);
    // The call was asked to stop.
    EXPECT_TRUE(rig.model->waitFor([](Fake::Script& script) { return script.stopped == 1; }));

    // A call that answers within the limit is not affected.
    Rig quick(5);
    quick.model->slow(0.01, kAnswer);
    EXPECT_EQ(quick.advisor.advise(s), Rig::merged(kAnswer, s));
    EXPECT_EQ(quick.advisor.lastError(), std::nullopt);
}

TEST(Advisor, TimedOutCallMayOutliveTheAdvisor) {
    // The call ignores its stop request and answers only after the advisor and the model are gone
    // (freed, so that a sanitizer build sees any later touch).
    auto rig = std::make_unique<Rig>(0.05);
    auto script = rig->model->script;
    rig->model->stubborn(kAnswer);
    const auto s = strained();
    EXPECT_EQ(rig->advisor.advise(s), Rules::diagnose(s));
    EXPECT_EQ(rig->advisor.lastError(), std::string(TimeoutError().what()));
    rig.reset();

    {
        std::unique_lock lock(script->mutex);
        script->released = true;
        script->changed.notify_all();
        ASSERT_TRUE(script->changed.wait_for(lock, std::chrono::seconds(60), [&] { return script->finished == 1; }));
    }
    // The script is released with the last thing the call holds, once it has delivered its late answer.
    for (int i = 0; i < 6000 && script.use_count() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(script.use_count(), 1);
}

TEST(Advisor, ModelCallDoesNotHoldTheAdvisor) {
    Rig rig;
    const auto s = strained();
    rig.model->answer(kAnswer);
    rig.advisor.advise(s);

    rig.at(300);
    rig.model->held(kOther);
    auto pending = std::async(std::launch::async, [&] { return rig.advisor.advise(s); });
    ASSERT_TRUE(rig.model->waitFor([](Fake::Script& script) { return script.started == 2; }));
    // While the model works, the other operations run and see the previous entry.
    EXPECT_EQ(rig.advisor.cached(s), Rig::merged(kAnswer, s));
    EXPECT_TRUE(rig.advisor.needsWords(s));
    EXPECT_EQ(rig.advisor.lastOutput(), kAnswer);

    rig.model->release();
    EXPECT_EQ(pending.get(), Rig::merged(kOther, s));
    EXPECT_EQ(rig.advisor.cached(s), Rig::merged(kOther, s));
    EXPECT_FALSE(rig.advisor.needsWords(s));
}
