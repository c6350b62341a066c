// The macro page's tables on a headless software frame: scrolling the
// 1229-row prime table by one row costs one drawing pass (target 4 ms), and
// rebuilding a list of 146 macros with its drawing pass (target 5 ms); a pass
// over both with nothing pending allocates nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/views/MacroEntryPort.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/PrimeTable.h"

using namespace VSTGUI;
using namespace zirade;

// Allocations so far, counted by the program's replaced operator new.
long benchAllocations();

namespace {

// 146 global macros of every type, no processing object.
class BenchPort : public MacroEntryPort {
public:
    BenchPort() : MacroEntryPort(nullptr, nullptr, nullptr) {
        // The kind cycles with the index, so neighbouring rows hold different kinds and the
        // rebuilds meet each of them.
        for (int i = 0; i < kNumMacros; ++i) macros.insertNewMacro(i, i % kNumMacroKinds);
    }
    // The argument is ignored: the same macros are returned for any index. The method is const
    // while the reference takes a mutable pointer, hence the cast. The macros are a member, so the
    // port must outlive the references it hands out.
    MacroListRef macroList(int) const override { return MacroListRef(const_cast<Macros*>(&macros)); }
    Macros macros{kMacro0};
};

// Draws once before the loop, so the rebuild requested during setup stays out of the timing; each
// iteration then pays for a scroll and its drawing pass.
void BM_PrimeTableScrollOneRow(benchmark::State& state) {
    auto* frame = new CFrame(CRect(0, 0, 400, 600), nullptr, nullptr);
    const TTFont* font = getFont("Montserrat-Bold");
    auto* table = new PrimeTable(CRect(0, 0, 400, 600), frame, 819, nullptr, nullptr, font, 24, nullptr);
    table->addToggleColumn(0, 0, 80, 900, false, 0xff6c889e, 0xff4ca0df, false);
    table->addNamedValueColumn(1, 80, 152, 901, true, 0xff6c889e, 0, false);
    table->addValueColumn(2, 232, 64, 902, false, 0xff6c889e, 0xff6c889e, 0, false);
    table->addValueColumn(3, 296, 64, 903, false, 0xff6c889e, 0xff6c889e, 0, false);
    {
        // The views are changed under the frame's view lock, and the scope ends before the first
        // drawing pass.
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(table);
        // One default range per row, matching the row count set next.
        table->setRanges(std::vector<PrimeExponentRange>(PrimeTable::kRows));
        table->setRowCount(PrimeTable::kRows);
        table->requestRebuild(false);
    }
    CBitmap bitmap(400, 600);
    frame->renderToDIB(bitmap, 1.0f);
    float y = 0;
    for (auto _ : state) {
        y += 24;
        // Offsets run 24, 48 and so on to 24000, then return to 0, so one iteration in 1001 jumps
        // back instead of moving one row. At 24000 the view ends at 24600, short of the 1229 * 24
        // = 29496 of all rows, so it stays filled.
        if (y > 24 * 1000) y = 0;
        table->setScrollY(y);
        frame->renderToDIB(bitmap, 1.0f);
    }
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        // The views are removed under the lock, but the guard's scope closes before forget(), so
        // it unlocks while the frame still exists.
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_PrimeTableScrollOneRow)->Unit(benchmark::kMillisecond);

// Times the rebuild and the drawing pass together; there is no warm-up pass, so the first
// iteration also includes the first build.
void BM_MacroListRebuild146(benchmark::State& state) {
    auto* frame = new CFrame(CRect(0, 0, 500, 400), nullptr, nullptr);
    const TTFont* font = getFont("Montserrat-Bold");
    auto* list = new MacroList(CRect(0, 0, 500, 400), frame, 628, nullptr, nullptr, font, nullptr);
    // The list takes over the port, and with it the macros its rows read.
    list->setEntryPort(std::make_unique<BenchPort>());
    list->addRowNumberColumn(0, 0, 32, 0xff6c889e, 0, 0);
    list->addValueColumn(1, 32, 96, 631, true, 0xff6c889e, 0xff6c889e, 1, true);
    list->addValueColumn(2, 128, 192, kMacro0, false, 0xff6c889e, 0xff6c889e, 1, true);
    list->addValueColumn(3, 320, 80, 633, true, 0xff6c889e, 0xff6c889e, 1, true);
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(list);
        // The row count equals the number of macros the port inserted, so each row has an entry.
        list->setRowCount(kNumMacros);
    }
    CBitmap bitmap(500, 400);
    for (auto _ : state) {
        // Requested inside the loop, since otherwise later passes would find nothing pending and
        // time only the drawing.
        list->requestRebuild(false);
        frame->renderToDIB(bitmap, 1.0f);
    }
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_MacroListRebuild146)->Unit(benchmark::kMillisecond);

