// Encoding and decoding the history file for a full day: one point a minute, 1,440 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>

#include "Corvane/History.h"

using namespace Corvane;

namespace {

// Built from fixed formulas without random numbers, so each run encodes the same points.
History fullDay() {
    History history;
    const Timestamp start = 725760000.0;
    for (int minute = 0; minute < 1440; ++minute) {
        double x = minute / 1440.0;
        std::optional<double> temp;
        // Minutes 0, 7, 14 and so on carry no temperature, 206 of the 1,440, so both present and
        // absent values are encoded.
        if (minute % 7 != 0) temp = 55.0 + 20.0 * std::sin(minute * 0.37);
        // The offset gives times a fractional part: minute 13 lies 780.370370367 s after the
        // start. It never exceeds 1.2 s, so times still rise.
        history.add(HistoryPoint{
            start + minute * 60.0 + 0.123456789 * (minute % 10), 0.5 + 0.4 * std::sin(x * 17.0),
            0.1 + 0.3 * std::fabs(std::cos(minute * 0.11)), 1073741824.0 * (1.0 + std::sin(x * 3.0)),
            2400000.0 * std::fabs(std::sin(minute * 0.7)), 180000.0 * std::fabs(std::cos(minute * 0.3)), temp});
    }
    // Stops the benchmark if add() kept fewer points, since the figures would not describe a full
    // day.
    if (history.points().size() != 1440) throw std::logic_error("expected 1440 points");
    return history;
}

void BM_HistoryEncodeDecodeDay(benchmark::State& state) {
    const History history = fullDay();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = history.encode();
        auto back = History::decode(*text);
        bytes = text->size();
        benchmark::DoNotOptimize(back);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_HistoryEncodeDecodeDay)->Unit(benchmark::kMillisecond);

void BM_HistoryEncodeDay(benchmark::State& state) {
    const History history = fullDay();
    for (auto _ : state) benchmark::DoNotOptimize(history.encode());
}
BENCHMARK(BM_HistoryEncodeDay)->Unit(benchmark::kMillisecond);

void BM_HistoryDecodeDay(benchmark::State& state) {
    // Encoded once before the loop, so only decoding is timed.
    const std::string text = *fullDay().encode();
    for (auto _ : state) benchmark::DoNotOptimize(History::decode(text));
}
BENCHMARK(BM_HistoryDecodeDay)->Unit(benchmark::kMillisecond);

}  // namespace
