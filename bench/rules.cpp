// The rules on the demo snapshot: assess alone and the whole diagnosis.
#include <benchmark/benchmark.h>

#include "Corvane/Rules.h"
#include "Quendle/core/Demo.h"

// The snapshot is fetched once before the loop, so the time is that of assess; DoNotOptimize keeps
// the unused result from being optimised away.
static void BM_RulesAssessDemo(benchmark::State& state) {
    const Corvane::Snapshot& snapshot = Quendle::Demo::snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(Corvane::Rules::assess(snapshot));
}
BENCHMARK(BM_RulesAssessDemo)->Unit(benchmark::kMicrosecond);

// Uses the same snapshot as the assess benchmark, so the two times can be compared.
static void BM_RulesDiagnoseDemo(benchmark::State& state) {
    const Corvane::Snapshot& snapshot = Quendle::Demo::snapshot();
    for (auto _ : state) benchmark::DoNotOptimize(Corvane::Rules::diagnose(snapshot));
}
BENCHMARK(BM_RulesDiagnoseDemo)->Unit(benchmark::kMicrosecond);
