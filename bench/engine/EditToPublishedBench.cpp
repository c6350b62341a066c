// Edit to published: one global macro of a 12-step scale with macros of most
// kinds is automated; a client thread waits for the retuning key to change
// and reads the 128 values. Reports the median and the 99th percentile.
#include "Libraries/Plugin/JsonNode.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "tuning-source/engine/Plug.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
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

void BM_EditToPublished(benchmark::State& state) {
    std::ifstream in(SORVANE_BENCH_MACRO_STATE);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    zirade::Plug plug(nullptr);
    JsonPtr loaded(plug.loadStateJson(text.c_str(), false));
    void* library = SorvaneLoader::openFirst();
    auto retuneKey = reinterpret_cast<int32_t (*)()>(SorvaneLoader::symbol(library, "Sorvane_GetNotifyKeyForRetuning"));
    auto table = reinterpret_cast<const double* (*)()>(SorvaneLoader::symbol(library, "Sorvane_GetTuningTable"));
    if (!loaded || !retuneKey || !table || !plug.waitForEditLog(std::chrono::seconds(5))) {
        state.SkipWithError("the state or the tuning library is missing");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::atomic<int64_t> seenAt{0};
    std::atomic<int> seen{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> ready{false};
    std::thread client([&] {
        int32_t key = retuneKey();
        double values[128];
        double last = table()[69];
        ready.store(true);
        while (!stop.load(std::memory_order_relaxed)) {
            const int32_t now = retuneKey();
            if (now == key) continue;
            key = now;
            std::copy(table(), table() + 128, values);
            benchmark::DoNotOptimize(values);
            // One publication moves the key several times: the new values count.
            if (values[69] == last) continue;
            last = values[69];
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
        plug.setParameter(zirade::kMacroParam0 + 1, (i++ % 2 ? 100.f : 20.f) / 127.f);
        const auto deadline = Clock::now() + std::chrono::seconds(1);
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
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_us"] = latencies[latencies.size() / 2] / 1000.0;
        state.counters["p99_us"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)] / 1000.0;
    }
}
BENCHMARK(BM_EditToPublished)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);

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
