/*
 * Builds the MIDI-control menu of one macro and turns a chosen entry back into a description of
 * the change. build copies the macro's type, mode and packed values; choose later works from that
 * copy, so it needs a successful build first and never touches the macro. Menus whose entries are
 * plain numbers are decoded from tag and position, the others through the action table filled
 * while building. continueAssigning stands apart: it reads a macro list and returns a group of
 * edit entries numbering the following macros.
 */
#include "tuning-source/views/MacroMidiMenu.h"

#include <algorithm>
#include <cstdio>

#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/macros/Macros.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr long kMarkStyle = kMenuCheckCurrent | kMenuOwnChecks;

bool isStepped(int type) {
    return type == kMacroKindSwitch || type == kMacroKindTranspose || type == kMacroKindRefFreqStep;
}

// Byte of the step controllers; -1 when bit 7 marks it unset.
int stepByte(int32_t stepCC, int shift) {
    // Four bytes share stepCC: increment CC at shift 24, increment value at 16, decrement CC at 8,
    // decrement value at 0. For 0x0A7F8080 the increment is CC10 value 127, and both decrement
    // bytes read as -1.
    const int b = int((uint32_t(stepCC) >> shift) & 0xffu);
    return (b & 0x80) ? -1 : b;
}

// Replaces one byte and keeps the other three. The work is done unsigned because a shift by 24 can
// reach the sign bit.
int32_t withByte(int32_t stepCC, int shift, int value) {
    uint32_t v = uint32_t(stepCC) & ~(0xffu << shift);
    return int32_t(v | (uint32_t(value & 0xff) << shift));
}

// Both ends are included; when to is below from, nothing is added.
void addNumbered(COptionMenu* menu, const char* format, int from, int to) {
    char text[64];
    for (int n = from; n <= to; ++n) {
        std::snprintf(text, sizeof text, format, n);
        menu->addEntry(text);
    }
}

// Positions outside the menu are ignored here and in disable, so callers can pass the -1 of an
// unset byte without testing it.
void mark(COptionMenu* menu, long position) {
    if (position >= 0 && position < menu->getNbEntries()) menu->checkEntry(position, true);
}

void disable(COptionMenu* menu, long position) {
    if (position >= 0 && position < menu->getNbEntries()) menu->setEntryEnabled(position, false);
}

} // namespace

MacroMidiMenu::MacroMidiMenu(CControlListener* listener)
    : listener_(listener), main_(new COptionMenu(CRect(), listener, kMain, nullptr, nullptr, kMarkStyle)) {}

MacroMidiMenu::~MacroMidiMenu() { main_->forget(); }

// The caller holds the new menu's reference and forgets it once the menu is attached to its
// parent.
COptionMenu* MacroMidiMenu::sub(long tag) {
    return new COptionMenu(CRect(), listener_, tag, nullptr, nullptr, kMarkStyle);
}

void MacroMidiMenu::addAction(COptionMenu* menu, const char* title, Action action) {
    std::vector<Action>& list = actions_[menu->getTag()];
    // Padding with kNone keeps an action's index equal to its menu position. In the note menu of a
    // Transpose macro four submenus come first, so positions 0 to 3 are kNone and the lowest-note
    // action lands at 4.
    list.resize(size_t(menu->getNbEntries()), kNone);
    menu->addEntry(title);
    list.push_back(action);
}

std::string MacroMidiMenu::keyText(int key, const Settings& s) {
    const std::string name = s.noteName ? s.noteName(key % 12) : std::string();
    char text[64];
    // With octaveStart -2, key 60 gets octave -2 + 5 = 3, and its number reads 60 or, in hex, 3Ch.
    // Without a noteName function the name part stays empty.
    std::snprintf(text, sizeof text, s.hexKeys ? "%2.2Xh : %s%d" : "%d : %s%d", key, name.c_str(),
                  s.octaveStart + key / 12);
    return text;
}

