// Edit to published: one global macro is automated; a client thread waits for
// the retuning key to change and reads the 128 values. States: the macro bank
// of the tests, a 12-step scale with one macro of each of the ten kinds, and
// 2047 steps with 146 macros. Reports the median and the 99th percentile.
// Growth: the generated states at 12, 128, 512 and 2,048 steps with 10 and
// 146 macros; the run completing a macro count's sizes reports the growth
// exponent of the median (goal: at most 1, linear in steps).
#include "Libraries/Framework/JsonNode.h"
#include "bench/Growth.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "tuning-source/engine/Plug.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string discreteValues() {
    std::string out = "[";
    for (int v = 0; v < 128; ++v) out += std::string(v ? "," : "") + (v % 32 == 5 ? "{\"num\":7,\"den\":6}" : "{\"num\":-1}");
    return out + "]";
}

// One macro of each kind, n times over, acting on the first `steps` steps.
std::string macrosOfEveryKind(int count, int steps) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string stepList;
        for (int k = 1 + i % 7; k <= steps; k += 7) stepList += (stepList.empty() ? "" : ",") + std::to_string(k);
        std::string m;
        switch (i % 10) {
        case 0: m = "\"type\":0,\"stepMods\":[{\"steps\":[" + stepList + "],\"amountNum\":3,\"amountDen\":2}]"; break;
        case 1: m = "\"type\":1,\"discreteStepMods\":[{\"discreteStep\":2,\"discreteVals\":" + discreteValues() + "}]"; break;
        case 2: m = "\"type\":2,\"randomMode\":1,\"randomMod\":{\"steps\":[" + stepList + "],\"amountNum\":9,\"amountDen\":8}"; break;
        case 3: m = "\"type\":3,\"refFreqRangeNum\":3,\"refFreqRangeDen\":2"; break;
        case 4: m = "\"type\":4,\"fixedScale\":true,\"scaleIndex\":1"; break;
        case 5: m = "\"type\":5,\"expandRangeNum\":9,\"expandRangeDen\":8"; break;
        case 6: m = "\"type\":6,\"primeLimit\":4"; break;
        case 7: m = "\"type\":7,\"transposeType\":1"; break;
        case 8: m = "\"type\":8,\"priority\":1,\"adjusterRangeNum\":2"; break;
        default: m = "\"type\":9"; break;
        }
        out += (i ? ",{" : "{") + m + "}";
    }
    return out;
}

// A scale of `steps` steps in the period 2/1, near equal division.
std::string scaleDefinition(const char* name, int steps) {
    std::string out = std::string("{\"name\":\"") + name + "\",\"octsize\":" + std::to_string(steps + 1) +
                      ",\"tonickey\":60,\"refkey\":60,\"reffreq\":261.6,\"steps\":[";
    for (int i = 1; i <= steps; ++i) {
        const double num = std::round(std::pow(2.0, static_cast<double>(i) / (steps + 1)) * 100000.0);
        out += (i > 1 ? ",{\"num\":" : "{\"num\":") + std::to_string(static_cast<long>(num)) + ",\"den\":100000}";
    }
    return out + "]}";
}

std::string generatedState(int steps, int macros) {
    return "{\"scaleList\":[{\"scaleDef\":" + scaleDefinition("edited", steps) + "},{\"scaleDef\":" +
           scaleDefinition("target", 4) + "}],\"macros\":{\"macros\":[" + macrosOfEveryKind(macros, steps) + "]}}";
}

