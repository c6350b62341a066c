// The MIDI selection menu of the active (or morph) scale: its note, controller
// or program-change source, the learn entries, and the increment and
// decrement controllers with the choices that would clash greyed.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <cstdio>

#include "Libraries/Plugin/MIDIMap.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/ScaleStepWord.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// Rebuilds the MIDI menu of one scale from three engine reads: the source type, the packed source
// word and the packed step word. The step word is split into an increment and a decrement half,
// and each half decides which choices are greyed in the other's lists. Every learn block compares
// the pending learn with the stored mapping, and its state goes to the editor or to a member. The
// same code serves the active and the morph scale, which differ in the engine reads, the menu tags
// and the learn parameter.
constexpr int kMorphTagOffset = 12;

enum ScaleMidiSource { kSourceNone = 0, kSourceCC = 3, kSourceCC14 = 4, kSourceNote = 5, kSourceProgram = 6 };

// One half of the step word: a controller and a value, each set or not.
struct StepHalf {
    // Minus one means not set, so loops over 0 to 127 can compare against either field without a
    // match.
    int cc = -1, value = -1;
    bool ccSet() const { return cc >= 0; }
    bool valueSet() const { return value >= 0; }
    bool bothSet() const { return ccSet() && valueSet(); }
};

// Controller and value are read separately: a number of 128 or more leaves cc at -1, while the
// value depends on its own flag. A half can therefore hold a value without a controller, or the
// reverse.
StepHalf incrementOf(int32_t w) {
    StepHalf h;
    if (stepword::highNumber(w) < 128) h.cc = stepword::highNumber(w);
    if (stepword::highSet(w)) h.value = stepword::highValue(w);
    return h;
}

StepHalf decrementOf(int32_t w) {
    StepHalf h;
    if (stepword::lowNumber(w) < 128) h.cc = stepword::lowNumber(w);
    if (stepword::lowSet(w)) h.value = stepword::lowValue(w);
    return h;
}

} // namespace

// The tag here is a parameter number (2 or 3 below), not a menu tag. It doesn't tell the three
// learns of a scale apart; pendingScaleLearn_ does that, with 1 for the source, 2 for increment
// and 3 for decrement.
bool EditorMenus::learnWaitsFor(int tag) const { return ed_.midiMap().getLearnTag() == tag; }

