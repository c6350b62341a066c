// Grid events (kind 42) and grid setup (kind 43), applied under the edit-log
// mutex on the worker so that they stay in order with the scale edits.
#include "platform/midi/PortNameMatch.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/grid/LaunchpadModels.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>

namespace zirade {

namespace {

using Bytes = std::vector<uint8_t>;

Bytes noteOff(int key) { return Bytes{0x80, static_cast<uint8_t>(key), 0}; }

bool isNote(int key) { return key >= 0 && key <= 127; }

// The notes of note set s of the active scale (bank s / 8, slot s mod 8).
Bytes noteSetNotes(EditTarget& plug, int s) {
    ScaleRef active = plug.scales().getActiveScale();
    if (!active || s < 0) return {};
    auto scale = active.lock();
    return scale->chordMemorySlot(s / 8, s % 8);
}

// Pads and side buttons, pressed (type 1) or released (type 2).
void padEvent(EditTarget& plug, LaunchpadControl& grid, Bytes m, bool press) {
    // A pad classified just before select mode began: select mode stopped
    // what was held and plays nothing, and the pad's release would be lost.
    if (grid.isSelectMode()) return;
    const int number = m[1];
    const int s = grid.noteSetForPad(number);
    const int excluded = s >= 0 && grid.isNoteSetActive(s) ? -1 : s;
    grid.onPadEvent(number, press ? m[2] : 0xFF);
    if (!press) m[0] = static_cast<uint8_t>(0x80 | (m[0] & 0x0F));
    auto& controls = plug.controls();
    auto play = [&](int key, bool offFirst) {
        Bytes out = m;
        out[1] = static_cast<uint8_t>(key);
        if (press && offFirst) controls.sendGridMessage(noteOff(key));
        controls.sendGridMessage(out);
        if (press && controls.isKeySounding(key)) controls.feedGridMessage(noteOff(key));
        controls.feedGridMessage(out);
    };

    if (s < 0) {
        int key = number;
        if (!grid.padToNote(key)) return;
        const bool sets = grid.hasSelectedNoteSets();
        std::vector<int> keys{key};
        if (!sets)
            for (int o : grid.noteOffsets())
                // A repeated offset would play its key twice.
                if (isNote(key + o) && std::find(keys.begin(), keys.end(), key + o) == keys.end()) keys.push_back(key + o);
        if (sets) {
            // Pads latch their keys while chords are edited.
            if (!press) return;
            if (controls.isKeySounding(key)) {
                m[0] = static_cast<uint8_t>(0x80 | (m[0] & 0x0F));
                press = false;
            }
        } else if (!press) {
            keys.erase(std::remove_if(keys.begin(), keys.end(), [&](int k) { return grid.isNoteInActiveSets(k, -1); }),
                       keys.end());
            if (keys.empty()) return;
        }
        // Only an offset key that something else sounds is stopped first.
        for (int k : keys) play(k, k != key && (grid.isNoteInActiveSets(k, -1) || grid.isNoteHeld(k)));
        controls.drainGridRing();
        return;
    }

    if (!press && grid.isNoteSetActive(s)) return;
    for (uint8_t key : noteSetNotes(plug, s)) {
        if (!isNote(key)) continue;
        const bool shared = grid.isNoteInActiveSets(key, excluded) || grid.isNoteHeld(key);
        if (shared && !press) continue;
        play(key, shared);
    }
    controls.drainGridRing();
}

void aftertouch(EditTarget& plug, LaunchpadControl& grid, Bytes m) {
    if (m.size() >= 3 && (m[0] & 0xF0) == 0xA0) {
        m.resize(3);
        const int s = grid.noteSetForPad(m[1]);
        if (s >= 0) {
            for (uint8_t key : noteSetNotes(plug, s)) {
                if (!isNote(key)) continue;
                m[1] = key;
                plug.controls().sendGridMessage(m);
            }
            return;
        }
        int note = m[1];
        if (!grid.padToNote(note)) return;
        m[1] = static_cast<uint8_t>(note);
    }
    plug.controls().sendGridMessage(m);
}

// The active scale's map size and tonic key.
std::pair<int, int> mapSizeAndTonic(EditTarget& plug) {
    ScaleRef active = plug.scales().getActiveScale();
    if (!active) return {0, 0};
    auto scale = active.lock();
    return {scale->getMapSize(), scale->getTonicKey()};
}

void scrollOrShift(LaunchpadControl& grid, bool up, int amount) {
    if (grid.hasSelectedNoteSets())
        grid.shiftSelectedNoteSets(up, amount);
    else
        grid.setLowestNote(grid.lowestNote() + (up ? amount : -amount));
}

} // namespace

void applyControllerEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* e = dynamic_cast<ControllerEDLEntry*>(entry.get());
    LaunchpadControl* grid = plug.controls().launchpad();
    if (!e || !grid) return;
    Bytes b = e->bytes;
    // A data byte above 127 ends the event; the MIDI-message types carry a status first.
    const bool message = e->type <= 4 || e->type == 16;
    const auto bad = std::find_if(b.begin() + (message && !b.empty() ? 1 : 0), b.end(), [](uint8_t v) { return v > 127; });
    b.erase(bad, b.end());
    grid->recheckPorts();
    switch (e->type) {
    case 1:
    case 2:
        if (b.size() == 3) padEvent(plug, *grid, b, e->type == 1);
        break;
    case 3:
        if (b.size() == 3) grid->lightNote(b[1]);
        break;
    case 4:
        if (b.size() == 3) grid->unlightNote(b[1]);
        break;
    case 5: scrollOrShift(*grid, true, mapSizeAndTonic(plug).first); break;
    case 6: scrollOrShift(*grid, false, mapSizeAndTonic(plug).first); break;
    case 7: scrollOrShift(*grid, true, 1); break;
    case 8: scrollOrShift(*grid, false, 1); break;
    case 9:
        if (plug.scales().getActiveScale()) grid->setLowestNote(mapSizeAndTonic(plug).second);
        break;
    case 10: grid->enterSelectMode(); break;
    case 11: grid->leaveSelectMode(); break;
    case 12:
        if (b.size() >= 2) {
            if (ScaleRef active = plug.scales().getActiveScale()) active.lock()->setOverlap(b[0], b[1]);
            grid->setPadIntervals(b[0], b[1]);
        }
        break;
    case 13: grid->enterNoteSetPage(); break;
    case 14: grid->leaveNoteSetPage(); break;
    case 15:
        if (b.empty()) break;
        if (grid->hasSelectedNoteSets()) {
            // The bank buttons cut, copy and paste the held chords.
            if (b[0] == 0 || b[0] == 1)
                grid->cutOrCopyChords(b[0] == 0);
            else if (b[0] == 2)
                grid->pasteChords();
        } else if (b[0] <= 2) {
            // Only three banks exist.
            grid->selectBank(b[0], false);
        }
        break;
    case 16: aftertouch(plug, *grid, b); break;
    case 17: grid->loadNoteOffsets(); break;
    case 18: grid->clearNoteOffsets(); break;
    default: break;
    }
}

void applyControllerSetupEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList&) {
    auto* e = dynamic_cast<ControllerSetupEDLEntry*>(entry.get());
    if (!e) return;
    switch (e->setupType) {
    case ControllerSetupEDLEntry::kModel: {
        if (isLaunchpadModel(plug.controls().launchpad(), e->name)) return;
        std::unique_ptr<LaunchpadControl> made = makeLaunchpadModel(e->name, plug.controls().launchpadHost());
        LaunchpadControl* grid = made.get();
        plug.controls().setLaunchpad(std::move(made));
        if (!grid) return;
        std::vector<std::string> ins, outs;
        grid->portNames(ins, true);
        grid->portNames(outs, false);
        const std::string in = plug.controls().gridPreference("Grid Controller In");
        const std::string out = plug.controls().gridPreference("Grid Controller Out");
        const std::string midiOut = plug.controls().gridPreference("Grid Controller MIDI Out");
        // Stored names may carry ALSA client numbers of an earlier session;
        // "NONE" and "HOST" are no port's name.
        if (const int i = sorvane::midi::matchPortName(ins, in); i >= 0)
            grid->selectGridInPort(i, ins[static_cast<size_t>(i)]);
        if (const int i = sorvane::midi::matchPortName(outs, out); i >= 0)
            grid->selectGridOutPort(i, outs[static_cast<size_t>(i)]);
        if (const int i = sorvane::midi::matchPortName(outs, midiOut); i >= 0)
            grid->selectMidiOutPort(i, outs[static_cast<size_t>(i)]);
        // Puts the grid at the active scale's tonic.
        plug.pushFollowUpEntry(makeControllerEDLEntry(9));
        break;
    }
    case ControllerSetupEDLEntry::kGridIn:
    case ControllerSetupEDLEntry::kGridOut:
    case ControllerSetupEDLEntry::kMidiOut:
        plug.controls().selectGridPort(e->portIndex, e->name, e->setupType - ControllerSetupEDLEntry::kGridIn);
        break;
    case ControllerSetupEDLEntry::kReopenAll:
        if (plug.editorPort().hasOpenEditor()) plug.controls().reopenGridPorts();
        break;
    default: break;
    }
}

} // namespace zirade