// 0: the tests' macro bank; 1: ten kinds on 12 steps; 2: 2047 steps, 146 macros.
std::string benchState(int which) {
    if (which == 1) return generatedState(11, 10);
    if (which == 2) return generatedState(2047, 146);
    std::ifstream in(SORVANE_BENCH_MACRO_STATE);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Automates macro `automated` of the state in text; answers the median
// latency in microseconds (0 when skipped).
double measureEditToPublished(benchmark::State& state, const std::string& text, int automated) {
    zirade::Plug plug(nullptr);
    JsonPtr loaded(plug.loadStateJson(text.c_str(), false));
    void* library = SorvaneLoader::openFirst();
    auto retuneKey = reinterpret_cast<int32_t (*)()>(SorvaneLoader::symbol(library, "Sorvane_GetNotifyKeyForRetuning"));
    auto table = reinterpret_cast<const double* (*)()>(SorvaneLoader::symbol(library, "Sorvane_GetTuningTable"));
    if (!loaded || !retuneKey || !table || !plug.waitForEditLog(std::chrono::seconds(5))) {
        state.SkipWithError("the state or the tuning library is missing");
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state.counters["steps"] = plug.getActiveScale()->getSize();
    state.counters["macros"] = plug.getGlobalMacros().count();

    std::atomic<int64_t> seenAt{0};
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::thread client([&] {
        int32_t key = retuneKey();
        double values[128];
        double last[128];
        std::copy(table(), table() + 128, last);
        ready.store(true);
        while (!stop.load(std::memory_order_relaxed)) {
            const int32_t now = retuneKey();
            if (now == key) continue;
            key = now;
            std::copy(table(), table() + 128, values);
            benchmark::DoNotOptimize(values);
            // One publication moves the key several times: the new values count.
            if (std::memcmp(values, last, sizeof values) == 0) continue;
            std::copy(values, values + 128, last);
            seenAt.store(Clock::now().time_since_epoch().count());
            seen.fetch_add(1);
        }
    });
    while (!ready.load()) std::this_thread::yield();

    std::vector<double> latencies;
    int i = 0;
    for (auto _ : state) {
        const int before = seen.load();
        const int64_t start = Clock::now().time_since_epoch().count();
        plug.setParameter(zirade::kMacroParam0 + automated, (i++ % 2 ? 100.f : 20.f) / 127.f);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (seen.load() == before && Clock::now() < deadline) {
        }
        if (seen.load() == before) {
            state.SkipWithError("no retuning reached the client");
            break;
        }
        const double ns = static_cast<double>(seenAt.load() - start);
        latencies.push_back(ns);
        state.SetIterationTime(ns * 1e-9);
        // Let the client settle on this table before the next edit.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    client.join();
    if (latencies.empty()) return 0;
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies[latencies.size() / 2] / 1000.0;
    state.counters["median_us"] = median;
    state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] / 1000.0;
    return median;
}

void BM_EditToPublished(benchmark::State& state) {
    // The bank automates its second macro; the generated states their Bend.
    measureEditToPublished(state, benchState(static_cast<int>(state.range(0))), state.range(0) == 0 ? 1 : 0);
}
BENCHMARK(BM_EditToPublished)->Arg(0)->Arg(1)->Arg(2)->ArgName("state")->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_EditToPublishedGrowth(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0)), macros = static_cast<int>(state.range(1));
    const double median = measureEditToPublished(state, generatedState(steps - 1, macros), 0);
    growth::record(state, "published/" + std::to_string(macros), steps, median, 4);
}
BENCHMARK(BM_EditToPublishedGrowth)
    ->ArgNames({"steps", "macros"})
    ->ArgsProduct({{12, 128, 512, 2048}, {10, 146}})
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

} // namespace

// The tuning library opens its segment when loaded: the run starts again with
// a segment, library folder and configuration of its own.
int main(int argc, char** argv) {
    if (!std::getenv("SORVANE_BENCH_CHILD")) {
        char folder[] = "/tmp/sorvane-bench-XXXXXX";
        if (!mkdtemp(folder)) return 1;
        const std::string shm = "/sorvane-bench-" + std::to_string(getpid());
        setenv("SORVANE_SHM_NAME", shm.c_str(), 1);
        setenv("SORVANE_LIBRARY_DIR", SORVANE_BENCH_LIBRARY_DIR, 1);
        setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
        setenv("XDG_STATE_HOME", (std::string(folder) + "/state").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (std::string(folder) + "/Documents").c_str(), 1);
        setenv("SORVANE_BENCH_CHILD", folder, 1);
        const pid_t child = fork();
        if (child == 0) {
            execv("/proc/self/exe", argv);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        shm_unlink(shm.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
