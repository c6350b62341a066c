/*
 * Builds, describes and applies edits of a single macro. The factories fill the numeric fields,
 * and entries that carry step mods get their lists filled afterwards. applyMacroEntry finds the
 * list named by scale, changes the macro under the list's guard, and builds an inverse entry as it
 * goes. Flags set under the guard decide which engine calls run once it is released; then the
 * inverse goes to target and the entry to the editor. Undo works by applying the inverse through
 * the same function, so each case must leave in it what that same switch needs to go back.
 */
#include "tuning-source/editlog/MacroEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

using edltext::number;

// Looked up by action number, so the order has to follow the Action enum. Adding an action without
// a name still compiles: the array is sized by kActionCount and the last slot would silently be a
// null pointer.
const char* const MacroEDLEntry::kActionNames[kActionCount] = {
    "none", "type", "op", "scaling", "midi", "generator", "generatorAmt", "generatorDiscreteVal",
    "ratioModRatioIndex", "ratioModDiscreteRatioIndex", "ratioModAmt", "ratioModDiscreteVal",
    "ratioModAllDiscreteVals", "insertRatioMod", "removeRatioMod", "insertDiscreteRatioMod",
    "removeDiscreteRatioMod", "macroParam", "randomRegen", "randomStep", "randomStepDrop", "randomSeed", "parallel",
    "resetDrift", "resetDriftMidi"};

namespace {

// These two actions overwrite the random table or the drift, and applyMacroEntry stores no inverse
// for them, so the entry is marked as not undoable from the start.
uint8_t undoableAction(int32_t action) {
    return (action == MacroEDLEntry::kRandomSeed || action == MacroEDLEntry::kResetDrift) ? 0 : 1;
}

}  // namespace

// The parameters run action, scale, macro, while the members are declared with scale after the
// values. Scale and macro have the same type, so a swapped call compiles without complaint. Both
// lists start empty and update starts at 1; a caller that wants otherwise sets them on the
// finished entry.
MacroEDLEntry::MacroEDLEntry(int32_t action, int32_t scale, int32_t macro, double value, double value2,
                             int32_t stepModIndex, int32_t discreteValIndex, int32_t midiControl)
    : EDLEntry(EDLKind::kMacro, undoableAction(action)), action(action), macro(macro), value(value), value2(value2),
      scale(scale), stepModIndex(stepModIndex), discreteValIndex(discreteValIndex), midiControl(midiControl) {}

// The moved-from entry keeps its numbers but its two lists are empty afterwards, so applying it
// again as an insertion would be refused for carrying nothing. A new field has to be added here by
// hand, or it falls back to its default on a move.
MacroEDLEntry::MacroEDLEntry(MacroEDLEntry&& other) noexcept
    : EDLEntry(other.kind, other.undoable, other.index, other.sourceId, other.sourceSubId), action(other.action),
      macro(other.macro), value(other.value), value2(other.value2), scale(other.scale),
      stepModIndex(other.stepModIndex), discreteValIndex(other.discreteValIndex), midiControl(other.midiControl),
      ratioMods(std::move(other.ratioMods)), discreteRatioMods(std::move(other.discreteRatioMods)),
      update(other.update) {}

// Gives one line of numbers, then a further line for each step mod carried. The int64_t casts
// choose the integer form of number; value and value2 go through the floating-point one.
std::string MacroEDLEntry::describeText() const {
    std::string text = std::string("MacroEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
                       ", scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
                       ", value=" + number(value) + ", value2=" + number(value2) +
                       ", stepModIndex=" + number(int64_t(stepModIndex)) +
                       ", discreteValIndex=" + number(int64_t(discreteValIndex)) +
                       ", midiControl=" + number(int64_t(midiControl));
    // The lists own their elements through pointers that may be null, so a null is passed over
    // instead of being read.
    for (const auto& mod : ratioMods) {
        if (!mod)
            continue;
        text += "\nratioMod: ratios=" + edltext::join(mod->steps) + " amtNum=" + number(mod->amountNum) +
                ", amtDen=" + number(mod->amountDen);
    }
    for (const auto& mod : discreteRatioMods) {
        if (!mod)
            continue;
        text += "\ndiscreteRatioMod: discreteRatio=" + number(int64_t(mod->discreteStep)) + ", discreteVals=";
        for (size_t i = 0; i < mod->values.size(); ++i) {
            if (i)
                text += ", ";
            // The quotient is written, not the pair: a num of 3 and a den of 2 come out as the
            // text for 1.5, so 6 over 4 reads the same in this text.
            text += number(mod->values[i].num / mod->values[i].den);
        }
    }
    return text;
}

// Integer values widen to double without loss and toInt brings them back unchanged when the entry
// is applied. This is the only factory here that sets midiControl, so a kMidi edit with a mode
// other than 0 needs it or the constructor.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntry(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                 int32_t value2, int32_t stepModIndex, int32_t discreteValIndex,
                                                 int32_t midiControl) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, discreteValIndex,
                                           midiControl);
}