// The macro list and the prime table side by side, drawn again with nothing
// pending: the pass allocates nothing.
void BM_MacroViewsPassNothingPending(benchmark::State& state) {
    auto* frame = new CFrame(CRect(0, 0, 900, 600), nullptr, nullptr);
    const TTFont* font = getFont("Montserrat-Bold");
    auto* list = new MacroList(CRect(0, 0, 500, 400), frame, 628, nullptr, nullptr, font, nullptr);
    list->setEntryPort(std::make_unique<BenchPort>());
    list->addRowNumberColumn(0, 0, 32, 0xff6c889e, 0, 0);
    list->addValueColumn(1, 32, 96, 631, true, 0xff6c889e, 0xff6c889e, 1, true);
    list->addValueColumn(2, 128, 192, kMacro0, false, 0xff6c889e, 0xff6c889e, 1, true);
    list->addValueColumn(3, 320, 80, 633, true, 0xff6c889e, 0xff6c889e, 1, true);
    // The table starts at x = 500, where the list ends, so a 900-wide bitmap takes in both in one
    // pass.
    auto* table = new PrimeTable(CRect(500, 0, 900, 600), frame, 819, nullptr, nullptr, font, 24, nullptr);
    table->addToggleColumn(0, 0, 80, 900, false, 0xff6c889e, 0xff4ca0df, false);
    table->addNamedValueColumn(1, 80, 152, 901, true, 0xff6c889e, 0, false);
    table->addValueColumn(2, 232, 64, 902, false, 0xff6c889e, 0xff6c889e, 0, false);
    table->addValueColumn(3, 296, 64, 903, false, 0xff6c889e, 0xff6c889e, 0, false);
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->addView(list);
        frame->addView(table);
        list->setRowCount(kNumMacros);
        table->setRanges(std::vector<PrimeExponentRange>(PrimeTable::kRows));
        table->setRowCount(PrimeTable::kRows);
        table->requestRebuild(false);
    }
    CBitmap bitmap(900, 600);
    // The first passes build the rows and their cached texts.
    for (int i = 0; i < 3; ++i) frame->renderToDIB(bitmap, 1.0f);
    long allocations = 0;
    for (auto _ : state) {
        // The count is read right around the pass, which leaves out whatever the benchmark loop
        // itself allocates.
        const long before = benchAllocations();
        frame->renderToDIB(bitmap, 1.0f);
        allocations += benchAllocations() - before;
    }
    state.counters["allocations"] = double(allocations);
    // The sum covers the whole run, so a single allocation in one pass is enough to fail it.
    if (allocations != 0) {
        // Static, so the text outlives this call. The fixed words take 63 of the 95 usable
        // characters, leaving 32 for the two numbers; snprintf would cut off anything longer.
        static char message[96];
        std::snprintf(message, sizeof message, "a macro views pass with nothing pending allocated (%ld in %lld passes)",
                      allocations, static_cast<long long>(state.iterations()));
        state.SkipWithError(message);
    }
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_MacroViewsPassNothingPending)->Unit(benchmark::kMicrosecond);

} // namespace
