// Chord memories on the grid: the side buttons and the chord page trigger
// the active scale's 24 chords (3 banks of 8); held chords are edited by
// pads, transposed, cut, copied and pasted; note offsets are loaded from them.
// Threads: the edit-log worker, under the edit-log mutex; the chords are read
// and written under the active scale's lock through the host.
#include "tuning-source/grid/LaunchpadControl.h"

#include <algorithm>

namespace zirade {

namespace {

// Keeps chord slots 0 to 23 (bank * 8 + button) in step with what sounds. The state is two bit
// masks: selectedSlots_ holds the eight side buttons, read against the current bank, and heldPads_
// the pads, whose low 24 bits mean chord slots while the chord page is on and playing pads
// otherwise. Transposing and pasting write the new chords first, then send note-offs before
// note-ons. Key lists gathered from several chords pass through sortUniqueKeys, so that a key they
// share is sent once.
void sortUniqueKeys(std::vector<int>& keys) {
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

bool holds(const std::vector<uint8_t>& chord, int key) {
    return std::find(chord.begin(), chord.end(), key) != chord.end();
}

} // namespace

std::vector<uint8_t> LaunchpadControl::chordOfSlot(int s) {
    if (!host_ || s < 0) return {};
    return host_->gridChord((s / 8) % 3, s % 8);
}

// Column 8 depends on the current bank: row 3 in bank 2 is slot 19. On the chord page the first
// three rows address the banks directly, so column 2 of row 1 is slot 10 whatever the bank.
int LaunchpadControl::noteSetForPad(int number) const {
    if (isThruMode() || number < lowestPad_) return -1;
    const int col = padColumn(number);
    const int row = padRow(number);
    if (col < 0 || col >= 9 || row < 0 || row >= 8) return -1;
    if (col == 8) return row + currentBank() * 8;
    if (isNoteSetPage() && row < 3) return col + row * 8;
    return -1;
}

bool LaunchpadControl::isNoteSetActive(int s) const {
    if (isThruMode()) return false;
    const bool page = isNoteSetPage();
    const uint64_t held = heldPads();
    // Any slot: a held side button's chord counts with the chord page on too.
    if (s < 0) return selectedSlots() != 0 || (page && (held & 0xFFFFFFu) != 0);
    // Side buttons reach just the current bank, but chord pads reach all 24 slots. The s < 24 test
    // keeps a playing pad's bit from being taken for a slot.
    if (s / 8 == currentBank() && (selectedSlots() >> (s % 8)) & 1u) return true;
    return page && s < 24 && ((held >> s) & 1u);
}

// A slot is listed twice when its side button and its pad are both down, and the order is not
// sorted, so callers that need each key once must deduplicate.
std::vector<int> LaunchpadControl::activeSlots() const {
    std::vector<int> slots;
    if (isThruMode()) return slots;
    const int bank = currentBank();
    const uint32_t selected = selectedSlots();
    const uint64_t held = isNoteSetPage() ? heldPads() : 0;
    for (int i = 0; i < 8; ++i) {
        if ((selected >> i) & 1u) slots.push_back(bank * 8 + i);
        for (int s : {i, i + 8, i + 16})
            if ((held >> s) & 1u) slots.push_back(s);
    }
    return slots;
}

bool LaunchpadControl::isNoteInActiveSets(int key, int excluded) const {
    if (!host_) return false;
    for (int s : activeSlots())
        if (s != excluded && holds(host_->gridChord((s / 8) % 3, s % 8), key)) return true;
    return false;
}

void LaunchpadControl::sideButton(int slot, bool press) {
    const uint32_t bit = 1u << slot;
    if (!press) {
        selectedSlots_.fetch_and(~bit, std::memory_order_acq_rel);
        updateSideColumn(slot);
        return;
    }
    // fetch_or returns the mask from before, so only the first side button down captures a chord;
    // a second one pressed with pads held leaves its chord alone.
    const bool wasEmpty = selectedSlots_.fetch_or(bit, std::memory_order_acq_rel) == 0;
    const uint64_t held = heldPads();
    if (wasEmpty && held != 0) {
        // The keys of the held playing pads become this slot's chord.
        std::vector<uint8_t> keys;
        for (int pad = isNoteSetPage() ? 24 : 0; pad < 64; ++pad)
            if ((held >> pad) & 1u && padNote_[static_cast<size_t>(pad)] >= 0 && padKind_[static_cast<size_t>(pad)] >= 0)
                keys.push_back(static_cast<uint8_t>(padNote_[static_cast<size_t>(pad)]));
        if (!keys.empty()) {
            if (host_) host_->setGridChord(currentBank(), slot, keys);
            updateChordPad(currentBank() * 8 + slot);
            std::vector<int> stop(keys.begin(), keys.end());
            sortUniqueKeys(stop);
            for (int k : stop) sendWithOffsets(false, k, 0, true);
        }
    }
    updateSideColumn(slot);
}

// One flag decides for all selected chords, so they do not flip one by one: a key in slot 0 but
// not in slot 1 counts as present for both. It must be settled before the first edit.
void LaunchpadControl::toggleKeyInSelectedChords(int key) {
    const int bank = currentBank();
    const uint32_t selected = selectedSlots();
    bool present = false;
    for (int slot = 0; slot < 8 && !present; ++slot)
        if ((selected >> slot) & 1u) present = holds(chordOfSlot(bank * 8 + slot), key);
    for (int slot = 0; slot < 8; ++slot) {
        if (!((selected >> slot) & 1u)) continue;
        if (host_) host_->editGridChord(bank, slot, static_cast<uint8_t>(key), present);
        updateChordPad(bank * 8 + slot);
    }
}

// With force, held buttons move to the same places in the new bank: from bank 0 to 1, slots 0 and
// 2 give way to 8 and 10. bank_ is stored last because the old chords are found through
// currentBank().
void LaunchpadControl::selectBank(int newBank, bool force) {
    if (isThruMode() || isSelectMode() || newBank < 0 || newBank > 2) return;
    const bool selected = hasSelectedNoteSets();
    if (!force && (selected || newBank == currentBank())) return;
    if (selected) {
        std::vector<int> oldKeys, newKeys;
        const uint32_t bits = selectedSlots();
        for (int slot = 0; slot < 8; ++slot) {
            if (!((bits >> slot) & 1u)) continue;
            for (uint8_t k : chordOfSlot(currentBank() * 8 + slot)) oldKeys.push_back(k);
            for (uint8_t k : chordOfSlot(newBank * 8 + slot)) newKeys.push_back(k);
        }
        sortUniqueKeys(oldKeys);
        sortUniqueKeys(newKeys);
        // Offs go first, so a key in both chords is struck again and not cut by a late off.
        for (int k : oldKeys) sendNote(false, k, 0);
        for (int k : newKeys) sendNote(true, k, 100);
    }
    bank_.store(newBank, std::memory_order_release);
    updateBankButtons();
    updateSideColumn(-1);
}

void LaunchpadControl::shiftSelectedNoteSets(bool up, int amount) {
    if (isThruMode() || isSelectMode() || !hasSelectedNoteSets() || !host_) return;
    const int bank = currentBank();
    const uint32_t bits = selectedSlots();
    std::vector<int> oldKeys, newKeys;
    for (int slot = 0; slot < 8; ++slot) {
        if (!((bits >> slot) & 1u)) continue;
        std::vector<uint8_t> shifted;
        for (uint8_t k : host_->gridChord(bank, slot)) {
            oldKeys.push_back(k);
            const int moved = up ? k + amount : k - amount;
            // A key moved outside 0 to 127 leaves the chord, and shifting back does not restore
            // it: 125 up by 5 is dropped. It is already in oldKeys, so it is still stopped.
            if (moved < 0 || moved > 127) continue;
            shifted.push_back(static_cast<uint8_t>(moved));
            newKeys.push_back(moved);
        }
        host_->setGridChord(bank, slot, shifted);
    }
    sortUniqueKeys(oldKeys);
    sortUniqueKeys(newKeys);
    for (int k : oldKeys) sendNote(false, k, 0);
    for (int k : newKeys) sendNote(true, k, 100);
}

// The clipboard takes the union of the selected chords: 60 64 and 64 67 become 60 64 67. If they
// are all empty, the earlier clipboard stays.
void LaunchpadControl::cutOrCopyChords(bool cut) {
    if (isThruMode() || !host_) return;
    const int bank = currentBank();
    const uint32_t bits = selectedSlots();
    std::vector<int> stop, taken;
    for (int slot = 0; slot < 8; ++slot) {
        if (!((bits >> slot) & 1u)) continue;
        const int s = bank * 8 + slot;
        const std::vector<uint8_t> chord = host_->gridChord(bank, slot);
        taken.insert(taken.end(), chord.begin(), chord.end());
        if (!cut) continue;
        // A key stops only if no other active chord or held pad keeps it. Each slot is emptied
        // before the next is checked: when two cut chords share a key, the first leaves it to the
        // second, which then finds the first empty and stops it.
        for (uint8_t k : chord)
            if (!isNoteInActiveSets(k, s) && !isNoteHeld(k)) stop.push_back(k);
        host_->setGridChord(bank, slot, {});
        updateChordPad(s);
    }
    sortUniqueKeys(stop);
    for (int k : stop) sendNote(false, k, 0);
    if (taken.empty()) return;
    sortUniqueKeys(taken);
    clipboard_.assign(taken.begin(), taken.end());
    highlightButton(cut ? 4 : 5);
}

// Each selected slot gets the whole clipboard. Its old chord must be read before setGridChord
// replaces it, to find the keys that nothing else keeps.
void LaunchpadControl::pasteChords() {
    if (isThruMode() || clipboard_.empty() || !host_) return;
    highlightButton(6);
    const int bank = currentBank();
    const uint32_t bits = selectedSlots();
    std::vector<int> stop;
    for (int slot = 0; slot < 8; ++slot) {
        if (!((bits >> slot) & 1u)) continue;
        const int s = bank * 8 + slot;
        for (uint8_t k : host_->gridChord(bank, slot))
            if (!isNoteInActiveSets(k, s) && !isNoteHeld(k)) stop.push_back(k);
        host_->setGridChord(bank, slot, clipboard_);
        updateChordPad(s);
    }
    // A key sounding twice (a chord and a pad) is stopped before it sounds again.
    for (uint8_t k : clipboard_)
        if (isNoteInActiveSets(k, -1) && isNoteHeld(k)) stop.push_back(k);
    sortUniqueKeys(stop);
    for (int k : stop) sendNote(false, k, 0);
    for (uint8_t k : clipboard_) sendNote(true, k, 100);
}

void LaunchpadControl::enterNoteSetPage() {
    if (isThruMode() || isSelectMode() || isNoteSetPage()) return;
    const bool offsets = !hasSelectedNoteSets();
    noteSetPage_.store(true, std::memory_order_release);
    uint64_t held = heldPads();
    // Pads 0 to 23 turn from keys into slots. Their notes are stopped and their held bits cleared,
    // or activeSlots would take a pad still down for a held chord.
    for (int pad = 0; pad < 24; ++pad) {
        if (!((held >> pad) & 1u)) continue;
        const int note = padNote_[static_cast<size_t>(pad)];
        if (note >= 0) sendWithOffsets(false, note, 0, offsets);
        held &= ~(uint64_t{1} << pad);
    }
    heldPads_.store(held, std::memory_order_release);
    const int lowest = lowestNote() + 3 * up_;
    // Out of range: the old lowest note stays, laid out again with the page.
    if (isLowestInRange(lowest)) lowest_.store(lowest, std::memory_order_release);
    updateArrowButtons();
    remapPads();
    updateToggleButton();
}

// The low 24 held bits are cleared on the way out, or sideButton and clearNoteOffsets would take
// them for playing pads once the page is off.
void LaunchpadControl::leaveNoteSetPage() {
    if (isSelectMode() || !isNoteSetPage()) return;
    const uint64_t held = heldPads();
    noteSetPage_.store(false, std::memory_order_release);
    for (int s = 0; s < 24; ++s)
        if ((held >> s) & 1u)
            for (uint8_t k : chordOfSlot(s)) sendNote(false, k, 0);
    // The chord pads are no longer held.
    heldPads_.store(held & ~uint64_t{0xFFFFFF}, std::memory_order_release);
    const int lowest = lowestNote() - 3 * up_;
    if (isLowestInRange(lowest)) lowest_.store(lowest, std::memory_order_release);
    updateArrowButtons();
    remapPads();
    updateToggleButton();
}

// Offsets count from the lowest key, which sorting puts first: 60, 64 and 67 give 4 and 7. A
// single key leaves the offsets empty.
void LaunchpadControl::loadNoteOffsets() {
    if (isThruMode() || isSelectMode()) return;
    if (!isNoteSetPage() && !hasSelectedNoteSets()) return;
    std::vector<int> keys;
    for (int s : activeSlots())
        for (uint8_t k : chordOfSlot(s)) keys.push_back(k);
    sortUniqueKeys(keys);
    offsets_.clear();
    for (size_t i = 1; i < keys.size(); ++i) offsets_.push_back(keys[i] - keys[0]);
    updateOffsetsButton();
}

void LaunchpadControl::clearNoteOffsets() {
    if (isSelectMode() || isThruMode()) return;
    std::vector<int> heldKeys;
    const uint64_t held = heldPads();
    for (int pad = isNoteSetPage() ? 24 : 0; pad < 64; ++pad)
        if ((held >> pad) & 1u && padNote_[static_cast<size_t>(pad)] >= 0 && padKind_[static_cast<size_t>(pad)] >= 0)
            heldKeys.push_back(padNote_[static_cast<size_t>(pad)]);
    // With 60 and 64 held and offsets 4 and 7, the candidates are 64, 67, 68 and 71; 64 stays
    // because its pad is down. This must run before offsets_ is cleared.
    std::vector<int> stop;
    for (int a : heldKeys)
        for (int o : offsets_) {
            const int k = a + o;
            if (k < 128 && !isNoteInActiveSets(k, -1) && std::find(heldKeys.begin(), heldKeys.end(), k) == heldKeys.end())
                stop.push_back(k);
        }
    offsets_.clear();
    for (int k : stop) sendNote(false, k, 0);
    updateOffsetsButton();
}

} // namespace zirade
