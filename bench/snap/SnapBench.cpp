// Snapping runs for every step of a macro's scale within a 1 ms cap each;
// statistics jobs run on their own thread but should stay short for common scales.
// The best-approximation list runs beside the pair-by-pair search it replaces.
#include "tuning-source/model/ScaleStats.h"
#include "tuning-source/model/SnapToRatio.h"
#include "tests/tuning-source/model/snap/ApproximationsReference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

using namespace zirade;

namespace {

// Times ratio snapping, approximation lists and scale statistics on fixed inputs. The snapping
// benchmarks pass equal-tempered intervals to snapToRatio with different limits, and one of them
// records its slowest call against the time cap. The approximation benchmarks run one target
// through a table of limits, once with the search in use and once with the reference search. The
// statistics benchmarks build a StatsJob before the loop and run that same job in each iteration.
void BM_SnapTwelveSteps(benchmark::State& state) {
    LIMConvert cents;
    const Ratio none(-1, 1);
    for (auto _ : state) {
        for (int i = 1; i <= 12; ++i) {
            // Reset to 1/1 for every step, so that no call starts from the result of the one
            // before.
            double n = 1, d = 1;
            snapToRatio(std::pow(2.0, i / 12.0), 5, 15, 0, 0, cents, n, d, {}, none, false, 1);
            benchmark::DoNotOptimize(n);
        }
    }
}
BENCHMARK(BM_SnapTwelveSteps);

void BM_SnapWithRowsAndCompoundLimit(benchmark::State& state) {
    LIMConvert cents;
    // Sized first because the rows are set by index. Row 0 belongs to the prime 2, as
    // BM_SnapTimeCap shows; rows 1 and 2 get exponent bounds and the others keep their defaults.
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
    // The target is the square root of 2, 600 cents, which no ratio hits exactly; ratios up to 50
    // cents away are accepted.
    for (auto _ : state)
        benchmark::DoNotOptimize(findRatioApproximations(1.4142135623730951, 1230, 50, 0, 0, cents, {}, Ratio(-1, 1)));
}
BENCHMARK(BM_BestApproximations);

// 512.0000024: 416,669 pairs, nearly all semiconvergents of one run.
struct Near512 {
    // An index, not the prime itself: 5 is labelled 7-limit and 1230 is labelled 9973-limit,
    // although 7 is the 4th prime and 9973 the 1229th.
    int limitIndex;
    // In cents. 512/1 lies about 8.1e-6 cents from the target 512.0000024, so it is outside a
    // tolerance of 1e-6 but inside 1e-3.
    double maxError;
    const char* label;
};
// The benchmark argument indexes this table; its seven rows match DenseRange(0, 6) in both
// registrations.
const Near512 kNear512[] = {
    {1230, 1e-9, "9973-limit, 1e-9 cents"},
    {1230, 1e-8, "9973-limit, 1e-8 cents"},
    {1230, 1e-6, "9973-limit, 1e-6 cents"},
    {5, 1e-6, "7-limit, 1e-6 cents"},
    {1230, 1e-3, "9973-limit, 0.001 cents"},
    {5, 50, "7-limit, 50 cents (editor default)"},
    {1230, 50, "9973-limit, 50 cents"},
};

// True selects the reference search and false the one in use, with the same arguments, so equal
// rows can be compared.
template <bool PairByPair>
void BM_Approximations512(benchmark::State& state) {
    const Near512& c = kNear512[state.range(0)];
    LIMConvert cents;
    size_t entries = 0;
    for (auto _ : state) {
        auto list = PairByPair
                        ? referenceRatioApproximations(512.0000024, c.limitIndex, c.maxError, 0, 0, cents, {}, Ratio(-1, 1))
                        : findRatioApproximations(512.0000024, c.limitIndex, c.maxError, 0, 0, cents, {}, Ratio(-1, 1));
        // The entry count goes into the label, where a difference between the two searches would
        // show.
        entries = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.SetLabel(std::string(c.label) + ", " + std::to_string(entries) + " entries");
}
BENCHMARK_TEMPLATE(BM_Approximations512, false)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Approximations512, true)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

// Searches that cannot succeed, under the macros' 1 ms cap: the time of one
// is the cap plus the overshoot, which must stay under 0.1 ms.
void BM_SnapTimeCap(benchmark::State& state) {
    LIMConvert cents;
    std::vector<PrimeExponentRange> rows;
    int limitIndex = kPrimeTableSize - 1;
    const char* label = "every denominator tested";
    if (state.range(0) == 1) {
        limitIndex = 5;
        label = "7-limit: most passed over";
    } else if (state.range(0) == 2) {
        // The other two cases leave the rows empty. Here all rows exist with default values and
        // only the one for 2 is disabled.
        rows.assign(kPrimeRowCount, PrimeExponentRange{});
        rows[0].enabled = false;
        label = "2 switched off: factor tests on every pass-over";
    }
    double longest = 0;
    for (auto _ : state) {
        double n = 1, d = 1;
        const auto start = std::chrono::steady_clock::now();
        snapToRatio(std::exp2(7.0 / 12), limitIndex, 1e-12, 0, 0, cents, n, d, rows, Ratio(-1, 1), false, 1);
        // The worst call is kept because an average would hide a single overshoot: 1.06 ms means
        // 0.06 ms past the cap.
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(n);
    }
    state.counters["longest_ms"] = longest;
    state.SetLabel(label);
}
BENCHMARK(BM_SnapTimeCap)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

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
    // Steps 1 to 30 only; 1/1 and 2/1 are left out, as in the just major job above.
    for (int i = 1; i < 31; ++i)
        job.steps.push_back(Ratio(std::pow(2.0, i / 31.0), 1));
    ScaleStats stats;
    for (auto _ : state)
        benchmark::DoNotOptimize(stats.runJobNow(job));
}
BENCHMARK(BM_Stats31Equal);

} // namespace
