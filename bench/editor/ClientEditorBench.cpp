// The MIDI client's editor on a headless software frame at zoom 1, with a
// master publishing 12-EDO in this process: an idle tick with nothing changed
// (target 2 microseconds, no allocation) and a full software redraw of the
// window (target 2 ms).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/GuiText.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tests/Libraries/AllocationCounting.h"

using namespace VSTGUI;

namespace {

struct Opened {
    void* lib = dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW);
    midiclient::LibraryBinding binding;
    std::unique_ptr<midiclient::Plug> plug;
    midiclient::PlugEd* editor = nullptr;
    ManualClock clock{0};
    std::unique_ptr<CBitmap> target;

    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    Opened() {
        if (!lib) std::abort();
        fn<void (*)()>("Sorvane_Reinitialize")();
        fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr);
        double table[128];
        for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / 12.0);
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
        binding.loadFile(SORVANE_LIBRARY_FILE);
        installGuiTextRenderer();
        midiclient::PlugEd::install();
        // No MIDI system: the port menu lists none.
        midiclient::PlugEd::portsMaker = nullptr;
        plug = std::make_unique<midiclient::Plug>(nullptr, &binding,
                                                  [] { return std::unique_ptr<sorvane::midi::MidiOutPort>(); });
        editor = dynamic_cast<midiclient::PlugEd*>(plug->clientEditor());
        if (!editor) std::abort();
        editor->open(nullptr);
        editor->getFrame()->setClock(&clock);
        for (int i = 0; i < 10; ++i) tick();
    }
    ~Opened() {
        editor->close();
        plug.reset();
        fn<void (*)()>("Sorvane_DeregisterMaster")();
    }
    void tick() {
        clock.advance(40);
        editor->doIdleStuff();
    }
};

void BM_ClientEditorIdleTick(benchmark::State& state) {
    Opened o;
    const long before = gAllocations.load();
    long ticks = 0;
    for (auto _ : state) {
        o.tick();
        ++ticks;
    }
    const long allocations = gAllocations.load() - before;
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("an idle tick with nothing changed allocated");
    if (!o.editor->status().line()) state.SkipWithError("the status line was not built");
    (void)ticks;
}
BENCHMARK(BM_ClientEditorIdleTick)->Unit(benchmark::kMicrosecond);

void BM_ClientEditorRedraw(benchmark::State& state) {
    Opened o;
    CFrame* frame = o.editor->getFrame();
    const CRect& size = frame->getViewSize();
    o.target = std::make_unique<CBitmap>(int(size.getWidth()), int(size.getHeight()));
    for (auto _ : state) {
        frame->invalid();
        frame->renderToDIB(*o.target, 1.0f);
    }
}
BENCHMARK(BM_ClientEditorRedraw)->Unit(benchmark::kMillisecond);

} // namespace
