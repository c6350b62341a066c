// A scale's JSON is built on every save, copy and undo image: Scale::toJson of
// a 12-step scale (2047 step slots) should take at most 0.4 ms.
#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

using namespace zirade;

namespace {

std::unique_ptr<Scale> twelveSteps() {
    auto scale = std::make_unique<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    std::lock_guard<Scale> lock(*scale);
    scale->setSize(12);
    return scale;
}

// Building the tree alone; freeing it is left out of the time.
void BM_ScaleToJson(benchmark::State& state) {
    auto scale = twelveSteps();
    std::lock_guard<Scale> lock(*scale);
    for (auto _ : state) {
        JsonNode* json = scale->toJson();
        benchmark::DoNotOptimize(json);
        state.PauseTiming();
        jsonDelete(json);
        state.ResumeTiming();
    }
    state.SetLabel(std::to_string(scale->getSize()) + " steps");
}
BENCHMARK(BM_ScaleToJson)->Unit(benchmark::kMicrosecond);

void BM_ScaleToJsonAndFree(benchmark::State& state) {
    auto scale = twelveSteps();
    std::lock_guard<Scale> lock(*scale);
    for (auto _ : state) {
        JsonPtr json(scale->toJson());
        benchmark::DoNotOptimize(json.get());
    }
}
BENCHMARK(BM_ScaleToJsonAndFree)->Unit(benchmark::kMicrosecond);

// What a save does: the tree, its text, and freeing both.
void BM_ScaleToText(benchmark::State& state) {
    auto scale = twelveSteps();
    std::lock_guard<Scale> lock(*scale);
    for (auto _ : state) {
        JsonPtr json(scale->toJson());
        JsonText text(jsonPrintBuffered(json.get(), 16384, true));
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_ScaleToText)->Unit(benchmark::kMicrosecond);

} // namespace
