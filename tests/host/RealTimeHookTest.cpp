// The audio thread's real-time rule, checked by counting: this binary
// replaces the allocation functions and the pthread mutex, rwlock and
// condition calls, and counts those made on the test's audio thread while it
// is inside process(). The tuning source runs behind the real adapter; the
// blocks carry notes, automation, bypass, transport, tempo and rate changes
// while another thread writes the engine's MIDI for the host; a second run
// carries host MIDI of every kind while learns are armed and grid notes leave;
// a third has a grid controller on the in-memory MIDI system, its device
// sending while pads, lights, port selections and model swaps go through the
// edit log.
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "platform/vst3/Module.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/RealTimeInterposer.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/grid/GridSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace rthook;
using namespace Steinberg;
using namespace Steinberg::Vst;

// The three tests that run process() drive the same tuning source through VST3Wrap and set
// tCounting just around the wrap->process() call, so the setup, the feeding of events and the
// checks stay out of the count. They first queue a state or a model and wait for the edit log,
// then start a second thread that competes with the blocks. After a block, takeCounts() hands over
// its tallies, which are added per counter, and the first block with a tally above zero is kept as
// text for the failure message. The second thread is joined before the totals are judged. The
// first test checks the counters themselves, since a total of zero means nothing if the hooks do
// not count.
PlugBase* createEffectInstance(audioMasterCallback master) { return new zirade::Plug(master); }

