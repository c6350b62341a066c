// The MIDI client behind the adapter, as a host drives it: 48 kHz, 64-frame
// blocks, 16 note-ons in one block and their note-offs in the next, with a
// 31-EDO master in this process. The per-note time is the pair of blocks over
// its 32 events; an empty block is measured beside it. Every block's own
// process() time is kept: the median and the 99th percentile are those of
// single blocks, not of repetition means.
#include "Libraries/Adapter/VST3Wrap.h"
#include "midi-client/engine/LibraryBinding.h"
#include "midi-client/plug/Plug.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace midiclient;

namespace {

midiclient::LibraryBinding* gBinding = nullptr;

// The library and a 31-EDO master, once; the segment is this run's own.
void startMaster() {
    if (gBinding) return;
    const std::string segment = "/sorvane-client-bench-" + std::to_string(getpid());
    setenv("SORVANE_SHM_NAME", segment.c_str(), 1);
    gBinding = new midiclient::LibraryBinding;
    gBinding->loadFile(SORVANE_LIBRARY_FILE);
    void* lib = dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW);
    if (!lib) return;
    reinterpret_cast<bool (*)(void*)>(dlsym(lib, "Sorvane_RegisterMaster"))(nullptr);
    double table[128];
    for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / 31.0);
    reinterpret_cast<void (*)(const char*)>(dlsym(lib, "Sorvane_SetScaleName"))("31-EDO");
    reinterpret_cast<void (*)(const double*)>(dlsym(lib, "Sorvane_SetNoteTunings"))(table);
}

PlugBase* makeClient(audioMasterCallback master) { return new Plug(master, gBinding); }

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())) - 1)];
}

// The time of every process() call, for the percentiles of single blocks.
class BlockTimes {
public:
    BlockTimes() { times_.reserve(1 << 20); }
    template <class F>
    void measure(F&& block) {
        const auto start = std::chrono::steady_clock::now();
        block();
        const auto end = std::chrono::steady_clock::now();
        if (times_.size() < times_.capacity()) times_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    void report(benchmark::State& state) const {
        state.counters["block_p50_us"] = percentile(times_, 0.50);
        state.counters["block_p99_us"] = percentile(times_, 0.99);
        state.counters["block_max_us"] = times_.empty() ? 0.0 : *std::max_element(times_.begin(), times_.end());
        state.counters["blocks"] = static_cast<double>(times_.size());
    }

private:
    std::vector<double> times_;
};

struct Config {
    int method;
    int retuneType;
    bool usePitchBend;
    int autoSend;
};

class Session {
public:
    explicit Session(const Config& c) : wrap(owned(new VST3Wrap(makeClient))), buffers({2}, {2}, kBlock, 48000.0) {
        sorvane::Module::setHostCalledInitDll(true);
        wrap->initialize(&app);
        ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
        wrap->setupProcessing(setup);
        wrap->setActive(true);
        wrap->setProcessing(true);
        buffers.outputEvents().events.reserve(4096);
        buffers.inputEvents().events.reserve(64);
        auto& changes = buffers.inputChanges();
        auto plain = [&](int32 i, double v) { return wrap->plainParamToNormalized(i, v); };
        changes.add(kRetuningMethod, 0, plain(kRetuningMethod, c.method));
        changes.add(kVoiceMode, 0, plain(kVoiceMode, kVoicePoly));
        changes.add(kRetuneType, 0, plain(kRetuneType, c.retuneType));
        changes.add(kSysexPB, 0, plain(kSysexPB, c.usePitchBend ? 1 : 0));
        changes.add(kAutoSendSysex, 0, plain(kAutoSendSysex, c.autoSend));
        changes.add(kChanLo, 0, plain(kChanLo, 0));
        changes.add(kChanHi, 0, plain(kChanHi, 15));
        for (int b = 0; b < 20; ++b) block();
    }
    ~Session() {
        wrap->setProcessing(false);
        wrap->setActive(false);
        wrap->terminate();
    }
    // times: where the process() call's own time goes, if anywhere.
    void block(BlockTimes* times = nullptr) {
        ProcessData& data = buffers.data(kBlock);
        if (times)
            times->measure([&] { wrap->process(data); });
        else
            wrap->process(data);
        buffers.clearEventsAndChanges();
    }
    void notes(bool on, BlockTimes* times = nullptr) {
        auto& in = buffers.inputEvents();
        for (int n = 0; n < 16; ++n) {
            if (on)
                in.addNoteOn(n * 4, 0, static_cast<int16>(48 + 2 * n), 0.8f);
            else
                in.addNoteOff(n * 4, 0, static_cast<int16>(48 + 2 * n));
        }
        block(times);
    }

    static constexpr int32 kBlock = 64;
    testhost::TestHostApplication app{"Bench Host"};
    IPtr<VST3Wrap> wrap;
    testhost::ProcessDataBuilder buffers;
};

void notesPerMethod(benchmark::State& state, Config config) {
    startMaster();
    Session session(config);
    BlockTimes times;
    for (auto _ : state) {
        session.notes(true, &times);
        session.notes(false, &times);
    }
    // Time per note: the pair of blocks carries 32 events.
    state.counters["per_note"] =
        benchmark::Counter(32, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    times.report(state);
}

void emptyBlock(benchmark::State& state) {
    startMaster();
    Session session({kMethodMidiPB, 1, false, 2});
    BlockTimes times;
    for (auto _ : state) session.block(&times);
    times.report(state);
}

} // namespace

#define CLIENT_BENCH(name, ...) BENCHMARK_CAPTURE(notesPerMethod, name, Config{__VA_ARGS__})

CLIENT_BENCH(midi_pb_pb_only, kMethodMidiPB, 0, false, 2);
CLIENT_BENCH(midi_pb_note_plus_pb, kMethodMidiPB, 1, false, 2);
CLIENT_BENCH(mts_pb_scale_select, kMethodMts, 1, true, 1);
CLIENT_BENCH(vst_detune, kMethodVstDetune, 0, false, 2);
CLIENT_BENCH(fb01, kMethodFb01, 0, false, 2);
BENCHMARK(emptyBlock);

// The adapter's default factory symbol, as a bundle's entry provides it.
PlugBase* createEffectInstance(audioMasterCallback master) { return makeClient(master); }
