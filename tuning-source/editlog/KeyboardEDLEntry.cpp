/*
 * Builds and describes the three keyboard records and applies the note actions of the first. The
 * factories differ in which arguments they take and fill the others with -1; the menu variants all
 * end in makeKeyboardMenuEDLEntryWithRatio. applyKeyboardEntry is the entry point for kind 21: it
 * handles keys itself and hands the remaining actions to applyKeyboardMapEntry. For a note on or
 * off it writes the step into the entry before posting it, so the editor receives the result in
 * the same record.
 */
#include "tuning-source/editlog/KeyboardEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"
#include "tuning-source/editlog/EntryHandlers.h"

namespace zirade {

using edltext::number;

// Indexed by the Action value, so the order must match the enum: action 3 reads "map" and 7 reads
// "mouseNoteOn". A missing string would leave a null pointer at the end without a compile error.
const char* const KeyboardEDLEntry::kActionNames[kActionCount] = {
    "none", "noteOn", "noteOff", "map", "undoMap", "redoMap", "removeMap", "mouseNoteOn", "mouseNoteOff"};

// Follows KeyboardMenuEDLEntry::Action in the same way, where 4 reads "undoPresetMap". The numbers
// differ from the list above: "map" is 1 here and 3 there.
const char* const KeyboardMenuEDLEntry::kActionNames[kActionCount] = {
    "none", "map", "undoMap", "presetMap", "undoPresetMap", "kbmMap", "undoKbmMap", "setAutoMap", "undoAutoMap",
    "undoKeyboardDropMap"};

// The casts give the fields one integer type, so that update, a uint8_t, is not passed on as a
// character type.
std::string KeyboardEDLEntry::describeText() const {
    return std::string("KeyboardEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
           ", scale=" + number(int64_t(scale)) + ", noteNum=" + number(int64_t(noteNum)) +
           ", step=" + number(int64_t(step)) + ", update=" + number(int64_t(update)) +
           ", refKey=" + number(int64_t(refKey));
}

// Leaves out tonicLinked, update, kbm and dropEntry, so two entries with the same text can still
// behave differently when applied.
std::string KeyboardMenuEDLEntry::describeText() const {
    return std::string("KeyboardMenuEDLEntry: action=") + edltext::name(kActionNames, kActionCount, action) +
           ", scale=" + number(int64_t(scale)) + ", presetTag=" + number(int64_t(presetTag)) +
           ", mapStart=" + number(int64_t(mapStart)) + ", mapSize=" + number(int64_t(mapSize)) +
           ", refKey=" + number(int64_t(refKey)) + ", refFreq=" + number(refFreq) +
           ", octaves=" + number(int64_t(octaves)) + "\nmapping: " + edltext::join(mapping);
}

std::string KeyboardDropEDLEntry::describeText() const {
    return "KeyboardDropEDLEntry: scale=" + number(int64_t(scale)) + ", dragKey=" + number(int64_t(dragKey)) +
           ", altDown=" + number(int64_t(altDown)) + "\ndragSteps: " + edltext::join(dragSteps);
}

std::unique_ptr<KeyboardEDLEntry> makeKeyboardEDLEntry(int32_t action, int32_t scale, int32_t noteNum, int32_t step,
                                                       uint8_t update, int32_t refKey) {
    return std::make_unique<KeyboardEDLEntry>(action, scale, noteNum, step, update, refKey);
}

// Passes -1, meaning none, as the reference key; suited to note actions, which do not read it.
std::unique_ptr<KeyboardEDLEntry> makeKeyboardEDLEntryNoRefKey(int32_t action, int32_t scale, int32_t noteNum,
                                                               int32_t step, uint8_t update) {
    return makeKeyboardEDLEntry(action, scale, noteNum, step, update, -1);
}

std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntry(int32_t action, int32_t scale, int32_t presetTag,
                                                               int32_t mapStart, int32_t mapSize, int32_t refKey,
                                                               int32_t octaves) {
    return makeKeyboardMenuEDLEntryWithRatio(action, scale, presetTag, mapStart, mapSize, refKey, octaves, -1.0);
}

// Only the constructor's values are set here. mapping starts empty, kbm and dropEntry null,
// tonicLinked -1 and update 1, and the caller fills in what its action needs before applying the
// entry.
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryWithRatio(int32_t action, int32_t scale,
                                                                        int32_t presetTag, int32_t mapStart,
                                                                        int32_t mapSize, int32_t refKey,
                                                                        int32_t octaves, double refFreq) {
    return std::make_unique<KeyboardMenuEDLEntry>(action, scale, presetTag, mapStart, mapSize, refKey, octaves,
                                                  refFreq);
}

std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryNoOctaves(int32_t action, int32_t scale,
                                                                        int32_t presetTag, int32_t mapStart,
                                                                        int32_t mapSize, int32_t refKey) {
    return makeKeyboardMenuEDLEntryWithRatio(action, scale, presetTag, mapStart, mapSize, refKey, -1, -1.0);
}

// Used for inverses as well as presets: the caller sets the tag here and then fills in the map
// values it wants restored.
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryForPreset(int32_t action, int32_t scale,
                                                                        int32_t presetTag) {
    return makeKeyboardMenuEDLEntryWithRatio(action, scale, presetTag, -1, -1, -1, -1, -1.0);
}

// Starts from kNone and scale -1, which applyKeyboardMenuEntry rejects, so both must be set before
// the entry can have an effect.
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryEmpty() {
    return makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kNone, -1, -1, -1, -1, -1, -1, -1.0);
}

// dragSteps starts empty and is filled by the caller.
std::unique_ptr<KeyboardDropEDLEntry> makeKeyboardDropEDLEntry(int32_t scale, int32_t dragKey, uint8_t altDown) {
    return std::make_unique<KeyboardDropEDLEntry>(scale, dragKey, altDown);
}

} // namespace zirade

namespace zirade {

// The note actions; map actions are applied by the keyboard-map handler.
void applyKeyboardEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<KeyboardEDLEntry*>(entry.get());
    if (!e) return;
    switch (e->action) {
    case KeyboardEDLEntry::kNoteOn:
        // step is an output here: whatever the entry held before is replaced by the step returned
        // for the key.
        e->step = plug.scaleSide().keyboardNoteOn(e->noteNum, e->update != 0);
        break;
    case KeyboardEDLEntry::kNoteOff:
        e->step = plug.scaleSide().keyboardNoteOff(e->noteNum);
        break;
    case KeyboardEDLEntry::kMouseNoteOn:
    case KeyboardEDLEntry::kMouseNoteOff:
        // A noteNum of -1 means no key and is dropped. The return skips the chord analysis and the
        // post below.
        if (e->noteNum != -1) plug.controls().mouseNote(e->noteNum, e->action == KeyboardEDLEntry::kMouseNoteOn);
        return;
    default:
        // kNone also arrives here and is turned away by the action range check in
        // applyKeyboardMapEntry.
        applyKeyboardMapEntry(plug, entry, target);
        return;
    }
    // Runs after the key's state has been updated, so the analysis sees the chord with this key
    // added or removed.
    plug.scaleSide().analyseHeldChord();
    plug.editorPort().postToEditor(entry);
}

} // namespace zirade
