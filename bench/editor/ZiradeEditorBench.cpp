// The tuning source's editor on a headless software frame at zoom 1, on the
// real engine and tuning library: a full drawing pass of each page (and of the setup page) with a
// 12-step scale among 128 (target 4 ms), and opening it - open, the first idle
// tick and the first full drawing pass - with 128 scales and 40 macros
// (target 150 ms). The idle work: a tick with nothing to do (target 20 us) and
// a tick draining 1,000 ratio messages on the scale page (target 2 ms). A
// step dragged on the line graph: a move to its posted ratio (target 50 us),
// and a drag at 60 moves a second on a 2,048-step scale, each move with the
// idle tick and drawing pass after it (p99 target one 16.7 ms frame). Growth
// of a full redraw with the first scale's steps.
#include <benchmark/benchmark.h>

#include <cmath>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/TrueType/GuiText.h"
#include "bench/Growth.h"
#include "bench/editor/IdleCpu.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/TagNumbers.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;

namespace {

// 128 scales, the first of firstSteps steps and the rest of 5 to 31; `macros` global macros.
std::string benchState(int firstSteps = 12, int macros = 40) {
    std::string s = "{\"scaleList\":[";
    for (int i = 0; i < 128; ++i) {
        const int steps = i == 0 ? firstSteps : 5 + i % 27;
        s += i ? ",{" : "{";
        s += "\"scaleDef\":{\"name\":\"scale " + std::to_string(i) + "\",\"octsize\":" + std::to_string(steps) +
             ",\"steps\":[";
        for (int k = 1; k < steps; ++k)
            s += (k > 1 ? ",{\"num\":" : "{\"num\":") + std::to_string(steps + k) + ",\"den\":" + std::to_string(steps) + "}";
        s += "]}}";
    }
    s += "],\"macros\":{\"macros\":[";
    for (int i = 0; i < macros; ++i)
        s += std::string(i ? "," : "") + "{\"stepMods\":[{\"steps\":[" + std::to_string(1 + i % 11) +
             "],\"amountNum\":" + std::to_string(2 + i % 5) + ",\"amountDen\":" + std::to_string(1 + i % 3) + "}]}";
    s += "]}}";
    return s;
}

struct Opened {
    std::unique_ptr<zirade::Plug> plug;
    QuexEd* editor = nullptr;
    ManualClock clock{0};
    std::unique_ptr<CBitmap> target;

    explicit Opened(int firstSteps = 12, int macros = 40) {
        plug = std::make_unique<zirade::Plug>(nullptr);
        std::string state = benchState(firstSteps, macros);
        std::vector<char> chunk(state.begin(), state.end());
        chunk.push_back('\0');
        if (plug->setChunk(chunk.data(), int32_t(chunk.size())) == 0) std::abort();
        settle();
        if (plug->getNumScales() != 128) std::abort(); // the state did not load whole
        editor = dynamic_cast<QuexEd*>(plug->getEditor());
        if (!editor) std::abort();
    }
    ~Opened() {
        if (editor) editor->close();
        plug.reset();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            plug->waitForEditLog(std::chrono::milliseconds(2000));
            plug->idle();
        }
    }
    void open() {
        editor->open(nullptr);
        editor->getFrame()->setClock(&clock);
    }
    void tick() {
        clock.advance(10);
        editor->idle();
    }
    void draw() {
        CFrame* frame = editor->getFrame();
        const CRect& size = frame->getViewSize();
        if (!target || target->getWidth() != int(size.getWidth()) || target->getHeight() != int(size.getHeight()))
            target = std::make_unique<CBitmap>(int(size.getWidth()), int(size.getHeight()));
        frame->renderToDIB(*target, 1.0f);
    }
};

// Page 0, 1 or 2 after its relayout, or 3: the setup page over page 0.
void showPage(Opened& o, int page, benchmark::State& state) {
    auto* ed = dynamic_cast<zirade::PlugEd*>(o.editor);
    ed->viewSettings().uiPage.store(page == 3 ? 0 : page);
    ed->requestRelayout();
    for (int i = 0; i < 10; ++i) o.tick();
    if (page == 3) {
        o.editor->setParameter(zirade::guiTag("kGUISetup"), 1.0f);
        for (int i = 0; i < 10; ++i) o.tick();
        if (o.editor->cachedValue(zirade::guiTag("kGUISetup")) != 1.0f) state.SkipWithError("the setup page is not shown");
    }
}

