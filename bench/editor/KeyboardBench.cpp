// The keyboard on a headless software context: the refresh pass and drawing
// after a map edit (target 0.5 ms), a zoom relayout with its drawing (target
// 2 ms), and a drawing pass with nothing pending, which allocates nothing.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "tests/Libraries/AllocationCounting.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/KeyboardPort.h"

using namespace VSTGUI;
using namespace zirade;

// The count for the program's other benchmark files (the counter lives here).
long benchAllocations() { return gAllocations.load(); }

namespace {

// A 12-step scale of its own, no processing object.
class BenchPort : public KeyboardPort {
public:
    BenchPort() : KeyboardPort(nullptr, nullptr, nullptr) {
        auto held = scale.lock();
        held->setSize(12);
        held->setMapSize(12);
        std::vector<int32_t> map(128, -1);
        // Only the first 12 of the 128 slots get a step, matching the map size set above; the
        // others keep -1.
        for (int i = 0; i < 12; ++i) map[size_t(i)] = i;
        held->setMapping(map, true);
        held->setTonicKey(60, true);
    }
    ScaleRef activeScale() const override { return scale; }
    // Made before the constructor body runs, which locks it to fill it in; the benchmarks edit
    // this same scale through the port.
    ScaleRef scale{std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr)};
};

// The context draws into bitmap, so bitmap must be declared before it.
struct Bench {
    Bench() {
        keyboard = new Keyboard(CRect(0, 0, 960, 105), frame, 594, nullptr, nullptr, getFont("Montserrat-Bold"));
        auto p = std::make_unique<BenchPort>();
        // The raw pointer is taken before ownership moves to the keyboard; it is good only while
        // the keyboard keeps this port.
        port = p.get();
        keyboard->setPort(std::move(p));
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(keyboard);
        keyboard->scrollToKey48();
        // This first drawing does the initial layout, so the timed passes start from a keyboard
        // already drawn.
        keyboard->draw(&context);
    }
    ~Bench() {
        {
            // The lock belongs to the frame, so the inner block releases it before forget may
            // destroy the frame.
            std::lock_guard<ViewLock> hold(frame->viewLock());
            frame->removeAll();
        }
        frame->forget();
    }
    CFrame* frame = new CFrame(CRect(0, 0, 960, 105), nullptr, nullptr);
    CBitmap bitmap{960, 105};
    CDrawContext context{bitmap};
    Keyboard* keyboard = nullptr;
    BenchPort* port = nullptr;
};

void BM_KeyboardRefreshAfterMapEdit(benchmark::State& state) {
    Bench b;
    int step = 0;
    for (auto _ : state) {
        // The step differs from the one before in each iteration (1, 2, up to 11, then 0), so
        // every edit really changes the entry.
        step = (step + 1) % 12;
        // The scale is held only for this statement, so it is released before the view lock is
        // taken and the keyboard draws.
        b.port->scale.lock()->setMappingEntry(3, step, false);
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.keyboard->requestRefresh();
        b.keyboard->draw(&b.context);
    }
}
BENCHMARK(BM_KeyboardRefreshAfterMapEdit)->Unit(benchmark::kMicrosecond);

void BM_KeyboardZoomRelayout(benchmark::State& state) {
    Bench b;
    bool wide = false;
    for (auto _ : state) {
        // Switching between 0.75 and 0.25 makes each call a real zoom change; setting the same
        // value again might leave nothing to lay out.
        wide = !wide;
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.keyboard->setZoom(wide ? 0.75f : 0.25f);
        b.keyboard->draw(&b.context);
    }
}
BENCHMARK(BM_KeyboardZoomRelayout)->Unit(benchmark::kMicrosecond);

void BM_KeyboardPassNothingPending(benchmark::State& state) {
    Bench b;
    // Read after the setup, whose first drawing may allocate, so only the passes in the loop are
    // counted.
    const long before = gAllocations.load();
    for (auto _ : state) {
        std::lock_guard<ViewLock> hold(b.frame->viewLock());
        b.keyboard->draw(&b.context);
    }
    const long allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("a keyboard pass with nothing pending allocated");
}
BENCHMARK(BM_KeyboardPassNothingPending)->Unit(benchmark::kMicrosecond);

} // namespace
