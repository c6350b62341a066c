// The MIDI client's editor on a headless software frame at zoom 1, with a
// master publishing 12-EDO in this process: an idle tick with nothing changed
// (target 2 microseconds, no allocation), a full software redraw of the
// window (target 2 ms), the preset menu rebuilt over 200 presets in 10
// sub-folders (target 20 ms) and a panic choice taken by the next block
// without allocation on the audio thread. The processing objects set up their
// preset folders: the run gets a home of its own.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/GuiText.h"
#include "bench/editor/IdleCpu.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "midi-client/editor/PanicMenu.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tests/Libraries/AllocationCounting.h"

using namespace VSTGUI;

namespace {

// A private home for the whole run, made before any processing object and
// removed at exit.
struct BenchHome {
    // mkdtemp rewrites the trailing XXXXXX inside t itself, so t names the real folder only after
    // the call, and path is taken from it then. The last argument of setenv replaces values
    // inherited from the session; an XDG_CONFIG_HOME left in place would take precedence over HOME
    // and lead out of the folder.
    BenchHome() {
        std::string t = (std::filesystem::temp_directory_path() / "client-editor-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        path = t;
        setenv("HOME", t.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (t + "/.config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (t + "/Documents").c_str(), 1);
    }
    ~BenchHome() {
        // The error_code overload keeps a failed removal from throwing out of a destructor that
        // runs at exit.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string path;
};
const std::string& benchHome() {
    static BenchHome home;
    return home.path;
}
// Initialising this constant makes the first call of benchHome, so the environment is set during
// static initialisation and not only when the preset benchmark asks for the folder.
[[maybe_unused]] const bool kHomeSet = !benchHome().empty();

// lib comes first because the constructor body looks symbols up in it. The destructor body closes
// the editor and destroys plug before any member goes, so the clock handed to the frame outlives
// its use.
struct Opened {
    void* lib = dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW);
    midiclient::LibraryBinding binding;
    std::unique_ptr<midiclient::Plug> plug;
    midiclient::PlugEd* editor = nullptr;
    ManualClock clock{0};
    std::unique_ptr<CBitmap> target;

    // F must be the exact pointer type of the exported function: the cast checks nothing, and
    // dlsym answers null for a name the library lacks.
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(dlsym(lib, name));
    }
    // The master's side is set up through lib first: state reset, master registered, tunings
    // published. Only then does binding load the same file for the client. With openEditor false
    // the editor object exists but has no frame, and no tick is run.
    explicit Opened(bool openEditor = true) {
        if (!lib) std::abort();
        fn<void (*)()>("Sorvane_Reinitialize")();
        fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr);
        double table[128];
        // Equal temperament around key 60: key 69 gets 261.6255653 * 2^(9/12), about 440 Hz, and
        // key 0 gets 2^-5 of key 60, about 8.18 Hz.
        for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / 12.0);
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
        binding.loadFile(SORVANE_LIBRARY_FILE);
        installGuiTextRenderer();
        midiclient::PlugEd::install();
        // No MIDI system: the port menu lists none.
        midiclient::PlugEd::portsMaker = nullptr;
        plug = std::make_unique<midiclient::Plug>(nullptr, &binding,
                                                  [] { return std::unique_ptr<sorvane::midi::MidiOutPort>(); });
        // A borrowed pointer: nothing here deletes the editor, and it must not be used after plug
        // is reset. The cast gives null for an editor of another type, which ends the run.
        editor = dynamic_cast<midiclient::PlugEd*>(plug->clientEditor());
        if (!editor) std::abort();
        if (!openEditor) return;
        editor->open(nullptr);
        // open makes the frame, so the clock can only be set afterwards, and again after each
        // reopening.
        editor->getFrame()->setClock(&clock);
        // Ten ticks, 400 ms on the manual clock, let the work left over from opening finish before
        // anything is measured.
        for (int i = 0; i < 10; ++i) tick();
    }
    ~Opened() {
        // There is no frame when the editor was never opened. The client goes while the master is
        // still registered; deregistering comes last.
        if (editor->getFrame()) editor->close();
        plug.reset();
        fn<void (*)()>("Sorvane_DeregisterMaster")();
    }
    void tick() {
        // The clock moves before the call so that each tick falls due and the whole idle pass
        // runs, however quickly the benchmark loops.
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
    // The total over all iterations is tested, so a single allocation in one tick is enough to
    // fail.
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
        // Marking the whole frame before each render makes every iteration a full redraw.
        frame->invalid();
        frame->renderToDIB(*o.target, 1.0f);
    }
}
BENCHMARK(BM_ClientEditorRedraw)->Unit(benchmark::kMillisecond);

void BM_ClientPresetMenuRebuild(benchmark::State& state) {
    // The files and the preference must be in place before Opened is built, since that sets up the
    // preset folders. Running this function again rewrites the same 10 * 20 names, so the count
    // stays at 200.
    const std::string folder = benchHome() + "/Presets200/";
    for (int f = 0; f < 10; ++f)
        for (int p = 0; p < 20; ++p) {
            const std::string sub = folder + "Folder " + std::to_string(f);
            std::filesystem::create_directories(sub);
            std::ofstream(sub + "/Preset " + std::to_string(p) + ".MIDIClientPreset") << "{}";
        }
    writeRegistryValue(productPreferenceKey("Sorvane MIDI Client"), "PresetFolder", folder.c_str());
    resetPresetFolderForTests();
    Opened o;
    CPresetSubMenu* menu = o.editor->getPresetMenu();
    if (!menu) {
        state.SkipWithError("no preset menu");
        return;
    }
    for (auto _ : state) o.editor->rebuildPresetMenu(menu);
    long presets = 0;
    // Only entries inside sub-menus are counted. As the same menu was rebuilt many times, a
    // rebuild that added to the old entries would show up here as more than 200.
    for (long i = 0; i < menu->getNbEntries(); ++i)
        if (VSTGUI::COptionMenu* sub = menu->getSubMenu(i)) presets += sub->getNbEntries();
    state.counters["presets"] = double(presets);
    if (presets != 200) state.SkipWithError("the menu does not list the 200 presets");
}
BENCHMARK(BM_ClientPresetMenuRebuild)->Unit(benchmark::kMillisecond);

void BM_ClientPanicChoiceAudioThread(benchmark::State& state) {
    Opened o;
    o.plug->setSampleRate(48000.f);
    o.plug->resume();
    std::vector<float> in(64, 0.f), l(64), r(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {l.data(), r.data()};
    // Eight blocks of 64 frames, about 10.7 ms at 48 kHz, get the work of the first blocks done
    // before counting starts.
    for (int i = 0; i < 8; ++i) o.plug->processReplacing(ins, outs, 64);
    long allocations = 0;
    int entry = 0;
    for (auto _ : state) {
        midiclient::PanicMenu::choose(*o.plug, entry);
        entry = (entry + 1) % midiclient::PanicMenu::kEntryCount;
        // Read after choose, so that only the block's own allocations count and not those of
        // making the choice. The time measured covers both.
        const long before = gAllocations.load();
        o.plug->processReplacing(ins, outs, 64);
        allocations += gAllocations.load() - before;
    }
    state.counters["allocations"] = double(allocations);
    if (allocations != 0) state.SkipWithError("a panic choice allocated on the audio thread");
}
BENCHMARK(BM_ClientPanicChoiceAudioThread)->Unit(benchmark::kMicrosecond);

// What the idle editor costs (see the tuning source's editor bench): open,
// standing in for an unmapped window, closed; software and headless OpenGL.
CFrame* headlessGLFrame(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

void BM_ClientEditorIdleCpu(benchmark::State& state) {
    const auto mode = idlecpu::Mode(state.range(0));
    const bool gl = state.range(1) != 0;
    // The empty tick makes measure skip its settling loop. The editor is still passed, because
    // measure asks it for its idle period.
    if (mode == idlecpu::kNoEditor) {
        Opened o(false);
        idlecpu::measure<HeadlessBackend>(state, mode, *o.editor, {});
        return;
    }
    Opened o;
    // The hook is shared by all editors, so it is saved here and put back at the end; otherwise
    // later benchmarks would open OpenGL frames.
    auto* const softwareFactory = VGEditor::frameFactoryHook;
    auto reopen = [&] {
        o.editor->close();
        o.editor->open(nullptr);
        o.editor->getFrame()->setClock(&o.clock);
    };
    if (gl) {
        VGEditor::frameFactoryHook = headlessGLFrame;
        reopen();
        // There is no return here, so the hook is still restored below; the benchmark loop inside
        // measure runs no iteration once the state is skipped.
        if (!dynamic_cast<OGLFrame*>(o.editor->getFrame())) state.SkipWithError("no OpenGL frame");
    }
    auto tick = [&] {
        o.clock.advance(10);
        o.editor->idle();
    };
    // These 60 ticks pass 600 ms on the manual clock without waiting; measure then settles the
    // editor in real time.
    for (int i = 0; i < 60; ++i) tick();
    idlecpu::measure<HeadlessBackend>(state, mode, *o.editor, [&] { tick(); },
                                      gl ? std::function<uint64_t()>([&]() -> uint64_t {
                                          // The frame is looked up at every call because measure
                                          // closes the editor in closed mode before it reads the
                                          // counter; with no frame both readings are 0.
                                          auto* f = dynamic_cast<OGLFrame*>(o.editor->getFrame());
                                          return f ? f->render->framesRendered() : 0;
                                      })
                                         : nullptr);
    // The hook goes back before the reopening, which therefore makes a software frame.
    VGEditor::frameFactoryHook = softwareFactory;
    if (mode == idlecpu::kClosed || gl) reopen(); // the destructor closes a software frame
}
// The no-editor row is registered first because report subtracts its share from the open and
// unmapped rows. One iteration is enough, as each lasts the whole measuring span.
BENCHMARK(BM_ClientEditorIdleCpu)
    ->ArgNames({"mode", "gl"})
    ->Args({idlecpu::kNoEditor, 0})
    ->ArgsProduct({{idlecpu::kOpen, idlecpu::kUnmapped, idlecpu::kClosed}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The first open of the process: the processing object made, its editor
// opened and its first ticks run (goal 0.5 s); run it alone
// (--benchmark_filter) for a first open.
void BM_ClientEditorFirstOpen(benchmark::State& state) {
    // Held outside the loop so that tearing the object down falls after the time has been taken.
    std::unique_ptr<Opened> o;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        o = std::make_unique<Opened>();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ClientEditorFirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
