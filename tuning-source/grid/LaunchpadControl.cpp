#include "tuning-source/grid/LaunchpadControl.h"

#include <algorithm>

namespace zirade {

void LaunchpadControl::setPadIntervals(int across, int up) {
    if (thru_) return;
    across_ = std::clamp(across, 1, 8);
    up_ = std::clamp(up, 1, 8);
}

void LaunchpadControl::setLowestNote(int note) {
    lowest_ = std::clamp(note, lowestAllowedScroll(), 127);
    remapPads();
}

void LaunchpadControl::selectPort(int type, int index, const std::string& name) {
    switch (type) {
    case 0: selectGridInPort(index, name); break;
    case 1: selectGridOutPort(index, name); break;
    case 2: selectMidiOutPort(index, name); break;
    default: break;
    }
}

void LaunchpadControl::selectBank(int bank, bool /*resound*/) {
    if (thru_ || selectMode_ || bank < 0 || bank > 2) return;
    bank_ = bank;
}

void LaunchpadControl::enterNoteSetPage() {
    noteSetPage_ = true;
    // The note-set page allows less scrolling.
    if (lowest_ < -39) lowest_ = -39;
}

} // namespace zirade
