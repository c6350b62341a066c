// A grid controller as the engine drives it: the operations the edit log and
// the engine call, with the least bookkeeping every model shares. Pad layouts
// and LED protocols belong to the model classes. Called on the edit-log
// worker, under the edit-log mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirade {

// The processing object as a grid model sees it.
class LaunchpadHost {
public:
    // A note the grid plays or releases (2 or 3 bytes).
    virtual void sendMidiOut(const std::vector<uint8_t>& message) = 0;

protected:
    ~LaunchpadHost() = default;
};

class LaunchpadControl {
public:
    explicit LaunchpadControl(LaunchpadHost* host = nullptr) : host_(host) {}
    virtual ~LaunchpadControl() = default;
    LaunchpadControl(const LaunchpadControl&) = delete;
    LaunchpadControl& operator=(const LaunchpadControl&) = delete;

    // ---- engine-driven state ----
    virtual void setThruMode(bool on) { thru_ = on; }
    virtual bool isThruMode() const { return thru_; }
    // Re-selects the current note-set bank.
    virtual void reselectBank() { selectBank(bank_, false); }
    int currentBank() const { return bank_; }
    // Each clamped to 1..8; ignored in thru mode.
    virtual void setPadIntervals(int across, int up);
    virtual int lowestNote() const { return lowest_; }
    // -39 on the note-set page, else -63.
    virtual int lowestAllowedScroll() const { return noteSetPage_ ? -39 : -63; }
    // Kept within the allowed scroll range, then the pads are remapped.
    virtual void setLowestNote(int note);
    virtual void remapPads() {}

    // ---- ports ----
    virtual bool isMidiOutOpen() const { return false; }
    virtual void sendMidiOut(const std::vector<uint8_t>& /*message*/) {}
    // 0 grid input, 1 grid output, 2 MIDI output.
    virtual void selectPort(int type, int index, const std::string& name);
    virtual void selectGridInPort(int /*index*/, const std::string& /*name*/) {}
    virtual void selectGridOutPort(int /*index*/, const std::string& /*name*/) {}
    virtual void selectMidiOutPort(int /*index*/, const std::string& /*name*/) {}
    virtual void portNames(std::vector<std::string>& list, bool /*inputs*/) { list.clear(); }
    virtual void recheckPorts() {}

    // ---- pads and note sets ----
    // True when the pad plays a scale note; the pad becomes its note whenever it
    // lies in the note area. Without a pad layout no pad does.
    virtual bool padToNote(int& /*pad*/) const { return false; }
    virtual int noteSetForPad(int /*pad*/) const { return -1; }
    virtual bool isNoteSetActive(int /*set*/) const { return false; }
    virtual bool isNoteInActiveSets(int /*note*/, int /*excludedSet*/) const { return false; }
    virtual bool isNoteHeld(int /*note*/) const { return false; }
    virtual bool hasSelectedNoteSets() const { return false; }
    virtual void onPadEvent(int /*pad*/, int /*velocity*/) {}
    virtual std::vector<int> noteOffsets() const { return offsets_; }
    virtual void loadNoteOffsets() {}
    virtual void clearNoteOffsets() { offsets_.clear(); }
    virtual void lightNote(int /*note*/) {}
    virtual void unlightNote(int /*note*/) {}
    virtual void shiftSelectedNoteSets(bool /*up*/, int /*amount*/) {}
    virtual void applyHeldNotesToSets(bool /*mode*/) {}
    virtual void storeHeldNotesInSets() {}
    // Bank 0..2; nothing in thru or select mode.
    virtual void selectBank(int bank, bool resound);

    // ---- modes ----
    virtual void enterSelectMode() { selectMode_ = true; }
    virtual void leaveSelectMode() { selectMode_ = false; }
    virtual void enterNoteSetPage();
    virtual void leaveNoteSetPage() { noteSetPage_ = false; }
    bool isSelectMode() const { return selectMode_; }
    bool isNoteSetPage() const { return noteSetPage_; }
    int padIntervalAcross() const { return across_; }
    int padIntervalUp() const { return up_; }

protected:
    LaunchpadHost* host_;
    bool thru_ = false;
    bool selectMode_ = false;
    bool noteSetPage_ = false;
    int bank_ = 0;
    int lowest_ = 36;
    int across_ = 1;
    int up_ = 8;
    std::vector<int> offsets_;
};

} // namespace zirade
