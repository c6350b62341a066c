// Inter-thread containers and the edit log: the costs the audio thread and
// the editor see.
#include "Libraries/Framework/AtomicFlag.h"
#include "Libraries/Framework/EditLogEngine.h"
#include "Libraries/Framework/InternalMidiEvent.h"
#include "Libraries/Framework/ResizingRingBuffer.h"

#include <benchmark/benchmark.h>

#include <mutex>

namespace {

// One block's drain: attach, read every message, detach.
void BM_RingDrainPerBlock(benchmark::State& state) {
    ResizingRingBuffer<InternalMidiEvent> ring;
    const int perBlock = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < perBlock; ++i)
            ring.push(InternalMidiEvent{0x90, uint8_t(i & 0x7f), 100});
        state.ResumeTiming();
        auto reader = ring.createReader();
        while (auto m = reader.read())
            benchmark::DoNotOptimize(m->size());
    }
    state.SetItemsProcessed(state.iterations() * perBlock);
}
BENCHMARK(BM_RingDrainPerBlock)->Arg(1)->Arg(16)->Arg(128);

void BM_AtomicFlagTakeAndFree(benchmark::State& state) {
    AtomicFlag flag;
    for (auto _ : state) {
        benchmark::DoNotOptimize(flag.tryLock());
        benchmark::DoNotOptimize(flag.unlock());
    }
}
BENCHMARK(BM_AtomicFlagTakeAndFree);

class CountingLog : public EditLogEngine {
public:
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        if (entry && entry->kind == 8) {
            target.push_back(std::move(entry));
            return;
        }
        EditLogEngine::applyEntry(entry, target);
    }
};

// Push an undoable entry and apply the queue, as one edit from the editor costs.
void BM_EditLogPushAndApply(benchmark::State& state) {
    CountingLog log;
    for (auto _ : state) {
        log.pushEntry(makeEDLEntry(8, 1));
        std::lock_guard<std::mutex> lock(log.mutex());
        log.processEntries();
        if (log.undoStack().size() > 4096)
            log.undoStack().clear();
    }
}
BENCHMARK(BM_EditLogPushAndApply);

}  // namespace
