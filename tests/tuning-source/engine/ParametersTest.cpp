// Parameters of the tuning source: the scale parameters and the selection,
// name and description entries, the reset, the edit brackets and the
// audio-thread path of a parameter change.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Plugin/AudioThread.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zirade;
using namespace enginetest;

namespace {

// Parameter changes and hand-made edit entries are fed to a plug, and the result is read back from
// its scale indices, its editor queue and the library view. A change takes effect when the edit
// log's worker applies it, so the tests wait for the log before they read; changes made under the
// audio-thread mark can need a further idle tick and are polled for. Each test builds its own
// plugs and loads a state with numbered scales "s0", "s1" and so on where it needs a list. Within
// a test the cases often share one plug, and then each row starts from what the row before it
// left.
class ParametersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.ok());
        // The constructor loads a bank it finds in this folder, so a leftover from another test
        // would change the starting state.
        std::filesystem::remove_all(productFolder());
    }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }
    // A fatal assertion returns from this helper alone. On a timeout the test is marked as failed,
    // but its body runs on with entries possibly still waiting.
    static void settle(Plug& plug) { ASSERT_TRUE(plug.waitForEditLog(5s)); }
    // A reset that met another one runs at a later idle tick: waits for it.
    template <class Pred>
    static bool eventually(Plug& plug, Pred pred) {
        // Up to 400 rounds with 5 ms of sleep, about two seconds on top of the waits. Each round
        // empties the log first, so the predicate looks at applied entries; a log that does not
        // drain ends the polling early.
        for (int i = 0; i < 400; ++i) {
            if (!plug.waitForEditLog(5s)) return false;
            if (pred()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Takes entries until the queue answers null. Tests also call it for its side effect alone, to
    // drop what was posted before the step they check.
    static std::vector<EDLEntryPtr> editorEntries(Plug& plug) {
        std::vector<EDLEntryPtr> out;
        while (EDLEntryPtr e = plug.takeEditorEntry()) out.push_back(std::move(e));
        return out;
    }
    // As a fixture member it is built before the plugs of a test body and outlives them, so it can
    // be read after a plug is gone.
    LibraryView view;
};

// Records which pushes came from the audio thread.
class AudioAwarePlug : public RecordingPlug {
public:
    // The entry is still forwarded, so counting leaves the plug's behaviour as it was.
    bool pushEntry(EDLEntryPtr entry) override {
        if (sorvane::onAudioThread()) ++pushedOnAudioThread;
        return RecordingPlug::pushEntry(std::move(entry));
    }
    std::atomic<int> pushedOnAudioThread{0};
};

// With three scales the highest index is 2, so a plain value of 127 is clamped to 2, while 1 and 0
// select those very indices. The parameter that was not touched keeps its index 0.
TEST_F(ParametersTest, ScaleParametersSelectClampedScalesFromAnyThread) {
    struct Case { bool audioThread; int parameter; float plain; int active; int morph; };
    const Case cases[] = {
        {false, kScale, 127.f, 2, 0}, {true, kScale, 1.f, 1, 0}, {true, kMorphScale, 127.f, 0, 2},
        {false, kMorphScale, 1.f, 0, 1}, {false, kScale, 0.f, 0, 0},
    };
    for (const Case& c : cases) {
        AudioAwarePlug plug;
        ASSERT_TRUE(loadText(plug, stateWithScales(3)));
        settle(plug);
        ASSERT_EQ(plug.getActiveScaleIndex(), 0);
        // setParameter takes normalized values, so the plain scale number is converted first.
        const float value = plug.valueToNormalized(c.parameter, c.plain);
        if (c.audioThread) {
            // The mark lasts until the end of this block. It must be gone before the polling
            // below, which waits and sleeps as an ordinary thread.
            sorvane::AudioThreadScope audio;
            plug.setParameter(c.parameter, value);
            // Stored at once; the rest waits for the worker.
            EXPECT_EQ(plug.getParameter(c.parameter), value);
        } else {
            plug.setParameter(c.parameter, value);
        }
        EXPECT_TRUE(eventually(plug, [&] {
            // The published name is that of the active scale, so it is compared for kScale alone;
            // a morph selection leaves it unchanged.
            return plug.getActiveScaleIndex() == c.active && plug.getMorphScaleIndex() == c.morph &&
                   (c.parameter != kScale || view.name() == "s" + std::to_string(c.active));
        }));
        // Holds for the audio-thread rows too: the parameter is stored there, and the entry that
        // follows from it is pushed from another thread.
        EXPECT_EQ(plug.pushedOnAudioThread.load(), 0);
        // Repeats the polled conditions one by one, so that a failure shows which index was wrong
        // and for which plain value.
        EXPECT_EQ(plug.getActiveScaleIndex(), c.active) << c.plain;
        EXPECT_EQ(plug.getMorphScaleIndex(), c.morph) << c.plain;
        if (c.parameter == kScale) {
            EXPECT_EQ(view.name(), "s" + std::to_string(c.active));
        }
    }
}

TEST_F(ParametersTest, ActiveSelectionReachesTheEditorAfterItsNotice) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    settle(plug);
    plug.attachEditor(std::make_unique<EditorDouble>(false));
    // Drops what loading and attaching posted, so the first row counts its own entries.
    editorEntries(plug);

    struct Case { int scale; uint8_t force; int kindsToEditor; bool republished; };
    // The rows build on each other. Selecting 1 from 0 is a change; selecting 1 again posts the
    // selection alone and republishes nothing; force 1 makes the same index count as a change; 5
    // lies outside the three scales and reaches neither the editor nor the table.
    const Case cases[] = {{1, 0, 2, true}, {1, 0, 1, false}, {1, 1, 2, true}, {5, 0, 0, false}};
    for (const Case& c : cases) {
        // Fills the table with a marker. If key 0 still reads 3.0 afterwards, nothing was
        // published for this row.
        view.setTable(3.0);
        auto entry = makeScaleEDLEntry(c.scale, ScaleEDLEntry::kActive);
        entry->force = c.force;
        plug.pushEntry(std::move(entry));
        settle(plug);
        settle(plug);  // the tuning update the selection queued
        auto posted = editorEntries(plug);
        // Other kinds, such as tuning updates, may be queued in between; they are removed so that
        // positions 0 and 1 below show the order of notice and selection.
        std::erase_if(posted, [](const EDLEntryPtr& e) { return e->kind != EDLKind::kScaleList && e->kind != EDLKind::kScale; });
        std::string kinds;
        for (const auto& e : posted) kinds += std::to_string(e->kind) + " ";
        // Fatal on purpose: the branches below index into the list and rely on this size.
        ASSERT_EQ(static_cast<int>(posted.size()), c.kindsToEditor) << c.scale << " force " << int(c.force) << ": " << kinds;
        if (c.kindsToEditor == 2) {
            auto* notice = dynamic_cast<ScaleListEDLEntry*>(posted[0].get());
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->action, ScaleListEDLEntry::kSelect);
            EXPECT_EQ(notice->positions, std::vector<int32_t>{c.scale});
            auto* selection = dynamic_cast<ScaleEDLEntry*>(posted[1].get());
            ASSERT_NE(selection, nullptr);
            EXPECT_EQ(selection->update, 1);
        } else if (c.kindsToEditor == 1) {
            // An update of 0 marks a selection that changed nothing, against 1 in the branch
            // above.
            EXPECT_EQ(dynamic_cast<ScaleEDLEntry*>(posted[0].get())->update, 0);
        }
        EXPECT_EQ(view.table()[0] != 3.0, c.republished);
        EXPECT_EQ(plug.getActiveScaleIndex(), 1);
    }
}