void MacroMidiMenu::addLearnEntries(COptionMenu* menu, int offset, bool set, bool canContinue) {
    // A running learn is tested first, so its target offers only the cancel entry even when an
    // assignment exists. The offset tells the macro's main control from its increment and
    // decrement.
    if (settings_.learnTarget == settings_.combined + offset) {
        addAction(menu, "Cancel MIDI learn", kCancel);
    } else if (set) {
        addAction(menu, "Relearn...", kLearn);
        addAction(menu, "Unlearn", kUnlearn);
        if (canContinue) addAction(menu, "Continue assigning macros to MIDI CCs from here", kContinue);
    } else {
        addAction(menu, "Learn...", kLearn);
    }
}

void MacroMidiMenu::addKeyRange() {
    const MacroNoteRange range = MacroNoteRange::unpack(packed_);
    const bool noteMode = mode_ == kMacroControlNotes;
    COptionMenu* noteOn = sub(kNoteOn);
    COptionMenu* channel = sub(kChannel);
    channel->addEntry("Any channel");
    addNumbered(channel, "Channel %d", 1, 16);
    // The field matches the menu positions directly: 0 is any channel, 1 to 16 a single one.
    // Larger values get no check mark.
    const int channelField = int((uint32_t(packed_) >> 16) & 0x7f);
    if (noteMode && channelField <= 16) mark(channel, channelField);
    COptionMenu* start = sub(kKeyRangeStart);
    COptionMenu* end = sub(kKeyRangeEnd);
    for (int key = 0; key < 128; ++key) {
        start->addEntry(keyText(key, settings_).c_str());
        end->addEntry(keyText(key, settings_).c_str());
    }
    if (noteMode) {
        mark(start, range.low);
        mark(end, range.high);
    }
    noteOn->addEntry(channel, "Channel");
    noteOn->addEntry(start, "Key range start");
    noteOn->addEntry(end, "Key range end");
    for (COptionMenu* m : {channel, start, end}) m->forget();
    if (type_ == kMacroKindTranspose) {
        COptionMenu* zero = sub(kZeroKey);
        for (int key = range.low; key <= range.high; ++key) zero->addEntry(keyText(key, settings_).c_str());
        // The submenu starts at the low key, so rangeStart is used as an offset from it: with low
        // 48 and rangeStart 12, the entry for key 60 is checked.
        if (noteMode) mark(zero, range.rangeStart);
        noteOn->addEntry(zero, "Map zero to key");
        zero->forget();
        addAction(noteOn, "Use lowest played note", kLowestNote);
        if (noteMode && range.lowestHeld) mark(noteOn, noteOn->getNbEntries() - 1);
    } else {
        addAction(noteOn, "Map range start to zero", kMapZero);
        if (noteMode && range.relative) mark(noteOn, noteOn->getNbEntries() - 1);
    }
    main_->addEntry(noteOn, "Note on");
    noteOn->forget();
    if (noteMode) mark(main_, main_->getNbEntries() - 1);
}

