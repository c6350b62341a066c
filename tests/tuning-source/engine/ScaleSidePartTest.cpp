// The scale side against a small owner: what each follow-up asks of the
// engine, the note filter and its publication, control notes that release
// sounding keys, and the held keys and degrees. Builds without the
// processing object.
#include "tuning-source/engine/scale/ScaleSide.h"

#include "platform/vst2/VstEvents.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Builds a new Scale on each call, so remapping one in a test leaves the other scale, and other
// tests, untouched.
ScaleRef plainScale() {
    return ScaleRef(std::make_shared<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr));
}

// Packs a key range into the integer form that getScaleMidi returns. Both ends belong to the
// range: 40 to 42 covers three keys. Fields other than low and high keep their defaults.
int32_t noteRange(int low, int high) {
    MacroNoteRange r;
    r.low = static_cast<uint8_t>(low);
    r.high = static_cast<uint8_t>(high);
    return r.pack();
}

// The filter has one bit per key and channel: four words of 32 keys for each of 16 channels, 64
// words in all. Channel 15, key 70 is word 4 * 15 + 2 = 62, bit 6.
bool bit(const std::array<uint32_t, 64>& bits, int channel, int key) {
    return (bits[static_cast<size_t>(4 * channel + key / 32)] >> (key % 32)) & 1u;
}

// Stands in for the engine. Settings are plain fields that a test writes before acting, and
// requests from the scale side are appended to calls as short texts, so a test can compare both
// what was asked and in which order. Getters record nothing.
class FakeOwner : public ScaleSideOwner {
public:
    // Two separate scales, with scale 0 active and scale 1 as the morph scale, so a follow-up
    // meant for one can be told from the other.
    FakeOwner() { scales = {plainScale(), plainScale()}; }

    int getNumScales() const override { return static_cast<int>(scales.size()); }
    ScaleRef getScale(int i) const override { return scales.at(static_cast<size_t>(i)); }
    ScaleRef getActiveScale() const override { return scales.at(static_cast<size_t>(active)); }
    ScaleRef getMorphScale() const override { return scales.at(static_cast<size_t>(morph)); }
    int getActiveScaleIndex() const override { return active; }
    int getMorphScaleIndex() const override { return morph; }
    int getRefScaleSetting() const override { return -1; }
    Macros& getGlobalMacros() override { return macros; }
    float getParameter(int32_t) override { return 0.f; }
    int sumTransposeOffsets() override { return transpose; }
    // Spells out keyboard entries inside a group by their note number. Anything else applied shows
    // up as a bare "apply", so the undo list and other fields are not checked through this text.
    void applyEntry(EDLEntryPtr& entry, EDLEntryList&) override {
        std::string text = "apply";
        if (auto* group = dynamic_cast<EDLGroupEntry*>(entry.get()))
            for (const EDLEntryPtr& e : group->entries)
                if (auto* k = dynamic_cast<const KeyboardEDLEntry*>(e.get())) text += " off " + std::to_string(k->noteNum);
        calls.push_back(text);
    }
    void pushFollowUpEntry(EDLEntryPtr entry) override { calls.push_back("push " + std::to_string(entry->kind)); }
    // The text holds scale, macro and step in that order, plus " update" when post is set; a
    // retuned step 4 reads "snap -2 -1 4 update". The last flag is not recorded.
    void queueSnapRequest(bool post, int scale, int macro, int step, bool) override {
        calls.push_back("snap " + std::to_string(scale) + " " + std::to_string(macro) + " " + std::to_string(step) +
                        (post ? " update" : ""));
    }
    void postTuningUpdate() override { calls.push_back("update"); }
    void markFullRecompute() override { calls.push_back("full"); }
    void refreshGridController() override { calls.push_back("grid"); }
    ChordDisplay chordDisplay() const override { return {}; }
    // The morph scale gets 0 whatever the fields say, so control notes in these tests come from
    // the active scale's selection alone.
    int getScaleMidiControl(bool morphScale) const override { return morphScale ? 0 : selectControl; }
    int getScaleMidi(bool morphScale) const override { return morphScale ? 0 : selectMidi; }
    bool filterControlNotes() const override { return filterControl; }
    bool filterUnmappedNotes() const override { return filterUnmapped; }
    // A mask with one bit per channel, the lowest bit for the first channel; zero means the key is
    // silent, which is what isKeySounding tests.
    uint16_t soundingChannelsOf(int key) const override { return sounding[static_cast<size_t>(key)]; }
    bool isKeySounding(int key) const override { return sounding[static_cast<size_t>(key)] != 0; }
    void queueSynthEvent(const VstMidiEvent& e) override {
        // The status byte goes through uint8_t because midiData holds plain chars: 0x81 would
        // otherwise print as -127 where char is signed.
        calls.push_back("synth " + std::to_string(static_cast<uint8_t>(e.midiData[0])) + " " +
                        std::to_string(static_cast<int>(e.midiData[1])));
    }
    bool isRegisteredMaster() const override { return master; }
    bool isBypassed() const override { return bypassed; }
    // Notes that a publication took place, not its contents; tests read the bits from noteFilter()
    // instead.
    void publishNoteFilter(const uint32_t*) override { calls.push_back("filter"); }