TEST_F(ParametersTest, ParameterSelectionsApplyTheParameterAsItIsWhenApplied) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    settle(plug);
    plug.setParameter(kScale, plug.valueToNormalized(kScale, 2.f));
    plug.setParameter(kMorphScale, plug.valueToNormalized(kMorphScale, 1.f));
    settle(plug);
    // A selection a reset pushed earlier, arriving late: the parameter decides.
    plug.pushEntry(makeScaleEDLEntryWithSourceId(0.f, ScaleEDLEntry::kActive));
    plug.pushEntry(makeScaleEDLEntryWithSourceId(0.f, ScaleEDLEntry::kMorph));
    settle(plug);
    EXPECT_EQ(plug.getActiveScaleIndex(), 2);
    EXPECT_EQ(plug.getMorphScaleIndex(), 1);
    // Other selections keep their index.
    plug.pushEntry(makeScaleEDLEntry(0, ScaleEDLEntry::kActive));
    settle(plug);
    EXPECT_EQ(plug.getActiveScaleIndex(), 0);
}

TEST_F(ParametersTest, MorphAndReferenceSelections) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    settle(plug);
    struct Case { int which; int scale; int morph; int refSetting; int refResolved; };
    // Applied in order to one plug. Reference -2 follows the morph scale and so resolves to 2,
    // while 1 names a scale directly. Reference 3 and morph 7 are out of range and leave the
    // earlier values. Morph -1 is accepted and means no morph scale, which does not disturb the
    // fixed reference 1.
    const Case cases[] = {
        {ScaleEDLEntry::kMorph, 2, 2, -1, -1},       {ScaleEDLEntry::kReference, -1, 2, -1, -1},
        {ScaleEDLEntry::kReference, -2, 2, -2, 2},   {ScaleEDLEntry::kReference, 1, 2, 1, 1},
        {ScaleEDLEntry::kReference, 3, 2, 1, 1},     {ScaleEDLEntry::kMorph, 7, 2, 1, 1},
        {ScaleEDLEntry::kMorph, -1, -1, 1, 1},
    };
    for (const Case& c : cases) {
        plug.pushEntry(makeScaleEDLEntry(c.scale, c.which));
        settle(plug);
        EXPECT_EQ(plug.getMorphScaleIndex(), c.morph) << c.which << " " << c.scale;
        // The setting is the stored choice and the index is where it leads; in these rows they
        // differ for -2 alone.
        EXPECT_EQ(plug.getRefScaleSetting(), c.refSetting) << c.which << " " << c.scale;
        EXPECT_EQ(plug.getRefScaleIndex(), c.refResolved) << c.which << " " << c.scale;
    }
}