void MacroMidiMenu::addStepMenu(long tag, long ccTag, long valueTag, bool increment) {
    // Controllers taken by the macro's main control cannot also step it. A 14-bit pair takes two:
    // packed 7 blocks CC7 and CC39. In other modes both stay -1 and block nothing.
    const int own = (mode_ == kMacroControlCC || mode_ == kMacroControlCC14) ? packed_ : -1;
    const int partner = mode_ == kMacroControlCC14 ? packed_ + 32 : -1;
    const int cc = stepByte(stepCC_, increment ? 24 : 8), value = stepByte(stepCC_, increment ? 16 : 0);
    const int otherCC = stepByte(stepCC_, increment ? 8 : 24), otherValue = stepByte(stepCC_, increment ? 0 : 16);

    COptionMenu* menu = sub(tag);
    COptionMenu* ccMenu = sub(ccTag);
    addNumbered(ccMenu, "CC%d", 0, 127);
    mark(ccMenu, cc);
    disable(ccMenu, own);
    disable(ccMenu, partner);
    // Equal values on one controller would be the same message.
    if (value >= 0 && value == otherValue) disable(ccMenu, otherCC);
    COptionMenu* valueMenu = sub(valueTag);
    addNumbered(valueMenu, "%d", 0, 127);
    mark(valueMenu, value);
    // When the step already sits on a controller of the main control, no value could make it
    // usable, so the whole value menu is disabled until another CC is chosen.
    if (cc >= 0 && (cc == own || cc == partner)) {
        for (long i = 0; i < valueMenu->getNbEntries(); ++i) valueMenu->setEntryEnabled(i, false);
    }
    // The reverse of the check on the CC menu: with both directions on one controller, the value
    // used by the other direction is disabled.
    if (cc >= 0 && cc == otherCC) disable(valueMenu, otherValue);
    menu->addEntry(ccMenu, "CC");
    menu->addEntry(valueMenu, "Value");
    ccMenu->forget();
    valueMenu->forget();
    menu->addSeparator();
    // Half a mapping does not count: CC and value must both be present before the mapping is
    // shown, checked or offered for unlearning.
    const bool set = cc >= 0 && value >= 0;
    if (set) {
        char text[64];
        std::snprintf(text, sizeof text, "Mapped to CC%d value %d", cc, value);
        menu->addEntry(text);
        menu->setEntryEnabled(menu->getNbEntries() - 1, false);
    }
    addLearnEntries(menu, increment ? kIncrementLearn : kDecrementLearn, set, false);
    main_->addEntry(menu, increment ? "Increment" : "Decrement");
    menu->forget();
    if (set) mark(main_, main_->getNbEntries() - 1);
}

void MacroMidiMenu::build(const Macro* macro, const Settings& settings) {
    main_->removeAllEntry();
    actions_.clear();
    // Stays false for a null, bypassed or typeless macro, leaving the menu empty and making choose
    // return an empty choice.
    built_ = false;
    if (!macro || macro->bypass || macro->type < 0) return;
    settings_ = settings;
    type_ = macro->type;
    mode_ = macro->midiControl;
    packed_ = macro->midiCC;
    stepCC_ = macro->stepCC;
    built_ = true;

    auto ccMenu = [&] {
        COptionMenu* menu = sub(kCC);
        addNumbered(menu, "CC%d", 0, 127);
        if (mode_ == kMacroControlCC) mark(menu, packed_);
        if (isStepped(type_)) {
            // A step with a value set reserves its controller, so the main control cannot take it.
            // If its CC is still unset, the -1 is ignored.
            if (stepByte(stepCC_, 16) >= 0) disable(menu, stepByte(stepCC_, 24));
            if (stepByte(stepCC_, 0) >= 0) disable(menu, stepByte(stepCC_, 8));
        }
        main_->addEntry(menu, "CC");
        menu->forget();
        if (mode_ == kMacroControlCC) mark(main_, main_->getNbEntries() - 1);
    };
    auto modeEntry = [&](const char* title, Action action, int mode) {
        addAction(main_, title, action);
        if (mode_ == mode) mark(main_, main_->getNbEntries() - 1);
    };

    switch (type_) {
    case kMacroKindSwitch:
    case kMacroKindTranspose:
        addKeyRange();
        ccMenu();
        break;
    case kMacroKindRefFreqStep:
        ccMenu();
        break;
    default: {
        if (type_ != kMacroKindPriorityAdjuster) modeEntry("Velocity", kVelocity, kMacroControlVelocity);
        if (type_ == kMacroKindBend || type_ == kMacroKindRandomise) {
            COptionMenu* steps = sub(kStepVelocity);
            // Position equals the stored step index. With stepCount 12 there are 11 numbered steps
            // at 0 to 10 and Period at 11; with stepCount 1 only Period is added.
            addNumbered(steps, "Step %d", 1, settings_.stepCount - 1);
            if (settings_.stepCount > 0) steps->addEntry("Period");
            if (mode_ == kMacroControlStepVelocity) mark(steps, packed_);
            main_->addEntry(steps, "Step velocity");
            steps->forget();
            if (mode_ == kMacroControlStepVelocity) mark(main_, main_->getNbEntries() - 1);
        }
        modeEntry("Pitch Bend", kPitchBend, kMacroControlPitchBend);
        modeEntry("Aftertouch", kAftertouch, kMacroControlPressure);
        ccMenu();
        COptionMenu* pairs = sub(kCC14);
        char text[64];
        for (int n = 0; n < 32; ++n) {
            std::snprintf(text, sizeof text, "CC%d (MSB)/CC%d (LSB)", n, n + 32);
            pairs->addEntry(text);
        }
        if (mode_ == kMacroControlCC14) mark(pairs, packed_);
        main_->addEntry(pairs, "14-bit CC");
        pairs->forget();
        if (mode_ == kMacroControlCC14) mark(main_, main_->getNbEntries() - 1);
        break;
    }
    }

    main_->addSeparator();
    // Continuing needs a later macro and a free number after this one, so CC127 and the pair
    // starting at CC31 do not offer it. The limits match those in continueAssigning.
    const bool canContinue = !settings_.lastInList && ((mode_ == kMacroControlCC && packed_ < 127) ||
                                                       (mode_ == kMacroControlCC14 && packed_ < 31));
    addLearnEntries(main_, 0, mode_ != kMacroControlNone, canContinue);
    if (isStepped(type_)) {
        main_->addSeparator();
        addStepMenu(kIncrement, kIncrementCC, kIncrementValue, true);
        addStepMenu(kDecrement, kDecrementCC, kDecrementValue, false);
    }
}

