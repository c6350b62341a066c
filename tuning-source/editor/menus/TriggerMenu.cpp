// The trigger menus of the random-regenerate and drift-reset settings:
// off, at zero, or a MIDI note or controller on a channel, with its learn entry.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <algorithm>
#include <cstdio>

#include "Libraries/Plugin/MIDIMap.h"
#include "tuning-source/editor/PlugEd.h"

using namespace VSTGUI;

namespace zirade {

// Rebuilds one trigger menu from empty and checks the entries that match the stored type and
// value. The note, controller and channel lists are filled first and hung under the MIDI submenu,
// which goes in last, so the top level reads OFF, AT ZERO, MIDI. The four submenus take
// consecutive tags from baseTag. Without a current macro for the scale the lists are still built,
// but nothing is checked and the learn entry is left out.
void EditorMenus::buildTriggerMenu(COptionMenu* menu, int scale, int baseTag, int learnTag, int type, int value) {
    if (!menu) return;
    emptyMenu(menu);
    const bool valid = ed_.currentMacroExists(scale);
    addEntry(menu, "OFF");
    addEntry(menu, "AT ZERO");

    ValueMenu* midi = newMenu(baseTag, kOwnChecks);
    ValueMenu* notes = newMenu(baseTag + 1, kOwnChecks);
    for (int k = 0; k < 128; ++k) addEntry(notes, keyTitle(k));
    ValueMenu* controllers = newMenu(baseTag + 2, kOwnChecks);
    char text[32];
    for (int c = 0; c < 128; ++c) {
        std::snprintf(text, sizeof text, "CC%d", c);
        addEntry(controllers, text);
    }
    ValueMenu* channels = newMenu(baseTag + 3, kOwnChecks);
    addEntry(channels, "Any channel");
    for (int c = 1; c <= 16; ++c) {
        std::snprintf(text, sizeof text, "Channel %d", c);
        addEntry(channels, text);
    }
    // The number in bits 0-7, the channel (0 any) in bits 16-23.
    const int number = value & 0xff, channel = (value >> 16) & 0xff;
    // A value of 0x0003003C with type 2 checks note entry 60 and "Channel 3"; channel 0 falls on
    // "Any channel".
    if (valid) {
        if (type == 2) checkSingle(notes, number);
        if (type == 3) checkSingle(controllers, number);
        if (type == 2 || type == 3) checkSingle(channels, channel);
    }
    addSubMenu(midi, notes, "Note on");
    addSubMenu(midi, controllers, "CC");
    addSubMenu(midi, channels, "Channel");
    midi->addSeparator();
    if (valid) {
        if (type == 2) checkSingle(midi, 0);
        if (type == 3) checkSingle(midi, 1);
        int state = 0;
        // A learn running for this menu's own tag wins over a stored assignment.
        if (ed_.midiMap().getLearnTag() == learnTag) state = 1;
        else if (type == 2 || type == 3) state = 2;
        addEntry(midi, state == 1 ? "Cancel learn" : state == 2 ? "Relearn..." : "Learn...");
        ed_.setLearnMenuState(state);
    }
    addSubMenu(menu, midi, "MIDI");
    // Types 2 and 3 share the MIDI entry at index 2.
    if (valid) checkSingle(menu, std::min(type, 2));
}

} // namespace zirade
