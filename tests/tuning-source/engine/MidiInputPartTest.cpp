// MIDI input against a small owner: what a message asks the engine to do
// (parameters moved, entries applied and pushed, keys marked sounding).
// Builds without the processing object.
#include "tuning-source/engine/midi/MidiInput.h"

#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/macros/Macros.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Stands in for the engine and writes each request down as a short string, in the order MidiInput
// makes them. Queries give fixed answers, apart from the active index, the control-note filter and
// the sounding keys, which a case can set. Comparing the list of calls therefore checks content,
// order and the absence of further requests.
class FakeOwner : public MidiOwner {
public:
    int getNumScales() const override { return 3; }
    ScaleRef getScale(int) const override { return ScaleRef(); }
    ScaleRef getActiveScale() const override { return ScaleRef(); }
    int getActiveScaleIndex() const override { return activeIndex; }
    int getMorphScaleIndex() const override { return 0; }
    Macros& getGlobalMacros() override { return macros; }
    // The value is written in 127ths and rounded, so expectations need no float comparison: 64/127
    // reads back as "64/127".
    void setParameterAutomated(int32_t index, float value) override {
        calls.push_back("param " + std::to_string(index) + " " + std::to_string(std::lround(value * 127)) + "/127");
    }
    float getParameterPlain(int32_t) override { return 0.f; }
    float getParameterMin(int32_t) override { return 0.f; }
    float getParameterMax(int32_t) override { return 1.f; }
    float valueToNormalized(int32_t, float plain) override { return plain; }
    // Describes the entry without carrying it out, and adds nothing to the undo list.
    void applyEntry(EDLEntryPtr& entry, EDLEntryList&) override { calls.push_back("apply " + describe(*entry)); }
    void pushFollowUpEntry(EDLEntryPtr entry) override { calls.push_back("push " + describe(*entry)); }
    void wakeEditLog() override {}
    void markStateDirty() override {}
    void applyPriorityAdjusters(EDLEntryList*, bool) override { calls.push_back("adjusters"); }
    void updatePriorityAdjusters(bool) override {}
    EngineEditor* engineEditor() const override { return nullptr; }
    void applyLearnMap(const VstEvents*, bool) override {}
    bool filterControlNotes() const override { return filterControl; }
    bool filterUnmappedNotes() const override { return false; }
    bool midiCCPickup() const override { return false; }
    bool isControlNote(int, int) const override { return false; }
    bool isKeyMappedForInput(int) const override { return true; }
    uint16_t soundingChannelsOf(int key) const override { return sounding[static_cast<size_t>(key)]; }
    // Stores the mask as well as recording it, so a later soundingChannelsOf within the same
    // message sees the change.
    void setKeySounding(int key, uint16_t bits) override {
        sounding[static_cast<size_t>(key)] = bits;
        calls.push_back("sounding " + std::to_string(key) + " " + std::to_string(bits));
    }
    void enqueueHostEvent(const VstMidiEvent&) override {}

    // Tells note entries from light entries by their dynamic type and falls back to the kind
    // number. A keyboard entry with any action other than kNoteOn reads as "note off".
    static std::string describe(const EDLEntry& e) {
        if (auto* k = dynamic_cast<const KeyboardEDLEntry*>(&e))
            return std::string(k->action == KeyboardEDLEntry::kNoteOn ? "note on " : "note off ") +
                   std::to_string(k->noteNum) + (k->update ? " retrigger" : "");
        if (dynamic_cast<const ControllerEDLEntry*>(&e)) return "lights";
        return "entry " + std::to_string(e.kind);
    }

    int activeIndex = 0;
    bool filterControl = false;
    // One mask per key with one bit per channel: 0x1 is the first channel, 0x2 the second, 0x3
    // both.
    std::array<uint16_t, 128> sounding{};
    Macros macros{8};
    std::vector<std::string> calls;
};

// Both bounds are narrowed to a byte before packing, so they must be MIDI key numbers from 0 to
// 127.
int32_t noteRange(int low, int high) {
    MacroNoteRange r;
    r.low = static_cast<uint8_t>(low);
    r.high = static_cast<uint8_t>(high);
    return r.pack();
}

// Step word: the high half steps up on (21, 127), the low half down on (22, 127).
constexpr int32_t kStepWord = (21 << 24) | (127 << 16) | (22 << 8) | 127;

TEST(MidiInputPart, MessagesBecomeEngineRequests) {
    // The first three numbers go to setScaleSelectMidi. In the cases, control 3 listens to a
    // controller, 5 to a range of keys, 6 to program changes and 0 to none of these; a stepMidi of
    // -1 means no step word.
    struct Case {
        const char* name;
        int control, midi, stepMidi, activeIndex;
        bool filterControl;
        std::vector<uint8_t> message;
        std::vector<std::string> expected;
    };
    // Parameter 2 selects the scale, and its value is the index over 127: stepping up from 1 asks
    // for 2/127, stepping down for 0/127. Key 60 starts with mask 0x2, so a note-on on the first
    // channel gives 3 and a note-off on the second gives 0. A step needs both its controller and
    // its value, so 22 at 100 does nothing. For a played note the order matters: entry applied,
    // mask set, lights pushed, adjusters run.
    const std::vector<Case> cases = {
        {"controller selects the scale", 3, 20, -1, 0, false, {0xB0, 20, 64}, {"param 2 64/127"}},
        {"another controller leaves it", 3, 20, -1, 0, false, {0xB0, 21, 64}, {}},
        {"program change selects the scale", 6, 0, -1, 0, false, {0xC5, 5, 0}, {"param 2 5/127"}},
        {"step word steps up", 0, 0, kStepWord, 1, false, {0xB0, 21, 127}, {"param 2 2/127"}},
        {"step word stops at the last scale", 0, 0, kStepWord, 3, false, {0xB0, 21, 127}, {"param 2 3/127"}},
        {"step word steps down", 0, 0, kStepWord, 1, false, {0xB0, 22, 127}, {"param 2 0/127"}},
        {"step word needs its value", 0, 0, kStepWord, 1, false, {0xB0, 22, 100}, {}},
        {"a note on a sounding key retriggers", 0, 0, -1, 0, false, {0x90, 60, 100},
         {"apply note on 60 retrigger", "sounding 60 3", "push lights", "adjusters"}},
        {"a control note selects and still plays", 5, noteRange(48, 59), -1, 0, false, {0x90, 50, 100},
         {"param 2 50/127", "apply note on 50", "sounding 50 1", "push lights", "adjusters"}},
        {"a filtered control note only selects", 5, noteRange(48, 59), -1, 0, true, {0x90, 50, 100},
         {"param 2 50/127"}},
        {"a note outside the range plays", 5, noteRange(48, 59), -1, 0, true, {0x90, 61, 100},
         {"apply note on 61", "sounding 61 1", "push lights", "adjusters"}},
        {"a note off releases its channel", 0, 0, -1, 0, false, {0x81, 60, 0},
         {"apply note off 60", "sounding 60 0", "push lights", "adjusters"}},
    };
    for (const Case& c : cases) {
        // A new owner and input for each case, so no calls or sounding keys carry over from the
        // one before.
        FakeOwner owner;
        owner.activeIndex = c.activeIndex;
        owner.filterControl = c.filterControl;
        owner.sounding[60] = 0x2;  // key 60 already sounds on the second channel
        MidiInput input(owner);
        input.setScaleSelectMidi(false, c.control, c.midi, c.stepMidi);
        EDLEntryList undo;
        input.handleMidiMessage(c.message.data(), false, undo);
        EXPECT_EQ(owner.calls, c.expected) << c.name;
    }
}

} // namespace