// The arguments left out become 0, and some actions do read them. With kType, for example, value2
// and midiControl are written to the macro, so its midiCC and midiControl both become 0.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithValue(int32_t action, int32_t scale, int32_t macro, double value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

// What value2 means depends on the action: kType takes it as the new midiCC, kRandomRegen and
// kResetDriftMidi as the midi setting that goes with the trigger.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForValue(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

// Passes both values as doubles with a step mod index; the discrete value index stays 0, which
// kRatioModDiscreteVal would take as the first value.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryForToggle(int32_t action, int32_t scale, int32_t macro, double value,
                                                          double value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

// Suits actions that read no value, such as kRandomSeed and kResetDrift. With others the zeros
// count as real settings: kOp would set op to 0.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryBare(int32_t action, int32_t scale, int32_t macro) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, 0.0, 0.0, 0, 0, 0);
}

// For a removal, value is the number of step mods to take out and stepModIndex the first of them;
// a value of 0 is refused when the entry is applied.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithIndex(int32_t action, int32_t scale, int32_t macro,
                                                          int32_t value, int32_t value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

// Takes doubles so that the two parts of an amount, such as 1.5 over 1.25, arrive without
// rounding.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPair(int32_t action, int32_t scale, int32_t macro, double value,
                                                         double value2, int32_t stepModIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, 0, 0);
}

// The only factory besides makeMacroEDLEntry that can pick one of the discrete values;
// kRatioModDiscreteVal accepts indices 0 to 127.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithPairAndValueIndex(int32_t action, int32_t scale, int32_t macro,
                                                                      double value, double value2,
                                                                      int32_t stepModIndex,
                                                                      int32_t discreteValIndex) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, stepModIndex, discreteValIndex, 0);
}

// The byte widens to 0 to 255, never negative. For kParallel anything but 0 switches it on.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithFlagValue(int32_t action, int32_t scale, int32_t macro,
                                                              uint8_t value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

// The float widens exactly, so its own rounding stays visible: 0.1f is carried as roughly
// 0.1000000015, not as 0.1.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryFromFloat(int32_t action, int32_t scale, int32_t macro, float value) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, 0.0, 0, 0, 0);
}

// Mixes a float value with an integer value2; a packed step controller fits in value2, since a
// double holds each int32_t exactly.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInt(int32_t action, int32_t scale, int32_t macro, float value,
                                                        int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithTwoInts(int32_t action, int32_t scale, int32_t macro,
                                                            int32_t value, int32_t value2) {
    return std::make_unique<MacroEDLEntry>(action, scale, macro, value, value2, 0, 0, 0);
}

// Forwards so that both names build the same entry; a change to the one below it in the call
// reaches this one too.
std::unique_ptr<MacroEDLEntry> makeMacroEDLEntryWithInts(int32_t action, int32_t scale, int32_t macro, int32_t value,
                                                         int32_t value2) {
    return makeMacroEDLEntryWithTwoInts(action, scale, macro, value, value2);
}

} // namespace zirade

// ---- applying kind 25 ----

#include "tuning-source/editlog/EditedMacroList.h"
#include "tuning-source/editlog/EntryHandlers.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

