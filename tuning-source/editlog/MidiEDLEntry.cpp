/*
 * Applies three kinds of edit-log entry: a block of MIDI messages, a request to analyse the held
 * chord, and an edit of the MIDI sources that select scales. Each handler casts the entry to what
 * it needs and leaves quietly if it does not fit. The scale-select handler reads the stored mode,
 * value and step word, settles new ones against them, and pushes the old ones to the target list
 * as the inverse before storing. The editor is told last.
 */
#include "tuning-source/editlog/MidiEDLEntry.h"

#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/macros/Macro.h"

namespace zirade {

std::unique_ptr<ScaleSelectMidiEDLEntry> makeScaleSelectMidiEDLEntry(uint8_t morph, int32_t midiControl, int32_t midi,
                                                                     int32_t stepMidi) {
    return std::make_unique<ScaleSelectMidiEDLEntry>(morph, midiControl, midi, stepMidi);
}


namespace {

// A step word's halves: set while their value byte has its top bit clear.
bool highSet(int32_t w) { return (static_cast<uint32_t>(w) & 0x800000u) == 0; }
bool lowSet(int32_t w) { return (static_cast<uint32_t>(w) & 0x80u) == 0; }
// Byte n counts from the low end: in 0x01300240, bytes 3 to 0 are 0x01, 0x30, 0x02 and 0x40. Both
// halves are set there, as 0x30 and 0x40 have a clear top bit.
int byteOf(int32_t w, int n) { return static_cast<int>((static_cast<uint32_t>(w) >> (8 * n)) & 0xff); }

} // namespace

void applyMidiEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MidiEDLEntry*>(entry.get());
    if (!e) return;
    // Only whole messages: a trailing partial one is left out.
    const size_t whole = e->messages.size() / 3 * 3;
    // Seven bytes give whole = 6, so i takes 0 and 3 and the seventh byte is not read.
    for (size_t i = 0; i < whole; i += 3) plug.midi().handleMidiMessage(&e->messages[i], e->internal != 0, target);
}

void applyHeldChordEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    if (!entry) return;
    // A following request analyses the same chord.
    if (plug.nextEntryKind() == EDLKind::kHeldChord) return;
    plug.scaleSide().analyseHeldChord();
    plug.editorPort().postToEditor(entry);
}

void applyScaleSelectMidiEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ScaleSelectMidiEDLEntry*>(entry.get());
    if (!e) return;
    const bool morph = e->morph != 0;
    const int oldMode = plug.midi().getScaleMidiControl(morph);
    const int oldValue = plug.midi().getScaleMidi(morph);
    const int32_t oldStep = plug.midi().getScaleStepMidi(morph);
    // Starting from the old pair lets a refused controller leave both as they were, while the step
    // word is still judged on its own.
    int mode = oldMode;
    int value = oldValue;
    if (e->midiControl == 5) {
        mode = 5;
        value = MacroNoteRange::unpack(e->midi).pack();
    } else if (e->midiControl == 3) {
        // A controller already used for stepping is refused.
        const bool stepping = (highSet(oldStep) && e->midi == byteOf(oldStep, 3)) ||
                              (lowSet(oldStep) && e->midi == byteOf(oldStep, 1));
        if (!stepping) {
            mode = 3;
            value = e->midi;
        }
    } else {
        mode = e->midiControl;
        value = e->midi;
    }
    const int32_t w = e->stepMidi;
    // Judged against the mode and value just settled, not the entry's own: with mode 3 and value
    // 1, the word 0x01300240 clashes through byte 3 and the old step word stays.
    const bool clashesWithController =
        mode == 3 && ((highSet(w) && byteOf(w, 3) == value) || (lowSet(w) && byteOf(w, 1) == value));
    // 0x01300130 has the pair 0x01, 0x30 in both halves, so the two directions could not be told
    // apart.
    const bool bothDirectionsEqual =
        highSet(w) && lowSet(w) && byteOf(w, 3) == byteOf(w, 1) && byteOf(w, 2) == byteOf(w, 0);
    const int32_t step = (clashesWithController || bothDirectionsEqual) ? oldStep : w;
    // An edit that ends up changing nothing adds no undo step, though the store and the notice
    // below still run.
    if (mode != oldMode || value != oldValue || step != oldStep)
        target.push_back(makeScaleSelectMidiEDLEntry(e->morph, oldMode, oldValue, oldStep));
    plug.midi().changeScaleSelectMidi(morph, mode, value, step);
    plug.scaleSide().controlNotesChanged();
    EDLEntryPtr notice = makeEDLEntry(EDLKind::kScaleSelectMidiChanged, 0);
    plug.editorPort().postToEditor(notice);
}

} // namespace zirade
