// PlugBase parameters, texts, programs, A/B slots and parameter undo.
#include <gtest/gtest.h>

#include <string>

#include "Libraries/Framework/ParameterLaws.h"
#include "tests/Libraries/Plugin/base/TestPlug.h"

namespace {

// Takes x as a normalized value. A precision of -1 leaves the number of decimals to the plug; 0 or
// more asks for that many.
std::string textOf(PlugBase& plug, int32_t index, float x, int32_t precision = -1) {
    char text[PlugBase::kParameterTextSize];
    plug.getParameterText(index, x, text, false, precision);
    return text;
}

class TextPlug : public PlugBase {
public:
    // The table is a function-local static, so it is ready when the constructor hands it to
    // PlugBase and outlives every plug. The row number is the parameter index that the cases below
    // use, and the constructor's count of 7 must follow the number of rows.
    static const PlugParameter* table() {
        static const PlugParameter params[] = {
            makeParam("Cutoff", "Hz", 1000.f, 20.f, 20000.f, 1),
            makeParam("Level", "dB", 0.f, -60.f, 12.f, 0),
            makeParam("Mix", "%", 50.f, 0.f, 100.f, 0),
            makeParam("Odd", "%%", 12.f, 0.f, 100.f, 0),
            makeParam("Time", "ms", 10.f, 0.f, 5000.f, 0),
            makeParam("Key", "st", 0.f, 0.f, 127.f, 4),
            makeParam("Bypass", "On/Off", 0.f, 0.f, 1.f, 6),
        };
        return params;
    }
    TextPlug() : PlugBase(recordingHost, table(), 7, 1, vstFourCC('T', 'x', 't', 'P')) {}
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Text Plug");
        return true;
    }
};

TEST(PlugBaseText, ValueTextsByLawAndUnit) {
    TextPlug plug;
    struct Case {
        int32_t index;
        float x;
        int32_t precision;
        const char* text;
    };
    // Row 0 at 0.5 is 20 * sqrt(1000) = 632.46 Hz, shown without decimals unless a precision is
    // given, and 2000 Hz turns into kHz. Level is -60 + 0.5 * 72 = -24. Time shows two decimals at
    // 5 ms but none at 2500 ms, and the on/off law stays Off until x reaches 1.
    const Case cases[] = {
        {0, 0.5f, -1, "632 Hz"},
        {0, ParameterLaws::toNormalized(1, 20.f, 20000.f, 2000.f), -1, "2.0 kHz"},
        {0, 0.5f, 2, "632.46 Hz"},
        {1, 0.5f, -1, "-24.00 dB"},
        {2, 0.25f, -1, "25 %"},
        {3, 0.12f, -1, "12.00 %%"},
        {4, 0.5f, -1, "2500 ms"},
        {4, 0.001f, -1, "5.00 ms"},
        {5, 0.5f, -1, "64 st"},
        {6, 0.999f, -1, "Off"},
        {6, 1.f, -1, "On"},
    };
    for (const auto& c : cases) EXPECT_EQ(textOf(plug, c.index, c.x, c.precision), c.text) << c.index;
    // An index past the table yields an empty text, not an untouched buffer.
    EXPECT_EQ(textOf(plug, 99, 0.5f), "");
}

TEST(PlugBaseParameters, DefaultsRangesAndNeutralAnswers) {
    TestPlug plug;
    // The default of 0 dB in -60..12 is normalized as (0 + 60) / 72, about 0.833.
    EXPECT_NEAR(plug.getTagValue(TestPlug::kGain), 60.f / 72.f, 1e-6f);
    EXPECT_FLOAT_EQ(plug.getParameter(TestPlug::kGain), plug.getTagValue(TestPlug::kGain));
    // The whole flag word is compared, so one capability bit more or less fails the test.
    EXPECT_EQ(plug.getAeffect()->flags, 0x1018);
    EXPECT_EQ(plug.getAeffect()->uniqueID, vstFourCC('T', 'e', 's', 't'));
    // Group numbers in the table count from 1, while getGroup counts from 0: group 2 has the name
    // at index 1.
    EXPECT_EQ(plug.getParameterGroup(TestPlug::kSwitch), 2);
    EXPECT_STREQ(plug.getGroup(1), "Switches");
    // Out of range: neutral answers.
    EXPECT_EQ(plug.getParameter(-1), 0.f);
    EXPECT_EQ(plug.getParameterLaw(99), -1);
    EXPECT_EQ(plug.getParameterMax(99), 1.f);
    EXPECT_EQ(plug.stepCount(99), 0);
    EXPECT_EQ(plug.stepSize(99), 1);
    // An unknown index hands the value back unscaled.
    EXPECT_EQ(plug.hostNormalized(99, 0.3f, true), 0.3f);
}