// A half of a packed step controller counts as learned when its companion
// byte has the top bit clear and its number byte is at most 127.
bool halfLearned(uint32_t s, int shift) {
    // With shift 16 the companion byte is bits 16 to 23 and the number bits 24 to 31; with shift 0
    // they are bits 0 to 7 and 8 to 15. For 0x4A01FFFF the high half is learned with number 74,
    // while the low half is not, as its companion 0xFF has the top bit set.
    return ((s >> shift) & 0x80u) == 0 && ((s >> (shift + 8)) & 0xffu) <= 127;
}
// Means something only when halfLearned holds for the same shift; otherwise the byte may be
// anything up to 255.
int halfNumber(uint32_t s, int shift) { return static_cast<int>((s >> (shift + 8)) & 0xffu); }

// Applying the same step twice gives back the same set, which is why the toggling actions use
// their own value as the inverse. Starting from {1, 4}, toggling 3 gives {1, 3, 4} and toggling it
// again gives {1, 4}.
void toggleStep(std::vector<int32_t>& steps, int step) {
    if (std::find(steps.begin(), steps.end(), step) != steps.end()) {
        steps.erase(std::remove(steps.begin(), steps.end(), step), steps.end());
    } else {
        // Sorting keeps the result independent of the order of the edits, so undoing a removal
        // puts the step back in its old place.
        steps.push_back(step);
        std::sort(steps.begin(), steps.end());
    }
}

