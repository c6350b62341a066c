// The pad table of a grid controller: which key each of the 64 pads plays,
// the lowest note and the two pad steps, re-sounding held pads, lighting the
// pads of sounding keys, select mode and thru mode.
// Threads: the edit-log worker, under the edit-log mutex.
#include "tuning-source/grid/LaunchpadControl.h"

#include <algorithm>

namespace zirade {

namespace {

// C++ leaves a negative remainder for a negative a; this moves it into 0 to b - 1, for b above 0.
// Key 50 with start 60 and size 12 gives -10, then slot 2.
int layoutFloorMod(int a, int b) {
    const int r = a % b;
    return r < 0 ? r + b : r;
}

void sortUnique(std::vector<int>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

} // namespace

// Keys outside 0 to 127 are dropped, so callers may pass computed ones. A note-on keeps a velocity
// of at least 1 because MIDI treats velocity 0 as a note-off.
void LaunchpadControl::sendNote(bool on, int key, int velocity) {
    if (key < 0 || key > 127 || !host_) return;
    host_->sendMidiOut({static_cast<uint8_t>((on ? 0x90 : 0x80) | channel_), static_cast<uint8_t>(key),
                        static_cast<uint8_t>(on ? std::clamp(velocity, 1, 127) : 0)});
}

void LaunchpadControl::sendWithOffsets(bool on, int key, int velocity, bool withOffsets) {
    sendNote(on, key, velocity);
    if (!withOffsets) return;
    // Offset keys above 127 are never sent.
    for (int o : offsets_)
        if (key + o <= 127) sendNote(on, key + o, velocity);
}

// Recomputes every pad's key while collecting the keys that held pads give up and take on, then
// sends the stops and starts together and redraws.
void LaunchpadControl::remapPads() {
    const bool thru = isThruMode();
    // One snapshot of the mapping per remap: the scale may change between two locks.
    GridScaleLayout map;
    if (thru) {
        map.mapSize = 12;
        map.mapStart = 60;
    } else if (host_) {
        host_->gridScaleLayout(map);
    }
    const bool page = isNoteSetPage() && !thru;
    const int chordRows = page ? 3 : 0;
    const int lowest = lowestNote();
    uint64_t held = heldPads();
    std::vector<int> stop;
    std::vector<std::pair<int, int>> start;  // key, velocity
    for (int row = 7; row >= 0; --row) {
        for (int col = 0; col < 8; ++col) {
            const int pad = row * 8 + col;
            const bool isHeld = (held >> pad) & 1u;
            const int oldNote = padNote_[static_cast<size_t>(pad)];
            const int oldKind = padKind_[static_cast<size_t>(pad)];
            if (row < chordRows) {
                if (isHeld && oldNote >= 0) stop.push_back(oldNote);
                setPadState(pad, -1, -1);
                continue;
            }
            // With lowest 36 and steps 1 and 8, pad 10 (row 1, column 2) plays 36 + 2 + 8 = 46. On
            // the note-set page counting starts at row 3, so pad 24 plays the lowest note.
            const int key = lowest + col * across_ + (row - chordRows) * up_;
            int note = key;
            int kind;
            if (key < 0 || key > 127) {
                note = -1;
                kind = -1;
            } else if (thru) {
                kind = (key - 60) % 12 == 0 ? 1 : 0;
            } else if (map.mapSize < 1) {
                // No mapping to lay out: nothing plays.
                kind = -1;
            } else {
                const int slot = layoutFloorMod(key - map.mapStart, map.mapSize);
                const int entry = slot < 128 ? map.mapping[static_cast<size_t>(slot)] : -1;
                // Kind 1 marks slot 0 of the mapping, 0 another mapped slot and -1 a key the
                // mapping leaves out. Such a pad keeps its note; the kind alone makes it silent.
                kind = entry == -1 ? -1 : (slot == 0 ? 1 : 0);
            }
            setPadState(pad, note, kind);
            if (!isHeld || oldNote < 0 || (note == oldNote && kind == oldKind)) continue;
            // A pad held on an unplayable key never sounded it.
            if (oldKind >= 0) stop.push_back(oldNote);
            // With its bit dropped, a pad still under a finger does not start sounding when a
            // later remap makes it playable.
            if (note < 0 || kind < 0)
                held &= ~(uint64_t{1} << pad);
            else
                start.emplace_back(note, padVelocity_[static_cast<size_t>(pad)]);
        }
    }
    const bool offsets = !hasSelectedNoteSets();
    sortUnique(stop);
    // Stops precede starts because a key can pass between pads. With pads 0 and 1 held at column
    // step 1 and the lowest note rising from 36 to 37, keys 36 and 37 stop, then 37 and 38 start;
    // the other order would silence 37.
    for (int k : stop) sendWithOffsets(false, k, 0, offsets);
    // Each re-sounded pad keeps the velocity of its own press.
    std::sort(start.begin(), start.end());
    // Pairs sort by key, then velocity, so when pads meet on one key the softest press is kept: 90
    // and 40 leave 40.
    start.erase(std::unique(start.begin(), start.end(), [](auto& a, auto& b) { return a.first == b.first; }), start.end());
    for (const auto& [k, velocity] : start) sendWithOffsets(true, k, velocity, offsets);
    heldPads_.store(held, std::memory_order_release);
    redrawGrid();
}

// number arrives as the device's number and leaves as a key. It is overwritten before the last
// test, so use it only when the result is true.
bool LaunchpadControl::padToNote(int& number) const {
    if (number < lowestPad_ || number > highestPad_) return false;
    const int col = padColumn(number);
    const int row = padRow(number);
    if (col < 0 || col >= 8 || row < 0 || row >= 8) return false;
    const int pad = row * 8 + col;
    if (isChordRowPad(pad)) return false;
    number = padNote_[static_cast<size_t>(pad)];
    return padKind_[static_cast<size_t>(pad)] >= 0 && number >= 0;
}

void LaunchpadControl::setLowestNote(int note) {
    if (!isLowestInRange(note)) return;
    lowest_.store(note, std::memory_order_release);
    updateArrowButtons();
    remapPads();
}

void LaunchpadControl::setPadIntervals(int columnStep, int rowStep) {
    // Thru mode holds the steps at 1 and 8. Elsewhere only the steps and the select-mode display
    // change; pads keep their keys until a remap, such as the one in leaveSelectMode.
    if (isThruMode()) return;
    across_ = std::clamp(columnStep, 1, 8);
    up_ = std::clamp(rowStep, 1, 8);
    updateModeButtons();
}

bool LaunchpadControl::isNoteHeld(int key) const {
    const int lowest = lowestNote();
    const bool page = isNoteSetPage() && !isThruMode();
    // Bounds are the keys of the first and last playing pads. From 36 with steps 1 and 8 the last
    // is 99, or 75 on the note-set page, where five rows play.
    if (key < lowest || key > lowest + 7 * across_ + (page ? 4 : 7) * up_) return false;
    const bool offsets = !hasSelectedNoteSets() && !isThruMode();
    const uint64_t held = heldPads();
    for (int pad = page ? 24 : 0; pad < 64; ++pad) {
        if (!((held >> pad) & 1u)) continue;
        const int note = padNote_[static_cast<size_t>(pad)];
        if (note < 0 || padKind_[static_cast<size_t>(pad)] < 0) continue;
        if (note == key) return true;
        if (offsets)
            for (int o : offsets_)
                if (note + o == key) return true;
    }
    return false;
}

void LaunchpadControl::lightNote(int key) {
    if (isSelectMode()) return;
    // The loop runs on after a match: with steps 1 and 5, pads 5 and 8 play the same key and both
    // light.
    for (int pad = isChordRowPad(0) ? 24 : 0; pad < 64; ++pad)
        if (padNote_[static_cast<size_t>(pad)] == key && padKind_[static_cast<size_t>(pad)] >= 0) setPadLed(pad, true);
}

void LaunchpadControl::unlightNote(int key) {
    if (isSelectMode()) return;
    for (int pad = isChordRowPad(0) ? 24 : 0; pad < 64; ++pad)
        if (padNote_[static_cast<size_t>(pad)] == key) setPadLed(pad, false);
}

void LaunchpadControl::stopHeldChords(bool offsetsSounding, bool stopPlayingPads) {
    const uint64_t held = heldPads();
    const bool page = isNoteSetPage();
    uint32_t remembered = 0;
    for (int pad = 0; pad < 64; ++pad) {
        if (!((held >> pad) & 1u)) continue;
        if (page && pad < 24) {
            for (uint8_t k : chordOfSlot(pad)) sendNote(false, k, 0);
            // Pads 0 to 23 share their numbers with the slots, so a selected slot already silenced
            // here is skipped below and gets no second note-off.
            remembered |= 1u << pad;
            continue;
        }
        const int note = padNote_[static_cast<size_t>(pad)];
        if (note < 0 || padKind_[static_cast<size_t>(pad)] < 0) continue;
        if (stopPlayingPads) sendNote(false, note, 0);
        if (offsetsSounding)
            for (int o : offsets_)
                if (note + o <= 127) sendNote(false, note + o, 0);
    }
    const int bank = currentBank();
    const uint32_t selected = selectedSlots();
    for (int slot = 0; slot < 8; ++slot) {
        const int s = bank * 8 + slot;
        if ((selected >> slot) & 1u && !((remembered >> s) & 1u))
            for (uint8_t k : chordOfSlot(s)) sendNote(false, k, 0);
    }
}

void LaunchpadControl::enterSelectMode() {
    if (isThruMode()) return;
    const bool offsets = !hasSelectedNoteSets();
    selectMode_.store(true, std::memory_order_release);
    // Must run before the next two stores, since it finds what to stop from the held pads and
    // selected slots.
    stopHeldChords(offsets, true);
    heldPads_.store(0, std::memory_order_release);
    selectedSlots_.store(0, std::memory_order_release);
    clearAllLeds();
    updateModeButtons();
}

void LaunchpadControl::leaveSelectMode() {
    selectMode_.store(false, std::memory_order_release);
    updateToggleButton();
    updateBankButtons();
    updateSideColumn(-1);
    updateOffsetsButton();
    if (isLowestInRange(lowestNote())) {
        updateArrowButtons();
        remapPads();
    }
}

void LaunchpadControl::setThruMode(bool on) {
    // A repeated call has to do nothing: a second switch-on would save thru mode's own steps 1 and
    // 8 over the real ones.
    if (isThruMode() == on) return;
    const int rowStep = up_;
    int lowest = lowestNote();
    if (on) {
        // Offset keys sounded only while no slot was selected; a playing
        // pad's own key is left to the remap below.
        const bool offsets = !hasSelectedNoteSets();
        selectMode_.store(false, std::memory_order_release);
        stopHeldChords(offsets, false);
    }
    selectedSlots_.store(0, std::memory_order_release);
    if (on) {
        savedOffsets_ = offsets_;
        savedAcross_ = across_;
        savedUp_ = up_;
        across_ = 1;
        up_ = 8;
        savedNoteSetPage_ = isNoteSetPage();
        noteSetPage_.store(false, std::memory_order_release);
        // Without the page, keys start at pad 0, three rows lower. The old step is used because
        // up_ is already 8: with step 5, lowest 36 becomes 21, and switching off adds the 15 back.
        if (savedNoteSetPage_) lowest -= 3 * rowStep;
        thru_.store(true, std::memory_order_release);
    } else {
        thru_.store(false, std::memory_order_release);
        offsets_ = savedOffsets_;
        across_ = savedAcross_;
        up_ = savedUp_;
        if (savedNoteSetPage_) {
            noteSetPage_.store(true, std::memory_order_release);
            uint64_t held = heldPads();
            for (int pad = 0; pad < 24; ++pad) {
                if (!((held >> pad) & 1u)) continue;
                const int note = padNote_[static_cast<size_t>(pad)];
                if (note >= 0) sendWithOffsets(false, note, 0, true);
                // This pad becomes a chord pad again. Clearing its bit keeps the remap from
                // stopping its key twice and the pad from counting as a held chord.
                held &= ~(uint64_t{1} << pad);
            }
            heldPads_.store(held, std::memory_order_release);
            // Three rows of the restored step: a bypass cycle ends where it began.
            lowest += 3 * up_;
        }
    }
    updateToggleButton();
    updateBankButtons();
    updateSideColumn(-1);
    // Emptied before the remap so that it sends the pads' own keys alone; stopHeldChords has
    // already ended the offset keys.
    if (on) offsets_.clear();
    updateOffsetsButton();
    // Out of range: the old lowest note stays, laid out with the steps now in force.
    if (isLowestInRange(lowest)) lowest_.store(lowest, std::memory_order_release);
    updateArrowButtons();
    remapPads();
}

} // namespace zirade