MacroMidiMenu::Choice MacroMidiMenu::midi(int32_t value, int32_t value2, int32_t mode) const {
    Choice c;
    c.kind = Choice::kMidi;
    c.value = value;
    c.value2 = value2;
    c.mode = mode;
    return c;
}

MacroMidiMenu::Choice MacroMidiMenu::stepBytes(int shift, long index) const {
    if (index < 0 || index >= 128) return {};
    // Only the one step byte changes; the main control's value and mode are passed on as they
    // were.
    return midi(packed_, withByte(stepCC_, shift, int(index)), mode_);
}

MacroMidiMenu::Choice MacroMidiMenu::choose(long tag, long index) const {
    if (!built_ || index < 0) return {};
    // A key range packed again: high at least low, zero key inside the range.
    auto keyRange = [&](auto change) {
        MacroNoteRange range = MacroNoteRange::unpack(packed_);
        change(range);
        return midi(MacroNoteRange::unpack(range.pack()).pack(), stepCC_, kMacroControlNotes);
    };
    switch (tag) {
    case kCC:
        return index < 128 ? midi(int32_t(index), stepCC_, kMacroControlCC) : Choice{};
    case kCC14:
        return index < 32 ? midi(int32_t(index), stepCC_, kMacroControlCC14) : Choice{};
    case kStepVelocity:
        return index < settings_.stepCount ? midi(int32_t(index), stepCC_, kMacroControlStepVelocity) : Choice{};
    case kChannel:
        if (index > 16) return {};
        // Position 0, any channel, becomes -1, and position 1 becomes channel 0.
        return keyRange([&](MacroNoteRange& r) { r.channel = int8_t(index - 1); });
    case kKeyRangeStart:
        if (index >= 128) return {};
        return keyRange([&](MacroNoteRange& r) {
            // The zero key moves with the start of the range.
            const int offset = int(r.rangeStart) + int(index) - int(r.low);
            r.rangeStart = uint8_t(std::clamp(offset, 0, int(r.high) - int(r.low)));
            r.low = uint8_t(index);
        });
    case kKeyRangeEnd:
        if (index >= 128) return {};
        return keyRange([&](MacroNoteRange& r) { r.high = uint8_t(index); });
    case kZeroKey:
        if (index >= 128) return {};
        return keyRange([&](MacroNoteRange& r) { r.rangeStart = uint8_t(index); });
    case kIncrementCC:
        return stepBytes(24, index);
    case kIncrementValue:
        return stepBytes(16, index);
    case kDecrementCC:
        return stepBytes(8, index);
    case kDecrementValue:
        return stepBytes(0, index);
    default:
        break;
    }
    auto found = actions_.find(tag);
    // Tags without actions and positions past the last action give an empty choice, as do the
    // kNone fillers further down.
    if (found == actions_.end() || index >= long(found->second.size())) return {};
    const int offset = tag == kIncrement ? kIncrementLearn : tag == kDecrement ? kDecrementLearn : 0;
    Choice c;
    switch (found->second[size_t(index)]) {
    case kPitchBend:
        return midi(0, stepCC_, kMacroControlPitchBend);
    case kAftertouch:
        return midi(0, stepCC_, kMacroControlPressure);
    case kVelocity:
        return midi(0, stepCC_, kMacroControlVelocity);
    case kLowestNote:
        // This entry and the map-zero entry are toggles: choosing a checked one clears it, and
        // either choice puts the macro in note mode.
        return keyRange([](MacroNoteRange& r) { r.lowestHeld = !r.lowestHeld; });
    case kMapZero:
        return keyRange([](MacroNoteRange& r) { r.relative = !r.relative; });
    case kLearn:
        c.kind = Choice::kLearn;
        c.learnTarget = settings_.combined + offset;
        return c;
    case kCancel:
        c.kind = Choice::kCancelLearn;
        c.learnTarget = settings_.combined + offset;
        return c;
    case kContinue:
        // Only the kind is returned, since the numbering depends on the macro list, which
        // continueAssigning takes as an argument.
        c.kind = Choice::kContinue;
        return c;
    case kUnlearn:
        // Clearing the main control leaves the increment and decrement mappings in place.
        if (tag == kMain) return mode_ != kMacroControlNone ? midi(0, stepCC_, kMacroControlNone) : Choice{};
        {
            const int shift = tag == kIncrement ? 16 : 0;
            if (stepByte(stepCC_, shift) < 0 || stepByte(stepCC_, shift + 8) < 0) return {};
            // Setting 16 bits turns the direction's CC and value into 0xff, whose bit 7 means
            // unset. Unlearning the decrement of 0x0A7F0B01 gives 0x0A7FFFFF, with the increment
            // untouched.
            return midi(packed_, int32_t(uint32_t(stepCC_) | (0xffffu << shift)), mode_);
        }
    case kNone:
        break;
    }
    return {};
}