int toInt(double v) {
    // Converting a double outside the int range is undefined in C++, so the value is brought into
    // range first. Infinity becomes the largest int; minus infinity and NaN become the smallest,
    // since NaN > 0 is false. Fractions are cut towards zero: 2.9 gives 2.
    if (!std::isfinite(v)) return v > 0 ? 2147483647 : -2147483647 - 1;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// MIDI learn; false when nothing changed.
bool learnMidi(Macro& m, const MacroEDLEntry& e) {
    // midiControl is the mode to learn, value its number and value2 the packed step controllers.
    // The range and kind checks all come before the first write, so an edit refused by them leaves
    // the macro untouched.
    const int mode = e.midiControl;
    const int v = toInt(e.value);
    if ((mode == 3 && (v < 0 || v > 127)) || (mode == 4 && (v < 0 || v > 31)) ||
        (mode == 5 && ((static_cast<uint32_t>(v) >> 16) & 0x7fu) > 16) || (mode == 8 && e.value >= 2048))
        return false;
    // These two kinds take only modes 0, 3 and 5; the reference frequency step below takes only 0
    // and 3.
    if ((m.type == kMacroKindSwitch || m.type == kMacroKindTranspose) && mode != 0 && mode != 3 && mode != 5)
        return false;
    if (m.type == kMacroKindRefFreqStep && mode != 0 && mode != 3) return false;
    const int oldControl = m.midiControl, oldCC = m.midiCC, oldStep = m.stepCC;
    if (mode == 5) {
        m.midiControl = 5;
        m.midiCC = MacroNoteRange::unpack(v).pack();
    } else if (mode == 3 || mode == 4) {
        // Mode 4 stores 0 to 31 but is compared with 32 added, so a value of 7 is checked as 39.
        // If a learned half already has that number, control and CC stay as they were, yet the
        // step controllers below are still considered.
        const int number = mode == 4 ? v + 32 : v;
        if (!m.matchesLearnedNumberHigh(number) && !m.matchesLearnedNumberLow(number)) {
            m.midiControl = mode;
            m.midiCC = v;
        }
    } else {
        m.midiControl = mode;
        m.midiCC = v;
    }
    // value2 is a bit pattern held as a signed number: -1 stands for 0xFFFFFFFF, in which neither
    // half is learned. Given as 4294967295 it would be clamped to 0x7FFFFFFF and lose its top bit.
    const uint32_t s = static_cast<uint32_t>(toInt(e.value2));
    const bool high = halfLearned(s, 16), low = halfLearned(s, 0);
    auto names = [&](int number) {
        return (high && halfNumber(s, 16) == number) || (low && halfNumber(s, 0) == number);
    };
    // Reads midiCC after the writes above, so the step controllers are tested against the number
    // the macro has now. One number must not serve both the macro and a step half, nor both halves
    // with equal companion bytes: 0x07010701 is refused for that last reason, 0x07010702 is not.
    bool refuse = m.isControllerLearnMode() && names(m.midiCC);
    refuse = refuse || (mode == 4 && names(m.midiCC + 32));
    refuse = refuse || (high && low && halfNumber(s, 16) == halfNumber(s, 0) &&
                        ((s >> 16) & 0xffu) == (s & 0xffu));
    if (!refuse) m.stepCC = static_cast<int32_t>(s);
    // A refused step part does not undo a control change made above, so the comparison with the
    // old values decides whether there is anything to store.
    return m.midiControl != oldControl || m.midiCC != oldCC || m.stepCC != oldStep;
}

// Keeps the address of the edit and zeroes both values, which the caller must fill in. update is
// set to 1 even when the entry came with 0, because undoing has to write to the macro.
std::unique_ptr<MacroEDLEntry> inverseOf(const MacroEDLEntry& e, int action) {
    auto inverse = std::make_unique<MacroEDLEntry>(action, e.scale, e.macro, 0.0, 0.0, e.stepModIndex,
                                                   e.discreteValIndex, e.midiControl);
    inverse->update = 1;
    return inverse;
}

// The negative test comes before the cast; otherwise -1 would turn into a huge size_t. It does not
// say whether the element itself is null, so callers test that as well.
template <class T>
bool validIndex(const std::vector<T>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

} // namespace

// An entry of another type, an unknown list or a macro out of range returns at once, with no
// inverse and no message. A case that refuses its values only breaks: no inverse is stored, but an
// editor showing the list still gets the entry.
void applyMacroEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MacroEDLEntry*>(entry.get());
    if (!e) return;
    const EditedMacroList edited = editedMacroList(plug, e->scale);
    if (!edited) return;
    Macros& list = *edited.list;
    const bool live = edited.live;
    std::unique_ptr<MacroEDLEntry> inverse;
    // Follow-ups, run once the list is unlocked.
    bool tuning = false, tuningAlways = false, controlNotes = false, morphs = false, adjusters = false;
    // Only plain flags leave the guarded block. The macro pointer m must not be used after it,
    // since the list may change once the guard is gone.
    bool snapThis = false, snapAll = false, resetLinks = false;
    int adjusterStep = -1;
    {
        EditedMacroList::Guard guard(edited);
        // kParallel concerns the whole list, so its macro number is not checked and m stays null;
        // its case must not touch m.
        if (e->action != MacroEDLEntry::kParallel && (e->macro < 0 || e->macro >= list.count())) return;
        Macro* m = e->action == MacroEDLEntry::kParallel ? nullptr : list.at(e->macro);
        const int macroParameter = edited.first + e->macro;
        switch (e->action) {
        case MacroEDLEntry::kType: {
            const int kind = toInt(e->value);
            if (kind < -1 || kind > 9) break;
            const int oldKind = m->effectiveKind();
            inverse = inverseOf(*e, MacroEDLEntry::kType);
            inverse->value = oldKind;
            inverse->value2 = m->midiCC;
            inverse->midiControl = m->midiControl;
            // A bypassed macro keeps a type of its own: the inverse carries it
            // (as -2 - type) so that undoing a change of type is exact.
            if (oldKind == -1) inverse->stepModIndex = -2 - m->type;
            // For example, a bypassed macro of type 3 leaves -5 in the inverse, and undoing reads
            // back -2 + 5 = 3. The range test keeps ordinary step mod indices, which are 0 or
            // more, from being taken as a type.
            if (kind == -1 && e->stepModIndex <= -2 && e->stepModIndex > -2 - kNumMacroKinds)
                m->type = -2 - e->stepModIndex;
            m->midiCC = toInt(e->value2);
            m->midiControl = e->midiControl;
            m->setType(kind);
            m->driftOffset = 0;
            m->driftRatio = 1.0;
            // The counts of kinds belong to the list, so they have to be renewed after setType and
            // before the guard is released.
            list.recountKinds();
            const int newKind = m->effectiveKind();
            resetLinks = true;
            if (live) {
                if (newKind == kMacroKindTranspose)
                    m->lastControlValue = m->transposeType >= 2 && m->allowDrift && m->resetDriftTrigger == 1
                                              ? std::round(plug.parameters().editParameterPlain(macroParameter))
                                              : -1.f;
                else if (newKind == kMacroKindRefFreqStep)
                    m->lastControlValue = -1.f;
                // Both the old and the new kind are looked at, because a macro that stops being a
                // morph, adjuster or control needs the follow-up as much as one that becomes it.
                morphs = oldKind == kMacroKindScaleMorph || newKind == kMacroKindScaleMorph;
                adjusters = e->scale == -1 &&
                            (oldKind == kMacroKindPriorityAdjuster || newKind == kMacroKindPriorityAdjuster);
                controlNotes = isMacroControlKind(oldKind) || isMacroControlKind(newKind) || oldKind == -1 ||
                               newKind == -1;
                if (newKind == kMacroKindSnapToRatio) snapThis = true;
                else tuning = true;
            }
            break;
        }
        case MacroEDLEntry::kOp: {
            // Written as a negated range so that NaN, which fails every comparison, is refused
            // too. 2.9 passes and is stored as 2.
            if (!(e->value >= 0 && e->value < 3)) break;
            inverse = inverseOf(*e, MacroEDLEntry::kOp);
            inverse->value = m->op;
            m->op = toInt(e->value);
            if (e->scale == -1 && m->effectiveKind() == kMacroKindPriorityAdjuster && m->adjusterStep != -1) {
                if (m->adjusterTemporary)
                    m->lastControlValue = m->pickup == 0 ? plug.parameters().editParameterValue(macroParameter) : -1.f;
                else
                    adjusterStep = m->adjusterStep;
            } else if (m->effectiveKind() == kMacroKindRandomise) {
                m->lastControlValue = m->regenTrigger == 1 ? plug.parameters().editParameterValue(macroParameter) : -1.f;
            }
            tuning = live;
            break;
        }
        case MacroEDLEntry::kMidi: {
            // Saved before learnMidi, which overwrites them in place. The inverse goes through
            // learnMidi as well, so the old numbers are put in the fields where it reads them.
            const int oldControl = m->midiControl, oldCC = m->midiCC, oldStep = m->stepCC;
            if (!learnMidi(*m, *e)) break;
            inverse = inverseOf(*e, MacroEDLEntry::kMidi);
            inverse->value = oldCC;
            inverse->value2 = oldStep;
            inverse->midiControl = oldControl;
            controlNotes = live;
            break;
        }
        case MacroEDLEntry::kRatioModRatioIndex:
            if (!validIndex(m->stepMods, e->stepModIndex) || !m->stepMods[e->stepModIndex]) break;
            // Toggling undoes itself, so the inverse carries the same step and not an old value.
            toggleStep(m->stepMods[e->stepModIndex]->steps, toInt(e->value));
            inverse = inverseOf(*e, e->action);
            inverse->value = e->value;
            tuning = live;
            break;
        case MacroEDLEntry::kRatioModDiscreteRatioIndex:
            if (!validIndex(m->discreteStepMods, e->stepModIndex) || !m->discreteStepMods[e->stepModIndex]) break;
            inverse = inverseOf(*e, e->action);
            inverse->value = m->discreteStepMods[e->stepModIndex]->discreteStep;
            m->discreteStepMods[e->stepModIndex]->discreteStep = toInt(e->value);
            tuning = live;
            break;
        case MacroEDLEntry::kRatioModAmt: {
            if (!validIndex(m->stepMods, e->stepModIndex) || !m->stepMods[e->stepModIndex]) break;
            MacroStepMod& mod = *m->stepMods[e->stepModIndex];
            // The swap leaves the old amount in the entry, from where it is copied to the inverse:
            // a mod at 3/2 with an entry of 5/4 ends at 5/4 with 3/2 in the inverse. With update 0
            // the mod is left alone and the entry's values go to the inverse as they are, so they
            // must already be the amount to return to.
            if (e->update) {
                std::swap(mod.amountNum, e->value);
                std::swap(mod.amountDen, e->value2);
            }
            inverse = inverseOf(*e, e->action);
            inverse->value = e->value;
            inverse->value2 = e->value2;
            tuning = live;
            break;
        }
        case MacroEDLEntry::kRatioModDiscreteVal: {
            if (!validIndex(m->discreteStepMods, e->stepModIndex) || !m->discreteStepMods[e->stepModIndex]) break;
            // Checked before the reference is formed, since the access below does no checking of
            // its own. The swap and the meaning of update are the same as for kRatioModAmt.
            if (e->discreteValIndex < 0 || e->discreteValIndex > 127) break;
            Ratio& r = m->discreteStepMods[e->stepModIndex]->values[static_cast<size_t>(e->discreteValIndex)];
            if (e->update) {
                std::swap(r.num, e->value);
                std::swap(r.den, e->value2);
            }
            inverse = inverseOf(*e, e->action);
            inverse->value = e->value;
            inverse->value2 = e->value2;
            tuning = live;
            break;
        }
        case MacroEDLEntry::kRatioModAllDiscreteVals:
            if (!validIndex(m->discreteStepMods, e->stepModIndex) || !m->discreteStepMods[e->stepModIndex] ||
                e->discreteRatioMods.empty() || !e->discreteRatioMods.front())
                break;
            // Exchanges the whole set of values and hands the object now holding the old ones to
            // the inverse, without copying. Only the first carried mod is used, and its own
            // discreteStep is not applied.
            std::swap(m->discreteStepMods[e->stepModIndex]->values, e->discreteRatioMods.front()->values);
            inverse = inverseOf(*e, e->action);
            inverse->discreteRatioMods.push_back(std::move(e->discreteRatioMods.front()));
            e->discreteRatioMods.clear();
            tuning = live;
            break;
        case MacroEDLEntry::kInsertRatioMod:
        case MacroEDLEntry::kInsertDiscreteRatioMod: {
            const bool discrete = e->action == MacroEDLEntry::kInsertDiscreteRatioMod;
            const size_t have = discrete ? m->discreteStepMods.size() : m->stepMods.size();
            const size_t carried = discrete ? e->discreteRatioMods.size() : e->ratioMods.size();
            // An index equal to the present size is allowed and appends; anything beyond it would
            // be an invalid insertion point.
            if (carried == 0 || e->stepModIndex < 0 || static_cast<size_t>(e->stepModIndex) > have) break;
            inverse = inverseOf(*e, discrete ? MacroEDLEntry::kRemoveDiscreteRatioMod : MacroEDLEntry::kRemoveRatioMod);
            // The removal needs a count as well as a place: inserting two mods at index 1 gives an
            // inverse that removes 2 from index 1.
            inverse->value = static_cast<double>(carried);
            if (discrete)
                m->discreteStepMods.insert(m->discreteStepMods.begin() + e->stepModIndex,
                                           std::make_move_iterator(e->discreteRatioMods.begin()),
                                           std::make_move_iterator(e->discreteRatioMods.end()));
            else
                m->stepMods.insert(m->stepMods.begin() + e->stepModIndex, std::make_move_iterator(e->ratioMods.begin()),
                                   std::make_move_iterator(e->ratioMods.end()));
            // Moving out of the pointers leaves nulls behind, so the lists are cleared before the
            // entry reaches the editor.
            e->ratioMods.clear();
            e->discreteRatioMods.clear();
            tuning = live;
            break;
        }
        case MacroEDLEntry::kRemoveRatioMod:
        case MacroEDLEntry::kRemoveDiscreteRatioMod: {
            const bool discrete = e->action == MacroEDLEntry::kRemoveDiscreteRatioMod;
            const int have = static_cast<int>(discrete ? m->discreteStepMods.size() : m->stepMods.size());
            const int n = toInt(e->value);
            // Comparing with have - n avoids adding index and n, which could overflow. With 5 mods
            // and n = 2, index 3 is the last one accepted and 4 is refused.
            if (e->stepModIndex < 0 || n < 1 || e->stepModIndex > have - n) break;
            inverse = inverseOf(*e, discrete ? MacroEDLEntry::kInsertDiscreteRatioMod : MacroEDLEntry::kInsertRatioMod);
            const auto from = e->stepModIndex;
            if (discrete) {
                auto first = m->discreteStepMods.begin() + from;
                // The mods are moved to the inverse before the erase, which then removes only the
                // empty pointers. The other order would destroy what undo needs.
                inverse->discreteRatioMods.assign(std::make_move_iterator(first), std::make_move_iterator(first + n));
                m->discreteStepMods.erase(first, first + n);
            } else {
                auto first = m->stepMods.begin() + from;
                inverse->ratioMods.assign(std::make_move_iterator(first), std::make_move_iterator(first + n));
                m->stepMods.erase(first, first + n);
            }
            tuning = live;
            break;
        }
        case MacroEDLEntry::kRandomRegen:
        case MacroEDLEntry::kResetDriftMidi: {
            // Both actions have the same layout, a trigger of 0 to 3 in value and a midi setting
            // in value2, so references pick the pair of fields and the rest is shared.
            if (!(e->value >= 0 && e->value < 4)) break;
            const bool regen = e->action == MacroEDLEntry::kRandomRegen;
            int32_t& trigger = regen ? m->regenTrigger : m->resetDriftTrigger;
            int32_t& midi = regen ? m->regenMidi : m->resetDriftMidi;
            inverse = inverseOf(*e, e->action);
            inverse->value = trigger;
            inverse->value2 = midi;
            trigger = toInt(e->value);
            midi = toInt(e->value2);
            controlNotes = tuning = live;
            break;
        }
        case MacroEDLEntry::kRandomStep:
            toggleStep(m->randomSteps, toInt(e->value));
            inverse = inverseOf(*e, e->action);
            inverse->value = e->value;
            tuning = live;
            break;
        case MacroEDLEntry::kRandomStepDrop: {
            if (e->ratioMods.empty() || !e->ratioMods.front()) break;
            auto old = std::make_unique<MacroStepMod>();
            old->amountNum = m->randomAmount.num;
            old->amountDen = m->randomAmount.den;
            // The old steps and amount go to the inverse, but only the steps are replaced;
            // randomAmount stays as it is. The new steps are copied, so the entry still holds them
            // when it is posted.
            old->steps = m->randomSteps;
            m->randomSteps = e->ratioMods.front()->steps;
            inverse = inverseOf(*e, e->action);
            inverse->ratioMods.push_back(std::move(old));
            tuning = live;
            break;
        }
        case MacroEDLEntry::kRandomSeed:
            m->refillRandomTable();
            // Posted even when the list is not live, unlike the updates of the other cases, which
            // follow live. No inverse is made, in line with undoableAction.
            tuningAlways = true;
            break;
        case MacroEDLEntry::kParallel:
            inverse = inverseOf(*e, e->action);
            inverse->value = list.isParallel() ? 1.0 : 0.0;
            // The macro number of the entry was never checked for this action, so the inverse gets
            // a plain 0.
            inverse->macro = 0;
            list.setParallel(e->value != 0);
            snapAll = live;
            break;
        case MacroEDLEntry::kResetDrift:
            // The offset is counted from 64, with the parameter rounded to the nearest whole
            // number first: a plain value of 70 gives 6, and 64 gives 0.
            m->driftOffset = static_cast<int32_t>(std::lround(plug.parameters().editParameterPlain(macroParameter))) - 64;
            m->driftRatio = 1.0;
            tuningAlways = true;
            break;
        default: break;  // scaling, generator settings and macroParam change nothing
        }
    }
    // From here on the guard is released. Two of these calls are given target, so whatever they
    // add to it comes before the inverse pushed below.
    if (adjusterStep >= 0) plug.scaleSide().applyAdjusterRatio(adjusterStep, &target);
    if (morphs) plug.scaleSide().updateScaleMorphs(e->scale, e->macro);
    if (adjusters) plug.scaleSide().refreshPriorityAdjusters(&target);
    if (controlNotes) plug.scaleSide().controlNotesChanged();
    if (snapThis) plug.tuningRequests().queueSnapRequest(true, e->scale, -1, -1, false);
    if (snapAll) plug.tuningRequests().queueSnapRequest(true, -2, -1, -1, false);
    // However many changes asked for it, the tuning update is posted once, and only after the
    // macro and the dependent state above are up to date.
    if (tuning || tuningAlways) plug.tuningRequests().postTuningUpdate();
    if (resetLinks) plug.scaleSide().resetMorphScaleLinks();
    if (inverse) target.push_back(std::move(inverse));
    // The entry is handed over last, after its scale has been read. By now it may hold old values
    // or emptied lists, as several cases swap or move its contents.
    if (editorShowsMacroList(plug, e->scale)) plug.editorPort().postToEditor(entry);
}

} // namespace zirade
