// Regenerating a scale from the Rank 2 MOS creator: the work done on every
// change of its generator or size. No goal yet; kept to measure changes.
#include "tuning-source/generators/Rank2MOSScaleCreator.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

using namespace zirade;

namespace {

// STEPS as asked for; the creator moves it to the nearest MOS size of the
// default generator.
void BM_MosRegenerate(benchmark::State& state) {
    Scale* active = nullptr;
    ScaleCreators creators([&] { return active; });
    Scale scale(nullptr, [] { return std::make_shared<const LIMConvert>(); }, &creators);
    active = &scale;
    std::lock_guard<Scale> lock(scale);
    scale.setScaleCreatorIndex(kCreatorRank2MOS);
    scale.beginScaleCreator(nullptr);
    creators.setParam(scale, kCreatorRank2MOS, Rank2MOSScaleCreator::kSteps, static_cast<double>(state.range(0)));
    for (auto _ : state) {
        scale.regenerateFromCreator(true, true, false);
        benchmark::DoNotOptimize(scale.getSize());
    }
    state.SetLabel(std::to_string(scale.getSize() - 1) + " steps");
}
BENCHMARK(BM_MosRegenerate)->Arg(7)->Arg(53)->Arg(665)->Unit(benchmark::kMicrosecond);

} // namespace