TEST_F(ParametersTest, NamesAndDescriptionsUndoAndPublishOnlyForTheActiveScale) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(2)));
    settle(plug);
    ASSERT_EQ(view.name(), "s0");
    plug.attachEditor(std::make_unique<EditorDouble>(false));
    editorEntries(plug);

    struct Case { int scale; const char* name; bool bypassed; const char* published; };
    // Scale 0 is active, so its new name is published. Renaming scale 1 changes that scale but not
    // the published name, and index 7 does not exist, so its entry has no effect.
    const Case cases[] = {{0, "renamed", false, "renamed"}, {1, "other", false, "renamed"}, {7, "none", false, "renamed"}};
    for (const Case& c : cases) {
        plug.pushEntry(makeScaleNameEDLEntry(c.scale, c.name));
        settle(plug);
        EXPECT_EQ(view.name(), c.published) << c.name;
        // Index 7 is left out because a lookup beyond the list answers the default scale, whose
        // name says nothing about this entry.
        if (c.scale < 2) {
            EXPECT_EQ(plug.getScale(c.scale)->getName(), c.name);
        }
    }
    auto names = editorEntries(plug);
    std::erase_if(names, [](const EDLEntryPtr& e) { return e->kind != EDLKind::kScaleName; });
    // Both existing scales' renames are forwarded, the inactive one included; descriptions behave
    // differently, as checked further down.
    EXPECT_EQ(names.size(), 2u);

    // Bypassed: the name changes, nothing is published.
    plug.setParameter(kBypass, 1.f);
    settle(plug);
    ASSERT_TRUE(view.bypassed());
    // The name published during bypass, kept to show that the rename below does not replace it.
    const std::string neutral = view.name();
    plug.pushEntry(makeScaleNameEDLEntry(0, "quiet"));
    settle(plug);
    EXPECT_EQ(plug.getScale(0)->getName(), "quiet");
    EXPECT_EQ(view.name(), neutral);
    plug.setParameter(kBypass, 0.f);
    settle(plug);

    // A description of a scale that is not active: kept for undo, not forwarded.
    editorEntries(plug);
    plug.pushEntry(makeScaleDescriptionEDLEntry(1, "far"));
    plug.pushEntry(makeScaleDescriptionEDLEntry(0, "near"));
    settle(plug);
    auto posted = editorEntries(plug);
    std::erase_if(posted, [](const EDLEntryPtr& e) { return e->kind != EDLKind::kScaleDescription; });
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(dynamic_cast<ScaleDescriptionEDLEntry*>(posted[0].get())->scale, 0);
    EXPECT_EQ(plug.getScale(1)->getDescription(), "far");
    // The three undos take back "near", "far" and "quiet" in that order, so scale 0 ends on
    // "renamed" and not on "s0". This also requires that ending the bypass in between added no
    // undo step.
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    plug.pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
    settle(plug);
    EXPECT_EQ(plug.getScale(0)->getDescription(), "");
    EXPECT_EQ(plug.getScale(1)->getDescription(), "");
    EXPECT_EQ(plug.getScale(0)->getName(), "renamed");
}

