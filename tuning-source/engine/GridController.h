// The grid controller as the engine drives it: thru mode, note-set bank, pad
// intervals and scrolling. Called on the edit-log worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirade {

class GridController {
public:
    virtual ~GridController() = default;
    virtual void setThruMode(bool on) = 0;
    virtual bool isThruMode() const = 0;
    // Re-selects the current note-set bank.
    virtual void reselectBank() = 0;
    virtual void setPadIntervals(int across, int up) = 0;
    virtual int lowestNote() const = 0;
    // -39 or -63.
    virtual int lowestAllowedScroll() const = 0;
    virtual void remapPads() = 0;
    // The grid's own MIDI output port; when closed the engine sends to the host.
    virtual bool isMidiOutOpen() const { return false; }
    virtual void sendMidiOut(const std::vector<uint8_t>& /*message*/) {}
    // Opens a port (0 grid input, 1 grid output, 2 MIDI output) by device index.
    virtual void selectPort(int /*type*/, int /*index*/, const std::string& /*name*/) {}
};

} // namespace zirade
