// What the grid host asks of the processing object that owns it: notes out,
// the held keys, the active scale, the edit log and the editor's port names.
// Threads: as the grid host's callers.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zirade {

class GridHostOwner {
public:
    virtual ~GridHostOwner() = default;
    // A grid note: out to the grid's MIDI port or the host, and replayed at once.
    virtual void sendMidiOut(const std::vector<uint8_t>& message) = 0;
    virtual bool isKeySounding(int key) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual bool pushEntry(EDLEntryPtr entry) = 0;
    // The port name the open editor shows (empty without one), and a select by name.
    virtual const std::string& getGridPortName(int type) = 0;
    virtual bool findGridPortIndex(int type, const char* name) = 0;
};

} // namespace zirade