    std::vector<ScaleRef> scales;
    int active = 0, morph = 1, transpose = 0;
    int selectControl = 0, selectMidi = 0;
    bool filterControl = false, filterUnmapped = false, master = true, bypassed = false;
    std::array<uint16_t, 128> sounding{};
    Macros macros{8};
    std::vector<std::string> calls;
};

TEST(ScaleSidePart, FollowUpsAskTheEngine) {
    struct Case {
        const char* name;
        std::function<void(ScaleSide&)> change;
        std::vector<std::string> expected;
    };
    // Captured by reference in the remapping row, so it has to outlive the table of cases.
    EDLEntryList undo;
    // The order inside a row matters: choosing another scale publishes the filter before the snap
    // request, while changed steps ask for the snap first. Rows with an empty list also show that
    // constructing a ScaleSide records nothing.
    const std::vector<Case> cases = {
        {"another active scale", [](ScaleSide& s) { s.activeScaleSelected(); }, {"filter", "grid", "snap -2 -1 -1 update"}},
        {"active steps", [](ScaleSide& s) { s.activeStepsChanged(); }, {"snap -2 -1 -1 update", "filter", "grid"}},
        {"steps of the active scale", [](ScaleSide& s) { EXPECT_TRUE(s.scaleStepsChanged(0)); },
         {"snap -2 -1 -1 update", "filter", "grid"}},
        {"steps of the morph scale without a morph macro", [](ScaleSide& s) { EXPECT_FALSE(s.scaleStepsChanged(1)); }, {}},
        {"size or map", [](ScaleSide& s) { s.activeLayoutChanged(); }, {"filter", "update", "grid"}},
        {"one step retuned", [](ScaleSide& s) { s.activeStepRetuned(4); }, {"snap -2 -1 4 update"}},
        {"reordered", [](ScaleSide& s) { s.activeStepsReordered(); }, {"snap -2 -1 -1 update"}},
        {"tuning table", [](ScaleSide& s) { s.activeTableChanged(); }, {"snap -2 -1 -1 update", "filter"}},
        {"keys remapped", [&undo](ScaleSide& s) { s.activeKeysRemapped(undo); }, {"filter", "grid"}},
        {"control notes, filter off", [](ScaleSide& s) { s.controlNotesChanged(); }, {}},
        {"control notes asked for", [](ScaleSide& s) { s.refreshControlNotes(); }, {"filter"}},
        {"bypass ended", [](ScaleSide& s) { s.bypassEnded(); }, {"filter"}},
        {"morph links of the global list", [](ScaleSide& s) { s.updateScaleMorphs(-1, -1); }, {"full"}},
        {"morph links of another scale's list", [](ScaleSide& s) { s.updateScaleMorphs(1, -1); }, {}},
    };
    for (const Case& c : cases) {
        // A fresh owner for each row, since calls accumulates and Macros could carry state over.
        FakeOwner owner;
        ScaleSide side(owner);
        c.change(side);
        EXPECT_EQ(owner.calls, c.expected) << c.name;
    }
}