std::unique_ptr<EDLGroupEntry> MacroMidiMenu::continueAssigning(const Macros& list, int from, int scale) {
    if (from < 0 || from >= list.count() || !list.at(from)) return nullptr;
    const Macro& first = *list.at(from);
    const int mode = first.midiControl;
    if (mode != kMacroControlCC && mode != kMacroControlCC14) return nullptr;
    const int limit = mode == kMacroControlCC ? 127 : 31;
    // The starting macro keeps its number and later ones count up from it. From CC125 with four
    // macros following, the first two get 126 and 127, then the loop ends and the rest are left
    // alone.
    int next = first.midiCC + 1;
    auto group = makeEDLGroupEntry();
    for (int i = from + 1; i < list.count() && next <= limit; ++i) {
        const Macro* m = list.at(i);
        if (!m) continue;
        // A stepped macro cannot follow a 14-bit pair: passed over without using a number.
        if (mode == kMacroControlCC14 && isStepped(m->type)) continue;
        // The entry carries the macro's present stepCC, so its step mappings survive the new
        // assignment.
        auto e = makeMacroEDLEntry(MacroEDLEntry::kMidi, scale, i, next, m->stepCC, 0, 0, mode);
        e->update = 1;
        group->entries.push_back(std::move(e));
        // Reached only after an entry is made, so skipped macros leave no gap in the numbers.
        ++next;
    }
    // With nothing to assign the caller gets null instead of an empty group, and must test for it.
    if (group->entries.empty()) return nullptr;
    return group;
}

} // namespace zirade