void BM_ZiradeEditorDrawPage0(benchmark::State& state) {
    Opened o;
    o.open();
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    o.tick();
    if (o.editor->getParameter(zirade::guiTag("kGUIFrame")) != 0) state.SkipWithError("the editor is not on page 0");
    for (auto _ : state) o.draw();
}
BENCHMARK(BM_ZiradeEditorDrawPage0)->Unit(benchmark::kMillisecond);

// The same 12-step state on the other pages and with the setup page shown (target 4 ms).
void BM_ZiradeEditorDrawPage(benchmark::State& state) {
    Opened o;
    o.open();
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    showPage(o, int(state.range(0)), state);
    for (auto _ : state) o.draw();
}
BENCHMARK(BM_ZiradeEditorDrawPage)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_ZiradeEditorOpen(benchmark::State& state) {
    Opened o;
    for (auto _ : state) {
        o.open();
        o.tick();
        o.draw();
        state.PauseTiming();
        o.editor->close();
        o.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZiradeEditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

// The laid-out editor (columns, 128 scale rows, a 2,047-step tuning table) on
// each page and with the setup page shown: a full drawing pass after the page's relayout (target 4 ms).
void BM_ZiradeEditorDrawLaidOutPage(benchmark::State& state) {
    Opened o(2047);
    o.open();
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    showPage(o, int(state.range(0)), state);
    auto* ed = dynamic_cast<zirade::PlugEd*>(o.editor);
    // The tonic's row and one row per step of the period.
    const int rows = ed->tuningTable<nTable>() ? ed->tuningTable<nTable>()->getRowCount() : -1;
    if (rows < 2047) {
        const std::string why = "the tuning table holds " + std::to_string(rows) + " rows, not the 2,047 steps";
        state.SkipWithError(why.c_str());
    }
    for (auto _ : state) o.draw();
}
BENCHMARK(BM_ZiradeEditorDrawLaidOutPage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A full drawing pass of each page (3: the setup page over page 0) as the
// first scale grows from 12 to 2,048 steps, with 10 and 146 global macros:
// the pass's CPU time, and the run completing a page's sizes reports its
// growth exponent (goal: at most 1, linear in steps).
void BM_ZiradeEditorFullRedrawGrowth(benchmark::State& state) {
    const int steps = int(state.range(0)), macros = int(state.range(1)), page = int(state.range(2));
    Opened o(steps, macros);
    o.open();
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    showPage(o, page, state);
    o.draw();
    // The pass's own CPU time: on a loaded machine the wall time mostly
    // measures waiting for a core.
    auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    };
    const double start = threadMs();
    for (auto _ : state) o.draw();
    const double mean = (threadMs() - start) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["pass_cpu_ms"] = mean;
    state.counters["steps"] = steps;
    growth::record(state, "redraw/" + std::to_string(macros) + "/" + std::to_string(page), steps, mean, 4);
}
BENCHMARK(BM_ZiradeEditorFullRedrawGrowth)
    ->ArgNames({"steps", "macros", "page"})
    ->ArgsProduct({{12, 128, 512, 2048}, {10, 146}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// Opening on each page with the first relayout's columns and a 2,047-step
// table (target 150 ms).
void BM_ZiradeEditorOpenLaidOut(benchmark::State& state) {
    Opened o(2047);
    auto* ed = dynamic_cast<zirade::PlugEd*>(o.editor);
    ed->viewSettings().uiPage.store(int(state.range(0)));
    for (auto _ : state) {
        o.open();
        o.tick();
        o.draw();
        state.PauseTiming();
        o.editor->close();
        o.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZiradeEditorOpenLaidOut)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20);

// The editor's own idle work (the tick's 21 steps) once the opening settled.
struct IdleBench {
    Opened o;
    zirade::PlugEd* ed = nullptr;
    IdleBench() {
        o.open();
        for (int i = 0; i < 30; ++i) o.tick();
        o.settle();
        o.tick();
        ed = dynamic_cast<zirade::PlugEd*>(o.editor);
    }
    void tick() {
        o.clock.advance(10);
        ed->doIdleStuff();
    }
};

void BM_ZiradeEditorIdleTickNothingToDo(benchmark::State& state) {
    IdleBench b;
    if (!b.ed || !b.o.plug->isRegisteredMaster()) state.SkipWithError("no master editor");
    for (int i = 0; i < 10; ++i) b.tick();
    for (auto _ : state) b.tick();
}
BENCHMARK(BM_ZiradeEditorIdleTickNothingToDo)->Unit(benchmark::kMicrosecond);

// 1,000 applied ratio entries of the active scale waiting in the queue; the
// tick shows them (the entries are made outside the timing).
void BM_ZiradeEditorIdleTickDrains1000Ratios(benchmark::State& state) {
    IdleBench b;
    if (!b.ed || !b.o.plug->isRegisteredMaster()) state.SkipWithError("no master editor");
    b.ed->viewSettings().uiPage = 0;
    const int active = b.o.plug->getActiveScaleIndex();
    for (int i = 0; i < 10; ++i) b.tick();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) {
            EDLEntryPtr e = std::make_unique<zirade::RatioEDLEntry>(active, 3.0, 2.0, 1, i % 11);
            b.o.plug->postToEditor(e);
        }
        state.ResumeTiming();
        b.tick();
    }
}
BENCHMARK(BM_ZiradeEditorIdleTickDrains1000Ratios)->Unit(benchmark::kMillisecond);

// A drag on the graph page's line graph: a move of step 4 through the editor's
// dispatch to the step's new ratio, posted for the engine (target 50 us).
void BM_ZiradeEditorLineGraphDragMove(benchmark::State& state) {
    IdleBench b;
    if (!b.ed) {
        state.SkipWithError("no editor");
        return;
    }
    b.ed->viewSettings().uiPage.store(2);
    b.ed->requestRelayout();
    for (int i = 0; i < 10; ++i) b.tick();
    zirade::LineGraph* graph = b.ed->childViews().lineGraph;
    if (!graph) {
        state.SkipWithError("no line graph on the graph page");
        return;
    }
    CFrame* frame = b.ed->getFrame();
    float x = -1;
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        graph->refresh(true);
        graph->rebuildNow();
        for (const auto& m : graph->markersSnapshot())
            if (m.step == 4) x = m.position;
    }
    if (x < 0) {
        state.SkipWithError("step 4 has no marker");
        return;
    }
    const CRect& box = graph->getViewSize();
    const double y = box.top + 50;
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        CPoint at(box.left + x, y);
        graph->onMouseDown(at, kLButton);
    }
    float dx = 0;
    for (auto _ : state) {
        dx = dx > 20 ? 1 : dx + 1;
        std::lock_guard<ViewLock> hold(frame->viewLock());
        CPoint to(box.left + x + dx, y);
        graph->onMouseMoved(to, kLButton);
    }
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        CPoint end(box.left + x, y);
        graph->onMouseUp(end, 0);
    }
    b.o.settle();
}
BENCHMARK(BM_ZiradeEditorLineGraphDragMove)->Unit(benchmark::kMicrosecond);

