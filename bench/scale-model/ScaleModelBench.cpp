// The key frequencies are recomputed on every edit and on the tuning path;
// a recomputation and a typical edit should stay in the microsecond range.
#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/model/Scale.h"

#include <benchmark/benchmark.h>

using namespace zirade;

static void BM_ComputeFrequencies(benchmark::State& state) {
    ScaleDefinition d;
    d.mapsize = static_cast<int>(state.range(0));
    for (auto _ : state) {
        d.computeFrequencies();
        benchmark::DoNotOptimize(d.frequencies.data());
    }
}
BENCHMARK(BM_ComputeFrequencies)->Arg(12)->Arg(128);

static void BM_StepEdit(benchmark::State& state) {
    Scale scale(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    std::lock_guard<Scale> lock(scale);
    double n = 1.0;
    for (auto _ : state) {
        n = n > 1.9 ? 1.01 : n + 0.01;
        scale.setStepRatio(3, n, 1.0, true);
    }
}
BENCHMARK(BM_StepEdit);

static void BM_ScaleJsonRoundTrip(benchmark::State& state) {
    Scale scale(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    std::lock_guard<Scale> lock(scale);
    for (auto _ : state) {
        JsonPtr json(scale.toJson());
        scale.fromJson(json.get());
    }
}
BENCHMARK(BM_ScaleJsonRoundTrip);