namespace {

// Passed to VST3Wrap as its factory. The static_cast of getPlug() to zirade::Plug in the tests
// holds because this function returns that type.
PlugBase* makeTuningSource(audioMasterCallback master) { return createEffectInstance(master); }

TEST(RealTimeHook, CountsWhatItInterposes) {
    // Through volatile pointers: the compiler sees the interposed bodies in
    // this file and may otherwise fold a pair away.
    void* (*volatile allocate)(size_t) = std::malloc;
    void (*volatile release)(void*) = std::free;
    // The window closes before the first EXPECT, because anything the checks allocate would be
    // added to the expected numbers.
    tCounting = true;
    void* p = allocate(16);
    release(p);
    // The language lets a compiler drop a matching new and delete. Storing the pointer in a
    // volatile variable keeps both calls in place.
    int* volatile q = new int(3);
    delete q;
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    tCounting = false;
    const Counts c = takeCounts();
    // malloc and new give 2 allocations, free and delete give 2 releases. The lock gives 1, so the
    // unlock must not add to kMutex.
    EXPECT_EQ(c.values[kAlloc], 2);
    EXPECT_EQ(c.values[kFree], 2);
    EXPECT_EQ(c.values[kMutex], 1);
}

TEST(RealTimeHook, ProcessNeverAllocatesLocksOrWaits) {
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Hook Host");
    // owned() takes over the reference the new object starts with instead of adding one, so the
    // wrapper goes away with this pointer.
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    // Three scales, so that the positions 0, 1 and 2 sent below for kScale and kMorphScale each
    // have an entry to select.
    static const char* kState = "{\"scaleList\":["
        "{\"scaleDef\":{\"name\":\"a\",\"octsize\":7},\"macroList\":{\"macros\":[{\"type\":0}]}},"
        "{\"scaleDef\":{\"name\":\"b\",\"octsize\":12}},{\"scaleDef\":{\"name\":\"c\",\"octsize\":19}}]}";
    JsonPtr loaded(plug->loadStateJson(kState, false));
    ASSERT_TRUE(loaded);

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    // process() fills this list. If it had to grow there, the test host's own allocation would be
    // counted against the plug-in.
    buffers.outputEvents().events.reserve(4096);
    // The loaded state passes through the edit log, so the blocks start after it is applied and
    // the worker is idle.
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));

    std::atomic<bool> stop{false};
    std::thread engineOutput([&] {
        // The engine's writer: MIDI for the host while blocks run.
        for (int i = 0; !stop.load(); ++i) {
            // i % 128 keeps the key within a MIDI data byte. At one push every 300 microseconds or
            // more, a few can land within the 1333 microseconds that 64 frames last at 48 kHz.
            plug->hostOutputRing().push(InternalMidiEvent{0x90, static_cast<uint8_t>(i % 128), 100});
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    ProcessContext& ctx = buffers.context();
    // Throws away whatever was tallied before, so block 0 is charged with its own calls alone.
    takeCounts();
    long totals[kCounters] = {};
    std::string firstBad;
    float peak = 0.f;
    size_t hostEvents = 0;
    for (int b = 0; b < 400; ++b) {
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        if (b == 0) in.events.reserve(256);
        // All 128 keys go down in blocks 1, 51, 101 and so on, and come up in blocks 30, 80, 130,
        // so each chord is held for 29 blocks while the changes below run. Offsets wrap at the
        // block size: keys 3 and 67 both start at frame 3.
        if (b % 50 == 1)
            for (int n = 0; n < 128; ++n) in.addNoteOn(n % kBlock, 0, static_cast<int16>(n), 0.8f);
        if (b % 50 == 30)
            for (int n = 0; n < 128; ++n) in.addNoteOff(n % kBlock, 0, static_cast<int16>(n));
        auto& changes = buffers.inputChanges();
        // Runs 0, 1/16, 2/16 up to exactly 1 over 17 blocks, so both ends of the parameter range
        // are reached.
        const double sweep = (b % 17) / 16.0;
        for (int m = 0; m < 10; ++m) changes.add(static_cast<ParamID>(zirade::kMacroParam0 + m), 0, sweep);
        // The two selections step at different paces, 25 and 30 blocks, so they also differ: in
        // block 27 kScale is 1/127 while kMorphScale is still 0.
        changes.add(zirade::kScale, 0, (b / 25 % 3) / 127.0);
        changes.add(zirade::kMorphScale, 0, (b / 30 % 3) / 127.0);
        // Takes 0.25, 0.5, 0.75 and 1 for 40 blocks each and leaves out 0. The volume below
        // likewise stays between 0.3 and 0.5, so the peak check has something to hear.
        changes.add(zirade::kSynthMode, 0, 0.25 + 0.25 * (b / 40 % 4));
        changes.add(zirade::kSynthRelease, 0, sweep);
        changes.add(zirade::kSynthVolume, 0, 0.3 + 0.2 * sweep);
        changes.add(zirade::kSynthVelSense, 0, sweep);
        changes.add(zirade::kBypass, 0, (b / 60) % 2 ? 1.0 : 0.0);
        changes.add(zirade::kSendDump, 0, (b / 10) % 2 ? 1.0 : 0.0);
        // The rate changes at block 200 through the process context alone, with no new
        // setupProcessing() call and no pause, so the synthesizer has to follow it inside
        // process().
        ctx.sampleRate = b < 200 ? 48000.0 : 44100.0;
        ctx.tempo = 100.0 + b % 60;
        ctx.timeSigNumerator = 7;
        ctx.timeSigDenominator = 8;
        ctx.projectTimeSamples = b * kBlock;
        ctx.projectTimeMusic = b * 0.05;
        ctx.cycleStartMusic = 0;
        ctx.cycleEndMusic = 16;
        // The transport plays for 60 blocks and stands still for 20, five times in the run, while
        // the position fields keep advancing and stay marked valid.
        ctx.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid |
                    ProcessContext::kCycleValid | (b % 80 < 60 ? ProcessContext::kPlaying | ProcessContext::kCycleActive : 0);
        ProcessData& data = buffers.data(kBlock);
        // Between these two switches there must be nothing but the call under test. The block's
        // data is prepared above, and the strings and peaks are worked out below.
        tCounting = true;
        wrap->process(data);
        tCounting = false;
        const Counts c = takeCounts();
        for (int i = 0; i < kCounters; ++i) totals[i] += c.values[i];
        for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(buffers.output(0, 0)[i]));
        hostEvents += buffers.outputEvents().events.size();
        if (!c.zero() && firstBad.empty()) firstBad = "block " + std::to_string(b) + ": " + c.text();
        // Without a pause now and then, 400 blocks could be over before the writer thread and the
        // worker get a turn, and the run would meet little competition.
        if (b % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The thread uses plug, so it must end before the teardown. No ASSERT may stand between its
    // start and this join: returning early would destroy a joinable std::thread, which ends the
    // process.
    stop.store(true);
    engineOutput.join();
    Counts all{};
    std::copy(std::begin(totals), std::end(totals), all.values);
    EXPECT_TRUE(all.zero()) << all.text() << " first: " << firstBad;
    // This and the next two checks guard against an empty success: a plug-in that did nothing in
    // process() would also count zero.
    EXPECT_GT(peak, 0.01f) << "the synthesizer played";
    EXPECT_GT(hostEvents, 0u) << "the engine's MIDI reached the host";
    EXPECT_EQ(plug->synth().sampleRate(), 44100.0) << "the rate change reached the synthesizer";

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

// An open editor that takes scale-select learns (mode 1).
class LearningEditor : public zirade::EngineEditor {
public:
    bool isClosed() const override { return false; }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return -2; }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}
    int scaleSelectLearnMode() const override { return 1; }
};

// Here the pressure comes from host MIDI instead of parameters. The second thread keeps arming
// learns and sending grid notes, so a block may find a learn armed, a note waiting or the
// plug-in's mutex held by someone else.
TEST(RealTimeHook, HostMidiNeverAllocatesLocksOrWaits) {
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Hook Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    // Global macros follow bend, pressure, CC 1, the pair 2/34, notes 61-72,
    // velocity, step velocity and (a Switch) CC 5 steps.
    static const char* kState =
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\",\"octsize\":7}},{\"scaleDef\":{\"name\":\"b\","
        "\"octsize\":12}},{\"scaleDef\":{\"name\":\"c\",\"octsize\":19}}],\"macros\":{\"macros\":["
        "{\"type\":0,\"midiControl\":1},{\"type\":0,\"midiControl\":2},{\"type\":0,\"midiControl\":3,\"midiCC\":1},"
        "{\"type\":0,\"midiControl\":4,\"midiCC\":2},{\"type\":0,\"midiControl\":5,\"midiCC\":18493},"
        "{\"type\":0,\"midiControl\":7},{\"type\":0,\"midiControl\":8,\"midiCC\":1},"
        "{\"type\":1,\"midiControl\":3,\"midiCC\":6,\"stepCC\":84214017}]}}";
    // In the state above, the note range is packed into one number: 18493 is 72 * 256 + 61, for
    // notes 61 to 72.
    JsonPtr loaded(plug->loadStateJson(kState, false));
    ASSERT_TRUE(loaded);
    plug->setScaleSelectMidi(false, 3, 7, -1);
    plug->setScaleSelectMidi(true, 6, 0, -1);
    // Attached before the first block, so the learn mode it reports applies for the whole run. The
    // plug-in takes ownership of it.
    plug->attachEditor(std::make_unique<LearningEditor>());

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    buffers.inputEvents().events.reserve(512);
    buffers.outputEvents().events.reserve(4096);
    // Room for every parameter with 64 points, one for each frame of a block, so that writing
    // output changes inside process() does not make the host's lists grow.
    buffers.outputChanges().reserve(zirade::kNumParams, 64);
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));

    std::atomic<bool> stop{false};
    std::thread others([&] {
        // Learns armed and cleared, grid notes sent to the host, the editor's
        // queue emptied, and MIDI values set from the UI thread.
        MIDIMap& map = MIDIMap::instance();
        for (int i = 0; !stop.load(); ++i) {
            // Moves between the three macro parameters 10, 11 and 12, the same three that are
            // unlearned at the end. Change both places together.
            if (i % 5 == 0) map.setLearnTag(zirade::kMacroParam0 + 10 + i % 3);
            if (i % 5 == 2) map.setLearnTag(i % 2 ? zirade::kScale : zirade::kMorphScale);
            if (i % 7 == 3) plug->edits().setMacroLearnTarget(i % 8);
            {
                // Held for the send alone, not through the sleep. A lock taken by process() would
                // be counted even when nobody else held the mutex, so the test does not depend on
                // the two threads colliding.
                std::lock_guard<std::mutex> lock(plug->mutex());
                plug->sendMidiOut({static_cast<uint8_t>(i % 2 ? 0x90 : 0x80), static_cast<uint8_t>(36 + i % 12), 90});
            }
            // There is no real editor to take these entries, so the loop empties the queue on
            // every round.
            while (plug->takeEditorEntry()) {
            }
            wrap->setParamNormalized(VST3Wrap::kControllerId + static_cast<ParamID>(i % 128), (i % 128) / 127.0);
            wrap->setParamNormalized(VST3Wrap::kPitchBendId, (i % 64) / 63.0);
            std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
    });

    // A data event carries a pointer, not the bytes, so the array is static and outlasts every
    // block that refers to it.
    static const uint8 kDump[] = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00, 0xF7};
    takeCounts();
    long totals[kCounters] = {};
    std::string firstBad;
    size_t hostEvents = 0;
    for (int b = 0; b < 400; ++b) {
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        for (int16 ch = 0; ch < 16; ++ch) {
            // The matching note-off works its key out again from b - 2. Channel 1 in block 4 gives
            // 36 + (20 + 7) % 60 = 63, and block 6 gives 63 again. Changing one formula without
            // the other would leave notes hanging.
            const int16 key = static_cast<int16>(36 + (b * 5 + ch * 7) % 60);
            // The velocity rises with the channel, from 0.05 on channel 0 to 0.95 on channel 15,
            // which moves the velocity macros over most of their range.
            if (b % 4 == 0) in.addNoteOn(ch, ch, key, 0.05f + 0.06f * ch);
            if (b % 4 == 2) in.addNoteOff(ch, ch, static_cast<int16>(36 + ((b - 2) * 5 + ch * 7) % 60));
        }
        if (b % 20 == 7) {
            Event dump{};
            dump.type = Event::kDataEvent;
            dump.data.type = DataEvent::kMidiSysEx;
            dump.data.size = sizeof kDump;
            dump.data.bytes = kDump;
            in.addEvent(dump);
        }
        auto& changes = buffers.inputChanges();
        // Goes from 0 to 1 over 32 blocks. Controller 7 is the exception in the flood: it gets 0,
        // 1/127 or 2/127, matching the three scales. Every third block moves all 128 controllers,
        // the others just 0, 16, 32 up to 112.
        const double x = (b % 32) / 31.0;
        // A controller flood, the pair 2/34, pressure, bend and program changes.
        for (int n = 0; n < 128; n += (b % 3 == 0 ? 1 : 16))
            changes.add(VST3Wrap::kControllerId + static_cast<ParamID>(n), 0, n == 7 ? (b % 3) / 127.0 : x);
        // The two halves of the pair move against each other: one falls while the other rises.
        changes.add(VST3Wrap::kControllerId + 2, 0, 1.0 - x);
        changes.add(VST3Wrap::kControllerId + 34, 0, x);
        changes.add(VST3Wrap::kAftertouchId, 0, x);
        changes.add(VST3Wrap::kPitchBendId, 0, 1.0 - x);
        changes.add(VST3Wrap::kProgramChangeId, 0, (b / 10 % 3) / 128.0);
        ProcessData& data = buffers.data(kBlock);
        tCounting = true;
        wrap->process(data);
        tCounting = false;
        const Counts c = takeCounts();
        for (int i = 0; i < kCounters; ++i) totals[i] += c.values[i];
        hostEvents += buffers.outputEvents().events.size();
        if (!c.zero() && firstBad.empty()) firstBad = "block " + std::to_string(b) + ": " + c.text();
        // About the pace of a real device (64 frames at 48 kHz), so the
        // worker keeps up with the flood.
        std::this_thread::sleep_for(std::chrono::microseconds(1300));
    }
    stop.store(true);
    others.join();
    Counts all{};
    std::copy(std::begin(totals), std::end(totals), all.values);
    EXPECT_TRUE(all.zero()) << all.text() << " first: " << firstBad;
    EXPECT_GT(hostEvents, 0u) << "grid notes reached the host";
    // MIDIMap is one object for the whole process, so a learn left armed, or a binding made by the
    // flood, would reach the tests that run after this one.
    MIDIMap::instance().setLearnTag(-1);
    for (int i = 10; i < 13; ++i) MIDIMap::instance().unlearn(zirade::kMacroParam0 + i);
    EXPECT_TRUE(plug->waitForEditLog(std::chrono::seconds(10)));
    // A full input queue would drop messages without allocating or locking, and the zero count
    // would then cover less traffic than was sent.
    EXPECT_EQ(plug->midi().midiInputDrops(), 0u);

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

// The grid's work runs beside the blocks here: its entries go through the edit log and its sender
// writes to the in-memory device. The audio thread has to stay clear of all of it while ports are
// opened, closed and renumbered.
TEST(RealTimeHook, GridControllerTrafficNeverAllocatesLocksOrWaits) {
    // Outlives the plug-in: the grid's sender closes its ports on it.
    sorvane::test::FakeMidiSystem midi;
    const std::string kPad = "Launchpad X:Launchpad X LPX MIDI In 28:1";
    midi.setPorts(true, {kPad});
    // The pad is second among the outputs and first among the inputs, so its position in one list
    // cannot stand in for its position in the other.
    midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0", kPad});
    auto& prefs = QuexGlobalPreferences::instance();
    // Stored with other ALSA numbers, as after a restart.
    prefs.setString("Grid Controller In", "Launchpad X:Launchpad X LPX MIDI In 24:1");
    prefs.setString("Grid Controller Out", "Launchpad X:Launchpad X LPX MIDI In 24:1");
    prefs.setString("Grid Controller MIDI Out", "HOST");

    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Hook Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<zirade::Plug*>(wrap->getPlug());
    zirade::GridHost::MidiSystem system;
    system.makeIn = [&] { return midi.makeInPort(); };
    system.makeOut = [&] { return midi.makeOutPort(); };
    // The clears' waits pass at once: a swap a few times a second would
    // otherwise queue seconds of them.
    system.wait = [](int) {};
    // Must come before the model entry below, since taking over the device opens ports through
    // these functions.
    plug->gridHost().setMidiSystem(system);
    using Setup = zirade::ControllerSetupEDLEntry;
    // Just queued here. The model exists once the edit log has run, which is why launchpad() is
    // looked at after the wait.
    plug->pushFollowUpEntry(std::make_unique<Setup>(Setup::kModel, -1, "Launchpad X"));

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    buffers.inputEvents().events.reserve(256);
    buffers.outputEvents().events.reserve(4096);
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    ASSERT_NE(plug->launchpad(), nullptr);
    // Grid output leaves through a separate sender, so it is flushed before asking what the device
    // received.
    ASSERT_TRUE(plug->launchpad()->flushGridOutput());
    ASSERT_FALSE(midi.received(kPad).empty()) << "the model took the device over";

    midi.startDevice(kPad, {{0x90, 0x0B, 100}, {0x80, 0x0B, 0}, {0xB0, 0x5B, 127}, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7}});
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread entries([&] {
        // Pads pressed and released, lights, the grid moved, its output
        // chosen elsewhere and back, the model swapped, the device list
        // renumbered.
        for (int i = 0; !stop.load(); ++i) {
            // i / 2 gives a press and its release the same pad. Rounds 0 and 1 use 11, rounds 14
            // and 15 use 18, round 16 starts the next row at 21, and round 127 ends at 88 before
            // it starts over.
            const auto pad = static_cast<uint8_t>(11 + (i / 2) % 8 + 10 * ((i / 16) % 8));
            auto press = zirade::makeControllerEDLEntry(i % 2 ? 2 : 1);
            press->bytes = {static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), pad, 100};
            plug->pushFollowUpEntry(std::move(press));
            auto light = zirade::makeControllerEDLEntry(i % 3 ? 3 : 4);
            light->bytes = {0x90, static_cast<uint8_t>(48 + i % 24), 100};
            plug->pushFollowUpEntry(std::move(light));
            // Alternates between the two kinds: 7 in rounds 5 and 25, 8 in rounds 15 and 35.
            if (i % 10 == 5) plug->pushFollowUpEntry(zirade::makeControllerEDLEntry(i % 20 < 10 ? 7 : 8));
            if (i % 20 == 10) {
                // Read again each time, because renumber() below changes the port list while the
                // loop runs.
                const auto outs = midi.portNames(false);
                // Rounds 30 and 70 choose the pad, rounds 10 and 50 the port that is not the pad,
                // whichever end of the list it is on.
                const std::string& name = (i / 20) % 2 ? kPad : outs.front() == kPad ? outs.back() : outs.front();
                const auto at = std::find(outs.begin(), outs.end(), name) - outs.begin();
                plug->pushFollowUpEntry(std::make_unique<Setup>(Setup::kGridOut, static_cast<int32_t>(at), name));
            }
            // The first swap, in round 25, goes to the Pro Mk3, since Launchpad X is already
            // loaded. Round 75 goes back, so every entry is a real change of model.
            if (i % 50 == 25) plug->pushFollowUpEntry(std::make_unique<Setup>(Setup::kModel, -1, (i / 50) % 2 ? "Launchpad X" : "Launchpad Pro Mk3"));
            if (i % 60 == 30) midi.renumber();
            ++rounds;
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    });

    takeCounts();
    long totals[kCounters] = {};
    std::string firstBad;
    for (int b = 0; b < 400; ++b) {
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        if (b % 4 == 0) in.addNoteOn(0, 0, static_cast<int16>(48 + b % 24), 0.7f);
        if (b % 4 == 2) in.addNoteOff(0, 0, static_cast<int16>(48 + (b - 2) % 24));
        // Bypass is on in blocks 100 to 199 and 300 to 399, so the grid traffic meets both ways
        // through process().
        buffers.inputChanges().add(zirade::kBypass, 0, (b / 100) % 2 ? 1.0 : 0.0);
        ProcessData& data = buffers.data(kBlock);
        tCounting = true;
        wrap->process(data);
        tCounting = false;
        const Counts c = takeCounts();
        for (int i = 0; i < kCounters; ++i) totals[i] += c.values[i];
        if (!c.zero() && firstBad.empty()) firstBad = "block " + std::to_string(b) + ": " + c.text();
        std::this_thread::sleep_for(std::chrono::microseconds(1300));
    }
    stop.store(true);
    entries.join();
    midi.stopDevice();
    Counts all{};
    std::copy(std::begin(totals), std::end(totals), all.values);
    EXPECT_TRUE(all.zero()) << all.text() << " first: " << firstBad;
    // 400 blocks with 1.3 ms of sleep last at least 520 ms, room for some 700 rounds at 700
    // microseconds each. Fewer than 200 would mean the blocks ran mostly undisturbed.
    EXPECT_GT(rounds.load(), 200);

    // The order matters: the log has to finish first, as its entries make grid output, then the
    // sender is flushed, and then the received messages are counted.
    EXPECT_TRUE(plug->waitForEditLog(std::chrono::seconds(10)));
    ASSERT_NE(plug->launchpad(), nullptr);
    // The sender paces the device; a machine busy with other work gets the time it needs.
    EXPECT_TRUE(plug->launchpad()->flushGridOutput(60000));
    // Each swap and each return to the device takes it over again.
    EXPECT_GT(midi.received(kPad).size(), 200u) << "the device followed the traffic";
    plug->pushFollowUpEntry(std::make_unique<Setup>(Setup::kModel, -1, "NONE"));
    EXPECT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    // Removing the model leaves its sender to finish on its own. Waiting for it means that the
    // last messages and the closing of the ports are included in the violations checked next.
    EXPECT_TRUE(zirade::GridSender::waitForLast(60000));
    EXPECT_EQ(midi.violations(), 0) << (midi.violationTexts().empty() ? "" : midi.violationTexts().front());
    // The preferences are shared by the whole process, so the device names are taken out again for
    // the tests that follow.
    for (const char* k : {"Grid Controller In", "Grid Controller Out"}) prefs.setString(k, "NONE");

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

} // namespace
