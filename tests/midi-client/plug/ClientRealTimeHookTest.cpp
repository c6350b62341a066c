// The client behind the real adapter keeps the audio thread's rule: after the
// first block, process() never allocates, frees, locks or waits (a try-lock
// is allowed). The run goes through every method and sysex mode with notes,
// wheel bends, glides, MPE, automatic dumps, bypass, panics, tuning changes,
// a lost master, controllers set from another thread, and a hardware port
// with a long name, chosen from the UI thread while blocks run, that fails
// while a dump is sent to it. Opening, closing and listing ports belong to the
// idle timer, never to process().
#ifndef SORVANE_NO_INTERPOSER
#include "tests/host/lib/RealTimeInterposer.h"
#else
// Sanitizer builds interpose the same functions: the run is made without counting.
#include <dlfcn.h>
#include <string>
namespace rthook {
enum { kCounters = 1 };
inline thread_local bool tCounting = false;
struct Counts {
    long values[kCounters] = {};
    std::string text() const { return {}; }
    bool clean() const { return true; }
};
inline Counts takeCounts() { return {}; }
} // namespace rthook
#endif

#include "Libraries/Adapter/VST3Wrap.h"
#include "Libraries/Utils/Alerts.h"
#include "midi-client/engine/TickCount.h"
#include "midi-client/plug/Plug.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace midiclient;

namespace {

// One hardware port that fails on its fifth message, as a vanished device
// does: the error arrives on the audio thread, inside the send. Its name is
// too long for a string's inline storage.
const std::string kPortName = "hook port of a device whose system name runs well past any short-string buffer";
const std::string kPortError = "port vanished";
std::atomic<int> gPortSends{0};
// Listing, opening or closing the port inside process().
std::atomic<int> gPortCallsInProcess{0};

class FailingPort : public MidiOutPort {
public:
    void setErrorHandler(ErrorHandler h) override { handler = std::move(h); }
    unsigned portCount() override {
        noteCall();
        return 1;
    }
    std::string portName(unsigned) override {
        noteCall();
        return kPortName;
    }
    void openPort(unsigned, const std::string&) override {
        noteCall();
        open = true;
    }
    void closePort() override {
        noteCall();
        open = false;
    }
    bool isPortOpen() override { return open; }
    void sendMessage(const uint8_t*, size_t) override {
        if (gPortSends.fetch_add(1) == 4) handler(kPortError, true);
    }

private:
    static void noteCall() {
        if (rthook::tCounting) gPortCallsInProcess.fetch_add(1);
    }
    ErrorHandler handler;
    std::atomic<bool> open{false};
};

// Every reading a second later: a check made once a second runs in every block.
std::atomic<uint32_t> gTicks{0};
uint32_t steppingTicks() { return gTicks += 1000; }

} // namespace

// The adapter's factory, as the bundle's entry provides it, with the failing port.
PlugBase* createEffectInstance(audioMasterCallback master) {
    return new midiclient::Plug(master, nullptr, [] { return std::make_unique<FailingPort>(); });
}

namespace {

// The tuning library as a master in this process sees it.
struct Master {
    void* lib = dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW);
    template <class F>
    F fn(const char* name) const { return reinterpret_cast<F>(dlsym(lib, name)); }
    void registerMaster() { fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr); }
    void deregister() { fn<void (*)()>("Sorvane_DeregisterMaster")(); }
    void publish(double stepsPerOctave, const char* name) {
        double table[128];
        for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / stepsPerOctave);
        fn<void (*)(const char*)>("Sorvane_SetScaleName")(name);
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
    }
};

struct Phase {
    int method;
    int voiceMode;
    int sysexMode;
    bool usePitchBend;
};

