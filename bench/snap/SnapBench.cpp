// Snapping runs for every step of a macro's scale within a 1 ms cap each;
// statistics jobs run on their own thread but should stay short for common scales.
#include "tuning-source/model/ScaleStats.h"
#include "tuning-source/model/SnapToRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace zirade;

namespace {

void BM_SnapTwelveSteps(benchmark::State& state) {
    LIMConvert cents;
    const Ratio none(-1, 1);
    for (auto _ : state) {
        for (int i = 1; i <= 12; ++i) {
            double n = 1, d = 1;
            snapToRatio(std::pow(2.0, i / 12.0), 5, 15, 0, 0, cents, n, d, {}, none, false, 1);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(BM_SnapTwelveSteps);

void BM_SnapWithRowsAndCompoundLimit(benchmark::State& state) {
    LIMConvert cents;
    std::vector<PrimeExponentRange> rows(kPrimeRowCount);
    rows[1] = {-3, 3, true};
    rows[2] = {-2, 2, true};
    for (auto _ : state) {
        for (int i = 1; i <= 12; ++i) {
            double n = 1, d = 1;
            snapToRatio(std::pow(2.0, i / 12.0), 6, 10, 0, 3, cents, n, d, rows, Ratio(2, 1), false, 1);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(BM_SnapWithRowsAndCompoundLimit);

void BM_BestApproximations(benchmark::State& state) {
    LIMConvert cents;
    for (auto _ : state)
        benchmark::DoNotOptimize(findRatioApproximations(1.4142135623730951, 1230, 50, 0, 0, cents, {}, Ratio(-1, 1)));
}
BENCHMARK(BM_BestApproximations);

void BM_StatsJustMajor(benchmark::State& state) {
    StatsJob job;
    job.steps = {{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {15, 8}};
    ScaleStats stats;
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.runJobNow(job));
}
BENCHMARK(BM_StatsJustMajor);

void BM_Stats31Equal(benchmark::State& state) {
    StatsJob job;
    for (int i = 1; i < 31; ++i)
        job.steps.push_back(Ratio(std::pow(2.0, i / 31.0), 1));
    ScaleStats stats;
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.runJobNow(job));
}
BENCHMARK(BM_Stats31Equal);

} // namespace