TEST(PlugBaseParameters, HostScaleOfSteppedParameters) {
    // Static because the local class below names the table in its constructor, and a local class
    // can't use automatic variables of the enclosing function.
    static const PlugParameter params[] = {makeParam("Steps", "", 0.f, 0.f, 4.f, 4),
                                           makeParam("Lin", "", 0.f, 0.f, 4.f, 0)};
    struct Plug : PlugBase {
        Plug() : PlugBase(recordingHost, params, 2, 1, 1) {}
        void processBlock(float**, float**, int32_t, double) override {}
        void processBlockDouble(double**, double**, int32_t, double) override {}
        bool getProductString(char*) override { return false; }
    } plug;
    EXPECT_EQ(plug.stepCount(0), 5);
    // The plug's scale puts step n of 5 at n / 5, the host's at n / 4, so that the last step
    // reaches 1. Step 2 is therefore 0.4 inside and 0.5 at the host; true converts towards the
    // host, false back. A continuous law, as in row 1, passes unchanged.
    EXPECT_FLOAT_EQ(plug.hostNormalized(0, 0.4f, true), 0.5f);
    EXPECT_FLOAT_EQ(plug.hostNormalized(0, 0.5f, false), 0.4f);
    EXPECT_FLOAT_EQ(plug.hostNormalized(1, 0.4f, true), 0.4f);
    // Every host step lands on its own plain value.
    for (int step = 0; step <= 4; ++step)
        EXPECT_EQ(plug.normalizedToValue(0, plug.hostNormalized(0, step / 4.f, false)), float(step));
}

TEST(PlugBaseParameters, SetterWritesRecordProgramAndEditor) {
    TestPlug plug;
    auto* editor = new RecordingEditor;
    plug.setEditor(editor);
    // Drops resets noted before the writes under test, so the list compared below holds theirs
    // alone.
    plug.resets.clear();
    plug.setParameter(TestPlug::kGain, 0.25f);
    plug.setParameter(TestPlug::kGain, 0.5f);
    EXPECT_FLOAT_EQ(plug.getParameter(TestPlug::kGain), 0.5f);
    // -60 + 0.5 * 72 = -24 dB.
    EXPECT_FLOAT_EQ(plug.getParameterPlain(TestPlug::kGain), -24.f);
    EXPECT_EQ(plug.resets, (std::vector<bool>{true, false})); // first write since resume only
    // A tag past the parameters reaches the editor and stores nothing.
    plug.setParameter(TestPlug::kCount + 5, 0.75f);
    // Both gain writes were passed on as well, which makes the stray tag the third entry.
    ASSERT_EQ(editor->received.size(), 3u);
    EXPECT_EQ(editor->received[2], (std::pair<int32_t, float>{TestPlug::kCount + 5, 0.75f}));
    EXPECT_EQ(plug.getParameter(TestPlug::kCount + 5), 0.f);
    // The current program keeps the value.
    plug.setProgram(1);
    // Leaving program 0 and coming back reloads the gain from the program's own store, so the
    // value survives only if setParameter wrote it there too.
    plug.setProgram(0);
    EXPECT_FLOAT_EQ(plug.getParameter(TestPlug::kGain), 0.5f);
}

// A rate of 0 must not replace the last good one.
TEST(PlugBaseParameters, SampleRateZeroIsIgnored) {
    TestPlug plug;
    plug.setSampleRate(48000.f);
    plug.setSampleRate(0.f);
    EXPECT_EQ(plug.getSampleRate(), 48000.f);
}