TEST(ClientRealTimeHook, ProcessNeverAllocatesLocksOrWaits) {
    Master master;
    ASSERT_TRUE(master.lib) << dlerror();
    master.registerMaster();
    master.publish(19.0, "19-EDO");

    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Hook Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(createEffectInstance));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<Plug*>(wrap->getPlug());
    setTickCountSource(steppingTicks);
    // The ports are listed before the first block; one is chosen during the run.
    plug->idle();
    const size_t alertsBefore = Alerts::instance().pending().size();

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    buffers.outputEvents().events.reserve(8192);
    buffers.inputEvents().events.reserve(256);

    std::atomic<bool> stop{false};
    std::thread controllers([&] {
        // Controllers from the UI thread: handed over at the next block.
        for (int i = 0; !stop.load(); ++i) {
            wrap->setParamNormalized(VST3Wrap::kControllerId + 1, (i % 128) / 127.0);
            std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
    });

    const Phase phases[] = {
        {kMethodMidiPB, kVoicePoly, 0, false}, {kMethodMidiPB, kVoiceMono, 0, false},
        {kMethodMidiPB, kVoiceMpe, 0, false},  {kMethodMts, kVoicePoly, 0, false},
        {kMethodMts, kVoicePoly, 1, false},    {kMethodMts, kVoicePoly, 2, false},
        {kMethodMts, kVoicePoly, 3, false},    {kMethodMts, kVoicePoly, 4, false},
        {kMethodMts, kVoicePoly, 1, true},     {kMethodVstDetune, kVoicePoly, 0, false},
        {kMethodFb01, kVoicePoly, 0, false},   {kMethodWaldorf, kVoicePoly, 0, false},
    };
    auto plain = [&](int32 index, double value) { return wrap->plainParamToNormalized(index, value); };

    rthook::takeCounts();
    long totals[rthook::kCounters] = {};
    std::string firstBad;
    size_t hostEvents = 0;
    constexpr int kPhaseBlocks = 40;
    const int blocks = static_cast<int>(std::size(phases)) * kPhaseBlocks;
    for (int b = 0; b < blocks; ++b) {
        const Phase& p = phases[b / kPhaseBlocks];
        const int at = b % kPhaseBlocks;
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        auto& changes = buffers.inputChanges();
        if (at == 0) {
            changes.add(kRetuningMethod, 0, plain(kRetuningMethod, p.method));
            changes.add(kVoiceMode, 0, plain(kVoiceMode, p.voiceMode));
            changes.add(kSysexMode, 0, plain(kSysexMode, p.sysexMode));
            changes.add(kSysexPB, 0, plain(kSysexPB, p.usePitchBend ? 1 : 0));
            changes.add(kRetuneType, 0, plain(kRetuneType, b / kPhaseBlocks % 2));
            changes.add(kGlideTriggerMode, 0, plain(kGlideTriggerMode, 2));
            changes.add(kGlideTime, 0, plain(kGlideTime, 0.02));
            changes.add(kPBUpRange, 0, plain(kPBUpRange, 2));
            changes.add(kPBDownRange, 0, plain(kPBDownRange, 2));
        }
        if (at == 1)
            for (int n = 0; n < 16; ++n) in.addNoteOn(n * 3, 0, static_cast<int16>(40 + 3 * n), 0.8f);
        if (at >= 3 && at < 12) changes.add(VST3Wrap::kPitchBendId, at, (at % 5) / 4.0);
        if (at == 8) master.publish(12.0 + b % 7, b % 2 ? "changed A" : "changed B");
        if (at == 14)
            for (int n = 0; n < 16; ++n) in.addNoteOn(n * 3, 0, static_cast<int16>(42 + 3 * n), 0.7f);
        if (at == 20)
            for (int n = 0; n < 16; ++n) {
                in.addNoteOff(n * 3, 0, static_cast<int16>(40 + 3 * n));
                in.addNoteOff(n * 3 + 1, 0, static_cast<int16>(42 + 3 * n));
            }
        if (at == 24) changes.add(kBypass, 0, 1.0);
        if (at == 26) master.publish(31.0, "31-EDO");
        if (at == 28) changes.add(kBypass, 0, 0.0);
        if (at == 30) plug->requestPanic(b / kPhaseBlocks % 3);
        if (at == 32) changes.add(kSendDump, 0, 1.0);
        if (at == 33) changes.add(kSendDump, 0, 0.0);
        if (at == 34 && b / kPhaseBlocks == 6) master.deregister();
        if (at == 36 && b / kPhaseBlocks == 6) {
            master.registerMaster();
            master.publish(19.0, "19-EDO");
        }
        if (at == 35)
            for (int n = 0; n < 4; ++n) in.addNoteOn(n, 1, static_cast<int16>(60 + n), 0.5f);
        if (at == 38)
            for (int n = 0; n < 4; ++n) in.addNoteOff(n, 1, static_cast<int16>(60 + n));

        // The editor chooses the port; the idle round (here, or the timer's) opens it.
        if (b == 1) plug->engine().midiOutput().requestPort(kPortName);
        if (b == 12) plug->idle();
        if (b == 13) {
            EXPECT_GE(plug->engine().midiOutput().openPortIndex(), 0);
        }

        ProcessData& data = buffers.data(kBlock);
        rthook::tCounting = b > 0;
        wrap->process(data);
        rthook::tCounting = false;
        const rthook::Counts c = rthook::takeCounts();
        for (int i = 0; i < rthook::kCounters; ++i) totals[i] += c.values[i];
        hostEvents += buffers.outputEvents().events.size();
        if (!c.clean() && firstBad.empty()) firstBad = "block " + std::to_string(b) + ": " + c.text();
        for (int i = 0; i < kBlock; ++i) ASSERT_EQ(buffers.output(0, 0)[i], 0.f);
        if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    controllers.join();
    rthook::Counts all{};
    std::copy(std::begin(totals), std::end(totals), all.values);
    EXPECT_TRUE(all.clean()) << all.text() << " first: " << firstBad;
    EXPECT_EQ(gPortCallsInProcess.load(), 0) << "ports listed, opened or closed inside process()";
    EXPECT_GT(hostEvents, 1000u) << "the client sent its MIDI to the host";
    EXPECT_GE(gPortSends.load(), 5) << "the port met its error during the run";
    // The idle timer closes the port, then shows the error later in the same round.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto alerts = Alerts::instance().pending();
    while ((plug->engine().midiOutput().openPortIndex() >= 0 || alerts.size() <= alertsBefore) &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        alerts = Alerts::instance().pending();
    }
    EXPECT_EQ(plug->engine().midiOutput().openPortIndex(), -1);
    ASSERT_GT(alerts.size(), alertsBefore);
    EXPECT_EQ(alerts.back().second, kPortError);

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
    setTickCountSource(nullptr);
    master.deregister();
}

} // namespace
