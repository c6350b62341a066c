// The CPU an idle editor costs: process CPU time over wall time while a host's
// run-loop timer calls the editor at the editor's idle period (10 ms, 100 ms
// while its window is known hidden; the process's own threads, the idle timer
// and the render thread included), for SORVANE_IDLE_BENCH_SECONDS (default
// 10). Benchmark thread only.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <type_traits>
#include <utility>

namespace idlecpu {

inline std::chrono::milliseconds span() {
    const char* s = std::getenv("SORVANE_IDLE_BENCH_SECONDS");
    const double seconds = s && *s ? std::atof(s) : 10.0;
    return std::chrono::milliseconds(long(seconds > 0 ? seconds * 1000 : 10000));
}

inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs tick for the span, the next call periodMs after each (none: a closed
// editor, whose host calls nothing); answers the share of one core used.
inline double cpuShareWhile(const std::function<void()>& tick, const std::function<int()>& periodMs) {
    using Clock = std::chrono::steady_clock;
    // Read once: the environment lookup and its parse would count as the editor's.
    const std::chrono::milliseconds length = span();
    const double cpu0 = processSeconds();
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    if (!tick) std::this_thread::sleep_for(length);
    while (tick && Clock::now() - start < length) {
        tick();
        next += std::chrono::milliseconds(periodMs());
        std::this_thread::sleep_until(next);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (processSeconds() - cpu0) / wall;
}

// The host's 10 ms loop for a second before the span: an OpenGL frame's
// render thread, on its own clock, draws the editor's opening meanwhile, so
// the span holds only what the editor costs once idle.
inline void settle(const std::function<void()>& tick) {
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        tick();
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
}

// A headless back end stands in for an unmapped window where it can.
template <class B, class = void>
struct CanHide : std::false_type {};
template <class B>
struct CanHide<B, std::void_t<decltype(std::declval<B&>().viewable)>> : std::true_type {};
template <class B>
bool hide(B& backend) {
    if constexpr (CanHide<B>::value) {
        backend.viewable = false;
        return true;
    } else {
        (void)backend;
        return false;
    }
}

// kNoEditor: the processing object alone, its editor never opened, while the
// host's 10 ms loop runs and calls nothing; the other rows are read against
// it (the loop's own wakes and the run-time library's watcher are in it).
enum Mode { kOpen = 0, kUnmapped = 1, kClosed = 2, kNoEditor = 3 };

// The no-editor row's share once it ran in this process (it is registered
// first), else negative.
inline double& noEditorShare() {
    static double share = -1;
    return share;
}

// cpu_pct is the whole process; editor_pct, once the no-editor row ran, what
// an open or unmapped editor adds to the processing object and the host's
// loop, which a host pays with no editor open. A closed editor's row has no
// loop running: all of it counts as the editor's.
inline void report(benchmark::State& state, int mode, double share) {
    state.counters["cpu_pct"] = share * 100.0;
    if (mode == kNoEditor) {
        noEditorShare() = share;
        return;
    }
    if (mode == kClosed) state.counters["editor_pct"] = share * 100.0;
    else if (noEditorShare() >= 0) state.counters["editor_pct"] = (share - noEditorShare()) * 100.0;
}

// Puts an open editor into mode (its window hidden where a Backend can stand
// in for that, or the editor closed; with kNoEditor, editor was never opened
// and stays so), then measures tick's share of a core. rendered, when given,
// counts an OpenGL frame's drawn rounds: frames_rendered is how many the span drew.
template <class Backend, class Editor>
void measure(benchmark::State& state, int mode, Editor& editor, const std::function<void()>& tick,
             const std::function<uint64_t()>& rendered = {}) {
    if (tick) settle(tick);
    if (mode == kUnmapped) {
        auto* backend = dynamic_cast<Backend*>(&editor.getFrame()->getBackend());
        state.counters["hidden"] = backend && hide(*backend) ? 1 : 0;
    }
    if (mode == kClosed) editor.close();
    std::function<void()> called = tick;
    if (mode == kClosed) called = nullptr;
    if (mode == kNoEditor) called = [] {};
    const uint64_t renderedBefore = rendered ? rendered() : 0;
    // The host's timer follows the editor's period, as the VST3 view's does.
    const std::function<int()> period = [&editor] { return editor.idlePeriodMs(); };
    double share = 0;
    for (auto _ : state) share = cpuShareWhile(called, period);
    if (mode == kOpen || mode == kUnmapped) state.counters["period_ms"] = editor.idlePeriodMs();
    report(state, mode, share);
    if (rendered) state.counters["frames_rendered"] = double(rendered() - renderedBefore);
}

} // namespace idlecpu