TEST(PlugBasePrograms, SetProgramSnapsStepsAndTellsHost) {
    TestPlug plug(3);
    // Makes program 2 current so that the write below lands in its store, then goes back to 0. The
    // unsnapped 0.49 is thus still waiting there when setProgram loads it.
    plug.setCurrentProgramIndex(2);
    plug.setParameter(TestPlug::kMode, 0.49f); // law 4, 0..1: on step 0
    plug.setCurrentProgramIndex(0);
    // The record list is shared by all plugs in the process, so it is emptied just before the call
    // whose messages are counted.
    hostRecords().clear();
    plug.setProgram(2);
    EXPECT_EQ(plug.getProgram(), 2);
    // Law 4 over 0..1 has two steps: 0.49 * 2 = 0.98 falls in step 0, whose normalized value is 0.
    EXPECT_EQ(plug.getParameter(TestPlug::kMode), 0.f);

    ASSERT_FALSE(hostRecords().empty());
    EXPECT_EQ(hostRecords()[0].opcode, audioMasterVendorSpecific);
    EXPECT_EQ(hostRecords()[0].index, PlugBase::kProgramChangeSelector);
    EXPECT_EQ(hostRecords()[0].value, 2);
    // begin, automate, end per parameter, in order.
    ASSERT_EQ(hostRecords().size(), 1u + 3u * TestPlug::kCount);
    for (int32_t i = 0; i < TestPlug::kCount; ++i) {
        EXPECT_EQ(hostRecords()[1 + 3 * i].opcode, audioMasterBeginEdit);
        EXPECT_EQ(hostRecords()[2 + 3 * i].opcode, audioMasterAutomate);
        EXPECT_EQ(hostRecords()[2 + 3 * i].index, i);
        EXPECT_EQ(hostRecords()[3 + 3 * i].opcode, audioMasterEndEdit);
    }
    // The host is told the snapped 0, not the stored 0.49.
    EXPECT_EQ(hostRecords()[2 + 3 * TestPlug::kMode].opt, 0.f);
    plug.setProgram(3); // out of range
    EXPECT_EQ(plug.getProgram(), 2);
}

TEST(PlugBasePrograms, NamesAreCutAt63) {
    TestPlug plug(2);
    // 70 characters are more than a name can hold; 63 and the terminator just fill the 64-byte
    // buffers used here.
    const std::string longName(70, 'x');
    plug.setProgramName(const_cast<char*>(longName.c_str()));
    char name[64];
    plug.getProgramName(name);
    EXPECT_EQ(std::string(name), longName.substr(0, 63));
    plug.setProgramNameAt(1, "Second");
    char indexed[64];
    EXPECT_TRUE(plug.getProgramNameIndexed(0, 1, indexed));
    EXPECT_STREQ(indexed, "Second");
    // With two programs the valid indices are 0 and 1, so 2 is refused.
    EXPECT_FALSE(plug.getProgramNameIndexed(0, 2, indexed));
}

TEST(PlugBaseSlots, SelectParameterLoadsSlots) {
    TestPlug plug;
    // The slots have to exist and the select parameter has to be named before a write to kSlot can
    // switch anything.
    plug.makeABSlots(2);
    plug.setABSelectParameter(TestPlug::kSlot);
    plug.setParameter(TestPlug::kGain, 0.2f);
    plug.saveABSlot(0);
    plug.setParameter(TestPlug::kGain, 0.8f);
    // Slot 0 now holds a gain of 0.2 and slot 1 holds 0.8, while the current slot is still 0 and
    // the live gain is 0.8.
    plug.saveABSlot(1);

    plug.setParameter(TestPlug::kSlot, 0.f); // same slot: an ordinary write
    EXPECT_EQ(plug.getCurrentABSlot(), 0);
    // Choosing the slot that is already current must not load its saved 0.2 over the live 0.8.
    EXPECT_FLOAT_EQ(plug.getParameter(TestPlug::kGain), 0.8f);

    plug.setParameter(TestPlug::kSlot, 1.f);
    EXPECT_EQ(plug.getCurrentABSlot(), 1);
    // Slot 1 was saved while kSlot stood at 0, yet after the load the parameter has to show the
    // slot just chosen.
    EXPECT_FLOAT_EQ(plug.getParameterPlain(TestPlug::kSlot), 1.f);
    plug.setParameter(TestPlug::kSlot, 0.f);
    EXPECT_EQ(plug.getCurrentABSlot(), 0);
    EXPECT_FLOAT_EQ(plug.getParameter(TestPlug::kGain), 0.8f); // slot 0 took 0.8 while current
}

TEST(PlugBaseUndo, EmptyGroupAndUnchangedEditLeaveNoRecord) {
    TestPlug plug;
    plug.setParameterWithEdit(TestPlug::kGain, 0.3f);
    // Moves the one edit to the redo list. The steps below can then show that they neither add an
    // undo record nor drop the redo one.
    plug.undoParameters();
    ASSERT_TRUE(plug.canRedoParameters());

    plug.beginChangeGroup();
    plug.endChangeGroup();
    EXPECT_FALSE(plug.canUndoParameters());

    plug.beginEdit(TestPlug::kGain);
    // Writes the value already there, so the edit ends where it began and counts as no change.
    plug.setParameter(TestPlug::kGain, plug.getParameter(TestPlug::kGain));
    plug.endEdit(TestPlug::kGain);
    EXPECT_FALSE(plug.canUndoParameters());
    EXPECT_TRUE(plug.canRedoParameters());

    plug.setParameterWithEdit(TestPlug::kGain, 0.9f); // a real change drops the redo list
    EXPECT_TRUE(plug.canUndoParameters());
    EXPECT_FALSE(plug.canRedoParameters());
}