// Heap bytes in use (the arenas and the mapped blocks).
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// A ratio drag on the graph page's line graph over a 2,048-step scale, as a
// pointer moves it: 60 moves a second (SORVANE_DRAG_BENCH_RATE) on the real
// clock for SORVANE_DRAG_BENCH_SECONDS (default 10), each move followed by the host's
// idle call (the editor's idle work and the drawing pass), while the worker
// recomputes the tuning. Reports the frame time (the move to the end of its
// pass) at p50, p99 and worst, and the heap the drag added: its peak during
// the drag (the worker's tuning and statistics jobs in flight included) and
// what is kept once the edits are applied (goal: p99 within one 16.7 ms frame).
void BM_ZiradeEditorRatioDrag2048(benchmark::State& state) {
    Opened o(2048);
    o.open();
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    showPage(o, 2, state);
    auto* ed = dynamic_cast<zirade::PlugEd*>(o.editor);
    zirade::LineGraph* graph = ed ? ed->childViews().lineGraph : nullptr;
    if (!graph) {
        state.SkipWithError("no line graph on the graph page");
        return;
    }
    CFrame* frame = ed->getFrame();
    float x = -1;
    {
        std::lock_guard<ViewLock> hold(frame->viewLock());
        graph->refresh(true);
        graph->rebuildNow();
        for (const auto& m : graph->markersSnapshot())
            if (m.step == 1024) x = m.position;
    }
    if (x < 0) {
        state.SkipWithError("step 1024 has no marker");
        return;
    }
    o.tick();
    const CRect box = graph->getViewSize();
    const double y = box.top + 50;
    const char* env = std::getenv("SORVANE_DRAG_BENCH_SECONDS");
    const double seconds = env && *env && std::atof(env) > 0 ? std::atof(env) : 10.0;
    // Moves a second (SORVANE_DRAG_BENCH_RATE, default 60): a faster pointer
    // moves while the worker still recomputes the last move.
    const char* rateEnv = std::getenv("SORVANE_DRAG_BENCH_RATE");
    const double rate = rateEnv && *rateEnv && std::atof(rateEnv) > 0 ? std::atof(rateEnv) : 60.0;
    const int moves = std::max(1, int(seconds * rate));

    using Clock = std::chrono::steady_clock;
    auto threadMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    };
    // Voluntary context switches of this thread: a move that made one slept
    // on a lock or a condition, not only for a core.
    auto threadWaits = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return u.ru_nvcsw;
    };
    int movesThatWaited = 0;
    double mouseUpMs = 0;
    std::vector<double> frameMs, moveMs, passMs, moveCpuMs;
    frameMs.reserve(size_t(moves));
    moveMs.reserve(size_t(moves));
    passMs.reserve(size_t(moves));
    size_t heapBefore = 0, heapPeak = 0;
    for (auto _ : state) {
        {
            std::lock_guard<ViewLock> hold(frame->viewLock());
            CPoint at(box.left + x, y);
            graph->onMouseDown(at, kLButton);
        }
        heapBefore = heapPeak = heapInUse();
        const auto period = std::chrono::microseconds(int64_t(1e6 / rate));
        Clock::time_point next = Clock::now();
        for (int i = 0; i < moves; ++i) {
            // Right and back by up to 20 points, so the ratio keeps changing.
            const double dx = double(i % 40 < 20 ? i % 20 : 20 - i % 20);
            const Clock::time_point t0 = Clock::now();
            const double c0 = threadMs();
            const long waits0 = threadWaits();
            {
                std::lock_guard<ViewLock> hold(frame->viewLock());
                CPoint to(box.left + x + dx, y);
                graph->onMouseMoved(to, kLButton);
            }
            const Clock::time_point t1 = Clock::now();
            moveCpuMs.push_back(threadMs() - c0);
            if (threadWaits() != waits0) ++movesThatWaited;
            o.clock.advance(int64_t(std::ceil(1000.0 / rate)));
            o.editor->idle();
            const Clock::time_point t2 = Clock::now();
            frameMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
            moveMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            passMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            heapPeak = std::max(heapPeak, heapInUse());
            next += period;
            std::this_thread::sleep_until(next);
        }
        // The mouse-up applies what is still queued and ends the gesture,
        // waiting for a running batch if it must.
        const Clock::time_point u0 = Clock::now();
        {
            std::lock_guard<ViewLock> hold(frame->viewLock());
            CPoint end(box.left + x, y);
            graph->onMouseUp(end, 0);
        }
        mouseUpMs = std::chrono::duration<double, std::milli>(Clock::now() - u0).count();
    }
    // What the drag left behind once its edits were applied.
    o.settle();
    for (int i = 0; i < 10; ++i) o.tick();
    const size_t heapAfter = heapInUse();
    for (auto* list : {&frameMs, &moveMs, &passMs, &moveCpuMs}) std::sort(list->begin(), list->end());
    auto at = [](const std::vector<double>& list, double q) {
        return list[std::min(list.size() - 1, size_t(double(list.size()) * q))];
    };
    state.counters["p50_ms"] = at(frameMs, 0.50);
    state.counters["p99_ms"] = at(frameMs, 0.99);
    state.counters["max_ms"] = frameMs.back();
    // The frame split: the move itself, then the host's idle call (idle work and drawing pass).
    state.counters["move_p99_ms"] = at(moveMs, 0.99);
    state.counters["move_cpu_p99_ms"] = at(moveCpuMs, 0.99);
    state.counters["moves_waited"] = movesThatWaited;
    state.counters["mouse_up_ms"] = mouseUpMs;
    state.counters["idle_p50_ms"] = at(passMs, 0.50);
    state.counters["idle_p99_ms"] = at(passMs, 0.99);
    const double mb = 1024.0 * 1024.0;
    state.counters["heap_peak_added_MB"] = (double(heapPeak) - double(heapBefore)) / mb;
    state.counters["heap_kept_MB"] = (double(heapAfter) - double(heapBefore)) / mb;
    state.counters["moves"] = double(frameMs.size());
    // Moves that found the worker in a batch and were queued, and moves that
    // found the queue full and waited.
    const zirade::TagDispatch::MoveCounts counts = ed->dispatch().moveCounts();
    state.counters["moves_queued"] = double(counts.queued);
    state.counters["moves_waited_full"] = double(counts.waitedFull);
}
BENCHMARK(BM_ZiradeEditorRatioDrag2048)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// What an idle editor costs: process CPU over wall time while the host's
// 10 ms timer calls the editor's idle, the editor open, then standing in for
// an unmapped window, then closed (the processing object lives on); on the
// software frame and on headless OpenGL with its render thread. Goal: at most
// 1 % of a core open, 0 unmapped or closed.
CFrame* headlessGLFrame(VGEditor* editor, const CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

void BM_ZiradeEditorIdleCpu(benchmark::State& state) {
    const auto mode = idlecpu::Mode(state.range(0));
    const bool gl = state.range(1) != 0;
    Opened o;
    auto* const softwareFactory = VGEditor::frameFactoryHook;
    if (mode == idlecpu::kNoEditor) {
        idlecpu::measure<HeadlessBackend>(state, mode, *o.editor, {});
        o.open(); // the destructor closes it
        return;
    }
    if (gl) VGEditor::frameFactoryHook = headlessGLFrame;
    o.open();
    if (gl && !dynamic_cast<OGLFrame*>(o.editor->getFrame())) state.SkipWithError("no OpenGL frame");
    for (int i = 0; i < 30; ++i) o.tick();
    o.settle();
    for (int i = 0; i < 30; ++i) o.tick();
    idlecpu::measure<HeadlessBackend>(state, mode, *o.editor, [&] { o.tick(); },
                                      gl ? std::function<uint64_t()>([&]() -> uint64_t {
                                          auto* f = dynamic_cast<OGLFrame*>(o.editor->getFrame());
                                          return f ? f->render->framesRendered() : 0;
                                      })
                                         : nullptr);
    if (mode == idlecpu::kClosed) o.open(); // the destructor closes it again
    VGEditor::frameFactoryHook = softwareFactory;
}
BENCHMARK(BM_ZiradeEditorIdleCpu)
    ->ArgNames({"mode", "gl"})
    ->Args({idlecpu::kNoEditor, 0})
    ->ArgsProduct({{idlecpu::kOpen, idlecpu::kUnmapped, idlecpu::kClosed}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The first open of the process: open, the first idle tick and the first
// full drawing pass, fonts and shapes made on the way (goal 0.5 s). Run it
// alone (--benchmark_filter) for a first open.
void BM_ZiradeEditorFirstOpen(benchmark::State& state) {
    Opened o;
    for (auto _ : state) {
        o.open();
        o.tick();
        o.draw();
    }
}
BENCHMARK(BM_ZiradeEditorFirstOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The tuning library opens its shared segment by name; the run gets its own
// segment and home folder, set before the program starts again.
int main(int argc, char** argv) {
    if (!std::getenv("SORVANE_BENCH_CHILD")) {
        char folder[] = "/tmp/sorvane-bench-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        const std::string home = folder, segment = "/sorvane-bench-" + std::to_string(getpid());
        setenv("SORVANE_BENCH_CHILD", folder, 1);
        setenv("SORVANE_SHM_NAME", segment.c_str(), 1);
        if (!std::getenv("SORVANE_LIBRARY_DIR")) setenv("SORVANE_LIBRARY_DIR", SORVANE_BENCH_LIBRARY_DIR, 1);
        setenv("HOME", folder, 1);
        for (const char* var : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(var, (home + "/" + var).c_str(), 1);
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        const pid_t child = fork();
        if (child == 0) {
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        shm_unlink(segment.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    installGuiTextRenderer();
    zirade::PlugEd::install();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
