// The grid controller as the engine drives it: thru mode, note-set bank, pad
// intervals and scrolling. Called on the edit-log worker.
#pragma once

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
};

} // namespace zirade