TEST(PlugBaseUndo, GroupIsOneStepBothWays) {
    TestPlug plug;
    // Taken from the fresh plug rather than written out, so the test doesn't depend on the
    // defaults. Each entry of after differs from them: gain starts near 0.833, mode and switch at
    // 0.
    const float before[3] = {plug.getParameter(0), plug.getParameter(1), plug.getParameter(2)};
    const float after[3] = {0.1f, 1.f, 1.f};
    plug.setParameterWithEdit(TestPlug::kGain, 0.7f); // an earlier, separate step
    // The group has to return here, to 0.7, and not to the default, or it would have swallowed the
    // separate step before it.
    const float gainBefore = plug.getParameter(0);
    plug.beginChangeGroup();
    for (int i = 0; i < 3; ++i) plug.setParameterWithEdit(i, after[i]);
    plug.endChangeGroup();

    plug.undoParameters();
    EXPECT_FLOAT_EQ(plug.getParameter(0), gainBefore);
    EXPECT_FLOAT_EQ(plug.getParameter(1), before[1]);
    EXPECT_FLOAT_EQ(plug.getParameter(2), before[2]);
    plug.redoParameters();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(plug.getParameter(i), after[i]) << i;
    // The first undo takes back the whole group, the second the earlier gain edit: gain goes 0.1,
    // 0.7, 0.833.
    plug.undoParameters();
    plug.undoParameters();
    EXPECT_FLOAT_EQ(plug.getParameter(0), before[0]);
    EXPECT_FALSE(plug.canUndoParameters());
    plug.undoParameters(); // empty: nothing happens
    EXPECT_FLOAT_EQ(plug.getParameter(0), before[0]);
}

TEST(PlugBaseUndo, HostOnlyEditsAreNotRecorded) {
    TestPlug plug;
    hostRecords().clear();
    // The third argument asks for a host-only edit: the host still gets begin, automate and end,
    // but no undo record is made.
    plug.setParameterWithEdit(TestPlug::kGain, 0.4f, true);
    EXPECT_FALSE(plug.canUndoParameters());
    ASSERT_EQ(hostRecords().size(), 3u);
    EXPECT_EQ(hostRecords()[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(hostRecords()[1].opcode, audioMasterAutomate);
    EXPECT_EQ(hostRecords()[2].opcode, audioMasterEndEdit);
    plug.setParameterPlain(TestPlug::kGain, 0.f);
    // Compared with a tolerance because 0 dB is stored as 60 / 72, which a float can't hold
    // exactly.
    EXPECT_NEAR(plug.getParameterPlain(TestPlug::kGain), 0.f, 1e-4f);
    EXPECT_TRUE(plug.canUndoParameters());
    plug.clearParameterUndo();
    EXPECT_FALSE(plug.canUndoParameters());
}

TEST(PlugBaseEffect, EditorIdleOpcodeStopsHereAndPinsAreNamed) {
    TestPlug plug;
    // Counts idle calls on top of the recording editor, so the test can tell whether the opcode
    // got through.
    struct IdleEditor : RecordingEditor {
        void idle() override { ++idles; }
        int idles = 0;
    };
    auto* editor = new IdleEditor;
    plug.setEditor(editor);
    // Goes through the effect's own function pointer, the way a host calls in. The opcode must not
    // reach the editor's idle().
    plug.getAeffect()->dispatcher(plug.getAeffect(), effEditIdle, 0, 0, nullptr, 0.f);
    EXPECT_EQ(editor->idles, 0);

    VstPinProperties pin{};
    // Pin indices count from 0 and labels from 1, so index 1 is "Input 2". With two outputs, index
    // 2 is already out of range.
    ASSERT_TRUE(plug.getInputProperties(1, &pin));
    EXPECT_STREQ(pin.label, "Input 2");
    EXPECT_EQ(pin.flags, 7);
    EXPECT_EQ(pin.arrangementType, 1);
    EXPECT_FALSE(plug.getOutputProperties(2, &pin));
    char vendor[64];
    EXPECT_TRUE(plug.getVendorString(vendor));
    EXPECT_STREQ(vendor, "BrontalAudio");
}

} // namespace