// A plug whose first pushed bypass entry asks for a second reset meanwhile.
class ReentrantResetPlug : public RecordingPlug {
public:
    bool pushEntry(EDLEntryPtr entry) override {
        // The exchange clears the flag as it reads it, so the nested request happens once. It is
        // made inside the running reset's own push, which is what forces the deferral.
        if (entry && entry->kind == EDLKind::kParametersChanged && reenter.exchange(false)) requestReset(true);
        return RecordingPlug::pushEntry(std::move(entry));
    }
    std::atomic<bool> reenter{false};
};

TEST_F(ParametersTest, ResetsDumpsEditsAndHostAnswers) {
    ReentrantResetPlug plug;
    settle(plug);
    // Empties the record of construction entries, so the counts start at zero.
    plug.takePushed();
    auto count = [](const std::vector<int>& kinds, int kind) { return std::count(kinds.begin(), kinds.end(), kind); };

    // A reset asked for while one runs is deferred to the next idle tick:
    // ours, or the shared idle timer's, which the request wakes.
    plug.reenter.store(true);
    plug.requestReset(true);
    // One or two: the shared idle timer may already have run the deferred reset by now.
    long resets = count(plug.takePushed(), EDLKind::kParametersChanged);
    EXPECT_GE(resets, 1);
    plug.idle();
    // takePushed empties the record, so the counts are added up over the rounds, for at most 500
    // times 10 ms.
    for (int i = 0; i < 500 && resets < 2; ++i) {
        resets += count(plug.takePushed(), EDLKind::kParametersChanged);
        if (resets < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(resets, 2);
    // A further tick must bring no third reset, which shows that the deferred request was used up.
    plug.idle();
    EXPECT_EQ(count(plug.takePushed(), EDLKind::kParametersChanged), 0);

    // "Update MIDI Clients" held at 1 sends one dump until it returns to 0.
    settle(plug);
    const int32_t before = view.dumpKey();
    for (float v : {1.f, 1.f, 1.f}) plug.setParameter(kSendDump, v);
    settle(plug);
    EXPECT_EQ(count(plug.takePushed(), EDLKind::kSendDump), 1);
    EXPECT_NE(view.dumpKey(), before);
    plug.setParameter(kSendDump, 0.f);
    plug.setParameter(kSendDump, 1.f);
    // Counted without waiting for the log, since the entry is pushed within setParameter on this
    // thread.
    EXPECT_EQ(count(plug.takePushed(), EDLKind::kSendDump), 1);

    // An edit that ends on its start value leaves no undo step.
    settle(plug);
    // Leaves the undo list empty, so the check at the end speaks for this edit alone.
    plug.clearParameterUndo();
    plug.beginEdit(kMacroParam0 + 3);
    EXPECT_TRUE(plug.isEditing(kMacroParam0 + 3));
    plug.setParameter(kMacroParam0 + 3, 0.5f);
    // While the edit is open, the value just set becomes the pickup target; -1 stands for no
    // target, as the last check of this part shows.
    EXPECT_EQ(plug.midi().pickupTarget(kMacroParam0 + 3), 0.5f);
    plug.setParameter(kMacroParam0 + 3, 0.f);
    // Drops what the two value changes pushed, so the count below covers endEdit alone.
    plug.takePushed();
    plug.endEdit(kMacroParam0 + 3);
    EXPECT_FALSE(plug.isEditing(kMacroParam0 + 3));
    EXPECT_EQ(count(plug.takePushed(), EDLEntry::kParamChange), 0);
    EXPECT_TRUE(plug.getUndoList().empty());
    // Without an edit in progress nothing is armed.
    plug.setParameter(kMacroParam0 + 4, 0.7f);
    EXPECT_EQ(plug.midi().pickupTarget(kMacroParam0 + 4), -1.f);

    struct Tag { int32_t tag; float value; };
    // Unknown tags answer 0 instead of failing; 300 is the first tag after the 300 parameters. A
    // known tag answers its normalized value.
    for (const Tag& t : {Tag{99999, 0.f}, Tag{-1, 0.f}, Tag{300, 0.f}, Tag{kSynthMode, 0.4f}, Tag{kBypass, 0.f}})
        EXPECT_FLOAT_EQ(plug.getTagValue(t.tag), t.value) << t.tag;
    struct Can { const char* text; int32_t answer; };
    // The text is matched exactly, case included: "bypass" is answered with 1 and "Bypass" with 0.
    for (const Can& c : {Can{"bypass", 1}, Can{"Bypass", 0}, Can{"receiveVstTimeInfo", 1}, Can{"sendVstMidiEvent", 1},
                         Can{"", 0}, Can{"offline", 0}}) {
        std::string text = c.text;
        EXPECT_EQ(plug.canDo(text.data()), c.answer) << c.text;
    }
}

TEST_F(ParametersTest, SynthesizerSettingsFollowTheirParameters) {
    Plug plug(nullptr);
    struct Case { int parameter; float plain; };
    for (const Case& c : {Case{kSynthMode, 0.f}, Case{kSynthRelease, 500.f}, Case{kSynthVolume, 0.5f}, Case{kSynthVelSense, 40.f}})
        plug.setParameter(c.parameter, plug.valueToNormalized(c.parameter, c.plain));
    // The synthesizer uses other scales than the parameters: mode 0 becomes -1, release 500
    // becomes 0.5 and sensitivity 40 becomes 0.4, while the volume passes unchanged. The values
    // are read without a wait, so setParameter has to hand them over itself.
    EXPECT_EQ(plug.synth().mode(), -1);
    EXPECT_NEAR(plug.synth().releaseTime(), 0.5, 1e-6);
    EXPECT_NEAR(plug.synth().volume(), 0.5f, 1e-6);
    EXPECT_NEAR(plug.synth().velocitySensitivity(), 0.4f, 1e-6);
}

TEST_F(ParametersTest, AudioThreadAutomationIsAppliedInArrivalOrder) {
    AudioAwarePlug plug;
    ASSERT_TRUE(loadText(plug, stateWithScales(4)));
    settle(plug);
    std::thread audio([&] {
        // Created inside the thread function, so that the thread making the changes is the one
        // that is marked.
        sorvane::AudioThreadScope mark;
        for (int i = 0; i < 2000; ++i) {
            // The scale runs through 0 to 3 while ten macro parameters change in between. If
            // changes were applied out of order or the last one were lost, another scale could
            // remain at the end.
            plug.setParameter(kScale, plug.valueToNormalized(kScale, static_cast<float>(i % 4)));
            plug.setParameter(kMacroParam0 + i % 10, static_cast<float>(i % 128) / 127.f);
        }
        plug.setParameter(kScale, plug.valueToNormalized(kScale, 3.f));
    });
    // Joined before polling, so the final change to 3 has been made when the waiting starts.
    audio.join();
    EXPECT_TRUE(eventually(plug, [&] { return plug.getActiveScaleIndex() == 3 && view.name() == "s3"; }));
    EXPECT_EQ(plug.pushedOnAudioThread.load(), 0);
    EXPECT_EQ(plug.getActiveScaleIndex(), 3);
    EXPECT_EQ(view.name(), "s3");
}

} // namespace