void EditorMenus::buildScaleMidiMenu(COptionMenu* menu, bool morph) {
    if (!menu) return;
    emptyMenu(menu);
    const EngineFace& engine = ed_.engine();
    const int type = engine.scaleReads().getScaleMidiControl(morph);
    const int32_t v = engine.scaleReads().getScaleMidi(morph);
    const int32_t d = engine.scaleReads().getScaleStepMidi(morph);
    const int offset = morph ? kMorphTagOffset : 0;
    // Takes the active scale's tag and shifts it by 12 for the morph scale, so the two menus never
    // share a sub-menu tag for the same choice.
    auto tagOf = [offset](int activeTag) { return activeTag + offset; };
    const StepHalf inc = incrementOf(d), dec = decrementOf(d);
    char text[64];

    // Note source.
    const MacroNoteRange range = MacroNoteRange::unpack(v);
    ValueMenu* note = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleNote")), kOwnChecks);
    ValueMenu* channel = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleNoteChannel")), kOwnChecks);
    // This entry takes position 0, which puts channel c at position c.
    addEntry(channel, "Any channel");
    for (int c = 1; c <= 16; ++c) {
        std::snprintf(text, sizeof text, "Channel %d", c);
        addEntry(channel, text);
    }
    ValueMenu* low = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleNoteRangeLo")), kOwnChecks);
    ValueMenu* high = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleNoteRangeHi")), kOwnChecks);
    for (int k = 0; k < 128; ++k) {
        addEntry(low, keyTitle(k));
        addEntry(high, keyTitle(k));
    }
    if (type == kSourceNote) {
        // The unpacked channel counts from zero: 0 ticks Channel 1, and -1 would tick Any channel.
        checkSingle(channel, range.channel + 1);
        // The stored bits, as they are: a start above the end is shown so.
        checkSingle(low, v & 0x7f);
        checkSingle(high, (v >> 8) & 0x7f);
    }
    addSubMenu(note, channel, "Channel");
    addSubMenu(note, low, "Key range start");
    addSubMenu(note, high, "Key range end");
    const long mapStart = addEntry(note, "Map range start to scale 1");
    if (type == kSourceNote && range.relative) checkMultiple(note, mapStart);

    // Controller source: a controller the step word uses is greyed.
    ValueMenu* controller = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleCC")), kOwnChecks);
    for (int c = 0; c < 128; ++c) {
        std::snprintf(text, sizeof text, "CC%d", c);
        const long at = addEntry(controller, text);
        // A step half greys its controller only once its value is set as well. With increment on
        // CC20 value 5, CC20 can't be picked as the source; with CC20 alone it still can.
        if ((c == inc.cc && inc.valueSet()) || (c == dec.cc && dec.valueSet())) controller->setEntryEnabled(at, false);
    }
    if (type == kSourceCC) checkSingle(controller, v & 0x7f);

    addSubMenu(menu, note, "Note on");
    addSubMenu(menu, controller, "CC");
    addEntry(menu, "Program change");
    menu->addSeparator();
    // These positions rely on Note on, CC and Program change being the first three entries.
    if (type == kSourceNote) checkSingle(menu, 0);
    else if (type == kSourceCC) checkSingle(menu, 1);
    else if (type == kSourceProgram) checkSingle(menu, 2);

    // Learn of the source.
    const int parameter = morph ? 3 : 2; // kMorphScale, kScale
    // State 0 offers Learn, 1 offers Cancel and 2 offers Relearn and Unlearn. A pending learn wins
    // over an existing mapping.
    int state = 0;
    if (learnWaitsFor(parameter) && pendingScaleLearn_ == 1) state = 1;
    else if (type != kSourceNone) state = 2;
    if (state == 1) {
        addEntry(menu, "Cancel learn");
    } else if (state == 2) {
        addEntry(menu, "Relearn...");
        addEntry(menu, "Unlearn");
    } else {
        addEntry(menu, "Learn...");
    }
    // State 2 adds two entries and the others one, so all that follows in the menu sits one place
    // lower in state 2.
    ed_.setLearnMenuState(state);
    menu->addSeparator();

    // Increment and decrement: the source's controllers (a 14-bit source's
    // second one too) and the other half's clashing choices are greyed.
    const int s = type == kSourceCC || type == kSourceCC14 ? (v & 0x7f) : -1;
    // A 14-bit controller sends its fine part 32 numbers higher, so CC1 also occupies CC33.
    const int s2 = type == kSourceCC14 ? s + 32 : -1;
    // The halves may share a controller or a value, but not both. With increment CC20 value 1 and
    // decrement CC21 value 1, CC21 is greyed for increment and CC20 for decrement. With CC20 on
    // both, each half's value is greyed in the other's value list.
    const bool valuesEqual = inc.valueSet() && dec.valueSet() && inc.value == dec.value;
    const bool ccsEqual = inc.ccSet() && dec.ccSet() && inc.cc == dec.cc;
    ValueMenu* incCC = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleIncrementCC")), kOwnChecks);
    ValueMenu* incValue = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleIncrementVal")), kOwnChecks);
    ValueMenu* decCC = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleDecrementCC")), kOwnChecks);
    ValueMenu* decValue = newMenu(tagOf(guiTag("kScaleListMenuMidiScaleDecrementVal")), kOwnChecks);
    // The ccSet test is needed because s and s2 are also -1 when there is no controller source,
    // and an unset half would match them.
    const bool incOnSource = inc.ccSet() && (inc.cc == s || inc.cc == s2);
    const bool decOnSource = dec.ccSet() && (dec.cc == s || dec.cc == s2);
    for (int j = 0; j < 128; ++j) {
        std::snprintf(text, sizeof text, "CC%d", j);
        // This position is reused for all four lists, which works only while each gets exactly one
        // entry per pass.
        const long at = addEntry(incCC, text);
        addEntry(decCC, text);
        if (j == s || j == s2) {
            incCC->setEntryEnabled(at, false);
            decCC->setEntryEnabled(at, false);
        } else if (valuesEqual) {
            if (j == dec.cc) incCC->setEntryEnabled(at, false);
            if (j == inc.cc) decCC->setEntryEnabled(at, false);
        }
        addEntry(incValue, std::to_string(j));
        addEntry(decValue, std::to_string(j));
        // A half sitting on the source's own controller has its whole value list greyed, until
        // another controller is chosen.
        if (incOnSource || (ccsEqual && j == dec.value)) incValue->setEntryEnabled(at, false);
        if (decOnSource || (ccsEqual && j == inc.value)) decValue->setEntryEnabled(at, false);
    }
    if (inc.ccSet()) checkSingle(incCC, inc.cc);
    if (inc.valueSet()) checkSingle(incValue, inc.value);
    if (dec.ccSet()) checkSingle(decCC, dec.cc);
    if (dec.valueSet()) checkSingle(decValue, dec.value);

    // Builds the sub-menu of one half and writes its learn state through the reference, so
    // increment and decrement keep separate states.
    auto stepMenu = [&](int tag, COptionMenu* ccs, COptionMenu* values, const StepHalf& half, int pending,
                        int& learnState) {
        ValueMenu* sub = newMenu(tagOf(tag), kOwnChecks);
        addSubMenu(sub, ccs, "CC");
        addSubMenu(sub, values, "Value");
        sub->addSeparator();
        if (half.bothSet()) {
            // This greyed line is shown only for a complete mapping, and moves the learn entries
            // down by one when present.
            std::snprintf(text, sizeof text, "Mapped to CC%d value %d", half.cc, half.value);
            sub->setEntryEnabled(addEntry(sub, text), false);
        }
        learnState = 0;
        if (learnWaitsFor(parameter) && pendingScaleLearn_ == pending) learnState = 1;
        else if (half.bothSet()) learnState = 2;
        if (learnState == 1) {
            addEntry(sub, "Cancel learn");
        } else if (learnState == 2) {
            addEntry(sub, "Relearn...");
            addEntry(sub, "Unlearn");
        } else {
            addEntry(sub, "Learn...");
        }
        return sub;
    };
    ValueMenu* increment = stepMenu(guiTag("kScaleListMenuMidiScaleIncrement"), incCC, incValue, inc, 2, incrementLearn_);
    ValueMenu* decrement = stepMenu(guiTag("kScaleListMenuMidiScaleDecrement"), decCC, decValue, dec, 3, decrementLearn_);
    const long incAt = addSubMenu(menu, increment, "Increment");
    const long decAt = addSubMenu(menu, decrement, "Decrement");
    // Both halves can be ticked together and beside the source's tick, hence checkMultiple.
    if (inc.bothSet()) checkMultiple(menu, incAt);
    if (dec.bothSet()) checkMultiple(menu, decAt);
}

} // namespace zirade