TEST(ScaleSidePart, NoteFilterHoldsUnmappedAndControlKeys) {
    struct Case {
        const char* name;
        bool filterUnmapped, filterControl, master, bypassed;
        bool unmappedKept, controlKept, published;
    };
    // The kept columns follow the two filter flags alone. Being the master and not bypassed
    // decides whether the filter is published, so the last two rows still expect both bits to be
    // set.
    const std::vector<Case> cases = {
        {"nothing filtered", false, false, true, false, false, false, true},
        {"unmapped keys", true, false, true, false, true, false, true},
        {"control notes", false, true, true, false, false, true, true},
        {"both", true, true, true, false, true, true, true},
        {"not the master: kept, not published", true, true, false, false, true, true, false},
        {"bypassed: kept, not published", true, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        FakeOwner owner;
        owner.filterUnmapped = c.filterUnmapped;
        owner.filterControl = c.filterControl;
        owner.master = c.master;
        owner.bypassed = c.bypassed;
        owner.selectControl = 5;  // notes 40 to 42 select the scale
        owner.selectMidi = noteRange(40, 42);
        {
            // The locked access lasts for this block, so it is released before the scale side
            // reads the same scale.
            auto s = owner.scales[0].lock();
            // Finds the map slot that key 70 uses; with a tonic of 60 and a map of 12 that is slot
            // 10. The tonic must not lie above 70, as % would then give a negative slot.
            s->setMappingEntry((70 - s->getTonicKey()) % s->getMapSize(), -1, true);
            ASSERT_LT(s->stepOfKey(70), 0);
            // Key 71 has to stay mapped, because it serves below as the key that no filter may
            // hold.
            ASSERT_GE(s->stepOfKey(71), 0);
        }
        ScaleSide side(owner);
        side.refreshControlNotes();
        const auto bits = side.noteFilter();
        // The first and last channels, which use the first and last four words of the filter.
        for (int ch : {0, 15}) {
            EXPECT_EQ(bit(bits, ch, 70), c.unmappedKept) << c.name << " channel " << ch;
            EXPECT_EQ(bit(bits, ch, 41), c.controlKept) << c.name << " channel " << ch;
            EXPECT_FALSE(bit(bits, ch, 71)) << c.name;
            // One key above the control range, so this checks that the upper end is 42 and not 43.
            EXPECT_FALSE(bit(bits, ch, 43)) << c.name;
        }
        // Compares the whole record, so a published row needs exactly one "filter" and no other
        // request.
        EXPECT_EQ(owner.calls == std::vector<std::string>{"filter"}, c.published) << c.name;
        // Holds in every row, including those where control notes are not filtered: the answer
        // depends on the selected range, not on the filter flags.
        EXPECT_TRUE(side.isControlNote(3, 40)) << c.name;
        EXPECT_FALSE(side.isControlNote(3, 43)) << c.name;
    }
}

TEST(ScaleSidePart, NewControlNotesReleaseSoundingKeysWhenFiltered) {
    for (bool filter : {false, true}) {
        FakeOwner owner;
        owner.filterControl = filter;
        owner.selectControl = 5;
        owner.selectMidi = noteRange(48, 59);
        // The mask has two channels, yet one synth event is expected: 129 is 0x81, a note-off on
        // channel 2, the lower of the two.
        owner.sounding[50] = 0x6;  // channels 2 and 3
        owner.sounding[60] = 0x1;  // outside the range
        ScaleSide side(owner);
        side.controlNotesChanged();
        // The note-off goes to the synthesizer first, then the keyboard entry is applied, and the
        // filter is published last. With the filter off nothing is released, although key 50 is in
        // the range. Key 60 lies just above it and keeps sounding in both cases.
        const std::vector<std::string> expected =
            filter ? std::vector<std::string>{"synth 129 50", "apply off 50", "filter"} : std::vector<std::string>{};
        EXPECT_EQ(owner.calls, expected) << "filter " << filter;
    }
}

TEST(ScaleSidePart, HeldKeysCountDegreesAndReleaseUnmapped) {
    FakeOwner owner;
    ScaleSide side(owner);
    const int d60 = owner.scales[0]->stepOfKey(60);
    const int d64 = owner.scales[0]->stepOfKey(64);
    ASSERT_GE(d60, 0);
    EXPECT_EQ(side.keyboardNoteOn(60, false), d60);
    EXPECT_EQ(side.keyboardNoteOn(64, false), d64);
    // Pressing 60 again raises its degree count to 2 but leaves a single place in the held list.
    EXPECT_EQ(side.keyboardNoteOn(60, true), d60);
    EXPECT_EQ(side.heldKeys(), (std::vector<int>{64, 60})) << "a retrigger moves the key to the newest";
    EXPECT_EQ(side.heldDegreeCount(d60), 2);
    // The first release takes the key out of the held list while the count drops from 2 to 1, so
    // list and counts are separate records. The second release still returns the degree and brings
    // the count to 0.
    EXPECT_EQ(side.keyboardNoteOff(60), d60);
    EXPECT_EQ(side.heldDegreeCount(d60), 1);
    EXPECT_EQ(side.heldKeys(), std::vector<int>{64});
    EXPECT_EQ(side.keyboardNoteOff(60), d60);
    EXPECT_EQ(side.heldDegreeCount(d60), 0) << "a count never goes below zero";

    // Degrees are counted again from the keys that sound, and read after transposition.
    owner.sounding[64] = 1;
    side.countHeldDegrees();
    EXPECT_EQ(side.heldDegreeCount(d60), 0);
    EXPECT_EQ(side.heldDegreeCount(d64), 1);
    const int size = owner.scales[0]->getSize();
    owner.transpose = 2;
    // With a transposition of 2, the degree two below the held one is reported as held. The double
    // modulo keeps the argument in range: a degree of 1 gives -1, which becomes 11 in a scale of
    // 12.
    EXPECT_TRUE(side.isDegreeHeld(((d64 - 2) % size + size) % size));
    EXPECT_FALSE(side.isDegreeHeld(d64 % size == 0 ? 1 : 0));

    // A key the map no longer covers is released into undo and in the synthesizer.
    side.setHeldKeys({64, 70});
    {
        auto s = owner.scales[0].lock();
        s->setMappingEntry((70 - s->getTonicKey()) % s->getMapSize(), -1, true);
    }
    EDLEntryList undo;
    // Drops what the earlier steps recorded, so the comparison covers the release alone.
    owner.calls.clear();
    side.releaseUnmappedNotes(undo);
    // 128 is 0x80, a note-off on the first channel. It is sent although sounding has no channel
    // set for key 70: being held is enough.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"synth 128 70", "apply off 70"}));
}

TEST(ScaleSidePart, SoundingStepsFollowTheTranspositionWithinTheScale) {
    FakeOwner owner;
    ScaleSide side(owner);
    const int size = owner.scales[0]->getSize();
    // The table below is worked out for 12 steps, so another default size has to stop the test
    // here.
    ASSERT_EQ(size, 12);
    int key4 = -1;
    // Searches for the lowest key that plays step 4, so the test does not depend on where the
    // default tonic lies.
    for (int k = 0; k < 128 && key4 < 0; ++k)
        if (owner.scales[0]->stepOfKey(k) == 4) key4 = k;
    ASSERT_GE(key4, 0);
    side.keyboardNoteOn(key4, false);
    struct Case {
        int step, transpose, size;
        bool sounding;
    };
    // A step counts as held if step plus transposition, wrapped into the scale, is 4: 11 + 5 = 16
    // and 0 - 8 = -8 both wrap to 4. The step itself must lie within 0 to 11 first, so 12, 16 and
    // -1 fail although their sums also wrap to 4. A size of 0 gives false rather than a division
    // by zero.
    const Case cases[] = {
        {4, 0, 12, true},   {3, 0, 12, false},  {2, 2, 12, true},  {7, -3, 12, true},
        {11, 5, 12, true},  {0, -8, 12, true},  {12, 4, 12, false}, // the period is never a held step
        {-1, 5, 12, false}, {16, 0, 12, false}, {4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << " transpose " << c.transpose);
        EXPECT_EQ(side.isDegreeHeld(c.step, c.transpose, c.size), c.sounding);
    }
    // Step 7 now reads 7 - 3 = 4, the held step.
    owner.transpose = -3;
    EXPECT_TRUE(side.isDegreeHeld(7)) << "the one-argument form takes the owner's transposition";
    EXPECT_FALSE(side.isDegreeHeld(12));
    // The release brings the degree's count back to zero, so the same question is answered with
    // no.
    side.keyboardNoteOff(key4);
    EXPECT_FALSE(side.isDegreeHeld(7));
}

} // namespace
