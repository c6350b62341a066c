/*
 * Stands in for a grid controller, turning the requests it receives into text lines passed to
 * call(). Mode, bank and tuning changes also run the LaunchpadControl implementation, while port
 * choices, pad events and set shifts are only reported. Pad and note-set queries answer from the
 * tables pads, setPads and activeSets, and from the setNotes_ callback.
 */
#include "tools/sorvane-probe/replay/ReplayGrid.h"

#include <algorithm>

namespace zirade {

void ReplayGrid::setThruMode(bool on) {
    LaunchpadControl::setThruMode(on);
    call(std::string("thru ") + (on ? "on" : "off"));
}

void ReplayGrid::reselectBank() {
    // Reported ahead of the base call, unlike the other forwarding methods, so anything the base
    // reports in turn follows this line.
    call("reselect bank");
    LaunchpadControl::reselectBank();
}

void ReplayGrid::setPadIntervals(int across, int up) {
    LaunchpadControl::setPadIntervals(across, up);
    call("intervals " + std::to_string(across) + " " + std::to_string(up));
}

void ReplayGrid::setLowestNote(int note) {
    LaunchpadControl::setLowestNote(note);
    // Read back after the base call, so the text shows both the requested note and the one in
    // effect.
    call("lowest " + std::to_string(note) + " -> " + std::to_string(lowestNote()));
}

void ReplayGrid::selectGridInPort(int index, const std::string& name) {
    call("grid in " + std::to_string(index) + " " + name);
}

void ReplayGrid::selectGridOutPort(int index, const std::string& name) {
    call("grid out " + std::to_string(index) + " " + name);
}

void ReplayGrid::selectMidiOutPort(int index, const std::string& name) {
    call("midi out " + std::to_string(index) + " " + name);
}

// The argument is both input and result: an unknown pad leaves it unchanged, but a known one
// overwrites it even when the stored flag makes the return false.
bool ReplayGrid::padToNote(int& pad) const {
    auto it = pads.find(pad);
    if (it == pads.end()) return false;
    pad = it->second.first;
    return it->second.second;
}

int ReplayGrid::noteSetForPad(int pad) const {
    if (isThruMode()) return -1;
    auto it = setPads.find(pad);
    return it == setPads.end() ? -1 : it->second;
}

bool ReplayGrid::isNoteSetActive(int set) const {
    if (isThruMode()) return false;
    // A negative set asks whether any set is active: with sets 2 and 5 active, -1 and 5 give true,
    // 3 gives false.
    return set < 0 ? !activeSets.empty() : activeSets.count(set) != 0;
}

bool ReplayGrid::isNoteInActiveSets(int note, int excludedSet) const {
    if (isThruMode()) return false;
    for (int set : activeSets) {
        if (set == excludedSet) continue;
        // Without a callback every set counts as empty, so no note is found.
        const std::vector<uint8_t> notes = setNotes_ ? setNotes_(set) : std::vector<uint8_t>{};
        if (std::find(notes.begin(), notes.end(), note) != notes.end()) return true;
    }
    return false;
}

void ReplayGrid::onPadEvent(int pad, int velocity) {
    call("pad " + std::to_string(pad) + " " + std::to_string(velocity));
}

void ReplayGrid::clearNoteOffsets() {
    LaunchpadControl::clearNoteOffsets();
    call("clear offsets");
}

void ReplayGrid::shiftSelectedNoteSets(bool up, int amount) {
    call(std::string(up ? "shift sets up " : "shift sets down ") + std::to_string(amount));
}

void ReplayGrid::selectBank(int bank, bool force) {
    LaunchpadControl::selectBank(bank, force);
    // The bank is read after the base call, so a request that did not take effect shows as two
    // different numbers.
    call("bank " + std::to_string(bank) + " -> " + std::to_string(currentBank()));
}

void ReplayGrid::enterSelectMode() {
    LaunchpadControl::enterSelectMode();
    call("select mode on");
}

void ReplayGrid::leaveSelectMode() {
    LaunchpadControl::leaveSelectMode();
    call("select mode off");
}

void ReplayGrid::enterNoteSetPage() {
    LaunchpadControl::enterNoteSetPage();
    call("note-set page on");
}

void ReplayGrid::leaveNoteSetPage() {
    LaunchpadControl::leaveNoteSetPage();
    call("note-set page off");
}

} // namespace zirade
