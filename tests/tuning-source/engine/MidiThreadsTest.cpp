// Host MIDI across threads: blocks of notes and sysex processed on the audio
// thread through the adapter, controller, pressure and bend values set by the
// host on its UI thread, the worker applying the MIDI entries the blocks post
// and macro insertions and removals, and another thread arming and clearing
// learns. Everything must end without a report (run under ThreadSanitizer).
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "platform/vst3/Module.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tests/host/lib/HostObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zirade;
using namespace enginetest;

PlugBase* createEffectInstance(audioMasterCallback master) { return new Plug(master); }

namespace {

PlugBase* makeTuningSource(audioMasterCallback master) { return createEffectInstance(master); }

class LearningEditor : public EditorDouble {
public:
    LearningEditor() : EditorDouble(false) {}
    int scaleSelectLearnMode() const override { return mode.load(); }
    std::atomic<int> mode{1};
};

TEST(MidiThreads, AudioUiWorkerAndLearnsRace) {
#if defined(__SANITIZE_THREAD__)
    constexpr int kBlocks = 600;
#else
    constexpr int kBlocks = 2000;
#endif
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("MIDI Threads Host");
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeTuningSource));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    auto* plug = static_cast<Plug*>(wrap->getPlug());
    // Macros following bend, pressure, CC 1, the pair 2/34, a note range and velocity.
    static const char* kState =
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\",\"octsize\":7}},{\"scaleDef\":{\"name\":\"b\",\"octsize\":12}},"
        "{\"scaleDef\":{\"name\":\"c\",\"octsize\":19}}],\"macros\":{\"macros\":["
        "{\"type\":0,\"midiControl\":1},{\"type\":0,\"midiControl\":2},{\"type\":0,\"midiControl\":3,\"midiCC\":1},"
        "{\"type\":0,\"midiControl\":4,\"midiCC\":2},{\"type\":0,\"midiControl\":5,\"midiCC\":18493},"
        "{\"type\":0,\"midiControl\":7},{\"type\":1,\"midiControl\":3,\"midiCC\":5}]}}";
    JsonPtr loaded(plug->loadStateJson(kState, false));
    ASSERT_TRUE(loaded);
    plug->setScaleSelectMidi(false, 3, 7, -1);
    auto editor = std::make_unique<LearningEditor>();
    LearningEditor* ed = editor.get();
    plug->attachEditor(std::move(editor));

    constexpr int32 kBlock = 64;
    ProcessSetup setup{kRealtime, kSample32, kBlock, 48000.0};
    ASSERT_EQ(wrap->setupProcessing(setup), kResultOk);
    wrap->setActive(true);
    wrap->setProcessing(true);
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(10)));

    std::atomic<bool> done{false};
    std::thread ui([&] {
        // The host's UI thread: MIDI-family values, handed to the next block.
        for (int i = 0; !done.load(); ++i) {
            const double x = (i % 128) / 127.0;
            wrap->setParamNormalized(VST3Wrap::kControllerId + static_cast<ParamID>(i % 8), x);
            wrap->setParamNormalized(VST3Wrap::kControllerId + 34, 1.0 - x);
            wrap->setParamNormalized(VST3Wrap::kPitchBendId, x);
            wrap->setParamNormalized(VST3Wrap::kAftertouchId, 1.0 - x);
            if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // The edit log inserting and removing a macro past the learned ones, in the
    // global list and each scale's, so the counts the learner checks keep changing.
    std::thread lists([&] {
        // Bounded, so that the worker keeps up even under the sanitizer.
        for (int i = 0; i < 2 * kBlocks && !done.load(); ++i) {
            const int scale = i % 8 / 2 - 1;
            const int at = scale < 0 ? 7 : 0;
            if (i % 2 == 0) {
                plug->pushEntry(
                    makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, scale, at, kMacroKindBend, 1));
            } else {
                auto remove = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, scale);
                remove->indices = {at};
                plug->pushEntry(std::move(remove));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(400));
        }
    });
    std::thread learner([&] {
        MIDIMap& map = MIDIMap::instance();
        for (int i = 0; !done.load(); ++i) {
            switch (i % 6) {
            case 0: map.setLearnTag(kMacroParam0 + i % 5); break;
            // Global macro 7 and the active scale's first come and go with the list thread.
            case 1: plug->edits().setMacroLearnTarget(i / 6 % 3 ? i / 6 % 8 : 146); break;
            case 2: ed->mode.store(1 + i % 3); map.setLearnTag(i % 12 < 6 ? kScale : kMorphScale); break;
            case 3: plug->edits().setMacroLearnTarget(292 + 6); break;
            case 4: map.setLearnTag(-1); plug->edits().setMacroLearnTarget(-1); break;
            default: map.unlearn(kMacroParam0 + i % 5); break;
            }
            while (plug->takeEditorEntry()) {
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, 48000.0);
    buffers.inputEvents().events.reserve(512);
    buffers.outputEvents().events.reserve(4096);
    static const uint8 kDump[] = {0xF0, 0x7E, 0x7F, 0x08, 0x01, 0x00, 0xF7};
    float peak = 0.f;
    for (int b = 0; b < kBlocks; ++b) {
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        for (int16 ch = 0; ch < 16; ++ch) {
            const int16 key = static_cast<int16>(40 + (b * 7 + ch * 3) % 48);
            if (b % 4 == 0) in.addNoteOn(ch, ch, key, 0.1f + 0.05f * ch);
            if (b % 4 == 2) in.addNoteOff(ch, ch, static_cast<int16>(40 + ((b - 2) * 7 + ch * 3) % 48));
        }
        if (b % 32 == 5) {
            Event dump{};
            dump.type = Event::kDataEvent;
            dump.data.type = DataEvent::kMidiSysEx;
            dump.data.size = sizeof kDump;
            dump.data.bytes = kDump;
            in.addEvent(dump);
        }
        // Automated controllers in the block, as the host maps them.
        auto& changes = buffers.inputChanges();
        changes.add(VST3Wrap::kControllerId + 7, 0, (b % 3) / 127.0);
        changes.add(VST3Wrap::kControllerId + 5, 0, (b % 2) ? 1.0 : 0.0);
        wrap->process(buffers.data(kBlock));
        for (int i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(buffers.output(0, 0)[i]));
        if (b % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    done.store(true);
    ui.join();
    lists.join();
    learner.join();
    MIDIMap::instance().setLearnTag(-1);
    for (int i = 0; i < 5; ++i) MIDIMap::instance().unlearn(kMacroParam0 + i);
    // The worker's backlog: over 20 s with four such programs on two cores.
    // The bound only ends a hang.
    EXPECT_TRUE(plug->waitForEditLog(std::chrono::seconds(90)));
    while (plug->takeEditorEntry()) {
    }
    EXPECT_GT(peak, 0.f) << "the notes reached the synthesizer";
    // Every note-on was followed by its note-off (unless the input ring dropped some).
    if (plug->midi().midiInputDrops() == 0) {
        std::lock_guard<std::mutex> lock(plug->mutex());
        EXPECT_TRUE(plug->midi().heldMidiNotes().empty());
    }

    wrap->setProcessing(false);
    wrap->setActive(false);
    wrap->terminate();
}

} // namespace
