// A grid controller as the engine drives it: the pad layout, chord memories
// and note offsets the edit log and the engine operate, the LED operations
// each model fills in, and the three MIDI ports (grid input, grid output,
// MIDI output) it owns.
// Threads: everything but the input callback runs on the edit-log worker,
// under the edit-log mutex. The input callback (handleGridInput) runs on the
// MIDI system's thread, reads the modes, the held pads and the slot selection
// as atomics and is cancelled before the model's leave sequence. The grid
// output is written only by its sender thread (GridSender); the MIDI output
// under its own mutex.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/MidiPort.h"
#include "tuning-source/grid/GridSender.h"

namespace zirade {

// The active scale's keyboard mapping as one snapshot: map size, map start
// key and the scale degree of each map slot (-1 unmapped).
struct GridScaleLayout {
    int mapSize = 12;
    int mapStart = 60;
    std::array<int32_t, 128> mapping{};
};

// The processing object as a grid model sees it.
class LaunchpadHost {
public:
    // A note the grid plays or releases (2 or 3 bytes): out to the grid's
    // MIDI port or the host, and into the engine's own MIDI handling.
    virtual void sendMidiOut(const std::vector<uint8_t>& message) = 0;

    // ---- what the LED operations read ----
    virtual bool isKeySounding(int /*key*/) const { return false; }
    // The active scale's map size, read under its lock.
    virtual int gridMapSize() { return 12; }
    // True when the chord of that bank and slot of the active scale has keys.
    virtual bool gridChordHasKeys(int /*bank*/, int /*slot*/) { return false; }

    // ---- the active scale, each call under its lock ----
    // False without an active scale (the layout keeps the defaults then).
    virtual bool gridScaleLayout(GridScaleLayout& /*layout*/) { return false; }
    virtual std::vector<uint8_t> gridChord(int /*bank*/, int /*slot*/) { return {}; }
    virtual void setGridChord(int /*bank*/, int /*slot*/, const std::vector<uint8_t>& /*keys*/) {}
    // Adds the key sorted, or removes it.
    virtual void editGridChord(int /*bank*/, int /*slot*/, uint8_t /*key*/, bool /*remove*/) {}

    // ---- the grid input ----
    // Posts a grid event (edit-log kind 42) from the input thread.
    virtual void postGridEvent(int /*type*/, std::vector<uint8_t> /*bytes*/) {}

    // ---- ports ----
    // Port objects of the MIDI system; throw MidiPortError without one.
    virtual std::unique_ptr<sorvane::midi::MidiInPort> makeGridInPort();
    virtual std::unique_ptr<sorvane::midi::MidiOutPort> makeGridOutPort();
    // The name the open editor shows for a port role; empty without one.
    virtual std::string gridPortNameShown(int /*role*/) { return {}; }
    // Hands a select-by-name to the open editor; false without one.
    virtual bool selectGridPortInEditor(int /*role*/, const std::string& /*name*/) { return false; }
    virtual void addGridAlert(const std::string& /*caption*/, const std::string& /*text*/) {}
    // The MIDI system could not start (no port object was made): the grid has
    // no ports. No alert: the editor says so in its strip.
    virtual void gridMidiSystemMissing(const std::string& /*text*/) {}
    // Milliseconds of a monotonic clock.
    virtual uint32_t gridTickCount();
    // The sender's waits; null sleeps.
    virtual GridSender::WaitHook gridWaitHook() { return nullptr; }

protected:
    ~LaunchpadHost() = default;
};

class LaunchpadControl {
public:
    static constexpr const char* kAlertCaption = "Sorvane Zirade";
    static constexpr const char* kRecheckCaption = "TavEditor";
    enum Role { kGridIn = 0, kGridOut = 1, kMidiOut = 2 };
    // Indices into the button numbers.
    enum Button { kPeriodUp, kPeriodDown, kStepDown, kStepUp, kBank0, kBank1, kBank2, kPage, kOffsetsLoad, kOffsetsClear };

    explicit LaunchpadControl(LaunchpadHost* host = nullptr);
    virtual ~LaunchpadControl();
    LaunchpadControl(const LaunchpadControl&) = delete;
    LaunchpadControl& operator=(const LaunchpadControl&) = delete;

    // ---- the pad layout (PadLayout.cpp) ----
    // Fixed chromatic layout while the engine is bypassed.
    virtual void setThruMode(bool on);
    virtual bool isThruMode() const { return thru_.load(std::memory_order_acquire); }
    // The engine's refresh: the current bank again, with force.
    virtual void reselectBank() { selectBank(bank_.load(), true); }
    int currentBank() const { return bank_.load(std::memory_order_acquire); }
    // Column and row steps, each clamped to 1..8; ignored in thru mode. No remap.
    virtual void setPadIntervals(int columnStep, int rowStep);
    virtual int lowestNote() const { return lowest_.load(std::memory_order_acquire); }
    // -39 on the chord page (outside thru mode), else -63.
    virtual int lowestAllowedScroll() const { return noteSetPage_.load() && !thru_.load() ? -39 : -63; }
    bool isLowestInRange(int note) const { return note >= lowestAllowedScroll() && note <= 127; }
    // A note outside the range is ignored; else stored, arrows redrawn, pads remapped.
    virtual void setLowestNote(int note);
    // Lays the 64 pads out again, re-sounds held pads whose key changed, redraws.
    virtual void remapPads();

    // ---- ports ----
    virtual bool isMidiOutOpen() const { return openIndex_[kMidiOut].load(std::memory_order_acquire) >= 0; }
    // Writes to the MIDI output when it is open.
    virtual void sendMidiOut(const std::vector<uint8_t>& message);
    // 0 grid input, 1 grid output, 2 MIDI output.
    virtual void selectPort(int type, int index, const std::string& name);
    virtual void selectGridInPort(int index, const std::string& name);
    // Opens the grid output; when that succeeds the controller takes the device over and draws itself.
    virtual void selectGridOutPort(int index, const std::string& name);
    virtual void selectMidiOutPort(int index, const std::string& name);
    virtual void portNames(std::vector<std::string>& list, bool inputs);
    // Before each controller entry: a port error, or a port count changed
    // (asked at most every 250 ms), looks the three roles up again.
    virtual void recheckPorts();
    int openIndex(int role) const { return openIndex_[role].load(std::memory_order_acquire); }
    bool hasPortObjects() const { return gridIn_ || midiOut_ || (gridOut_ && gridOut_->port()); }

    // Cancels the grid input's callback (waiting out a running call). The
    // owner calls it before deleting the controller, so that no callback
    // reaches an object being destroyed; the destructors call it again.
    void stopInput();

    // (Re)opens a role's port by index; index < 0 closes it. False, the role
    // closed, when an error was recorded or the port did not open.
    bool openPort(int role, int index, const std::string& name, bool nested = false);
    void fallBackPort(int role);
    void rescanPort(int role, unsigned count, bool nameCheck);
    // An error of a port object, handed over after the failing call.
    void onMidiError(int role, const std::string& text, bool fatal);
    // The grid input's messages (the MIDI system's thread).
    virtual void onGridInput(const uint8_t* bytes, size_t size) {
        if (bytes && size) handleGridInput(bytes, size);
    }

    // ---- LED messages ----
    // Queued for the grid output when it is open, else dropped.
    void sendLedMessage(std::vector<uint8_t> bytes, int waitAfterMs = 0);
    // Waits until the sender has written what is queued (tests, the probe).
    bool flushGridOutput(int timeoutMs = 5000) { return gridOut_ ? gridOut_->flush(timeoutMs) : true; }
    uint64_t droppedLedMessages() const { return gridOut_ ? gridOut_->dropped() : 0; }

    // ---- the model's operations ----
    virtual void enterControlMode() {}
    virtual void leaveControlMode() { controlEnded_ = true; }
    virtual void updateArrowButtons() {}
    virtual void updateOffsetsButton() {}
    virtual void updateBankButtons() {}
    // 0 (bottom) .. 7 one button, any other value all eight.
    virtual void updateSideColumn(int /*button*/) {}
    virtual void updateModeButtons() {}
    virtual void highlightButton(int /*index*/) {}
    virtual void updateToggleButton() {}
    virtual void clearAllLeds() {}
    virtual void redrawGrid() {}
    virtual void setPadLed(int /*pad*/, bool /*sounding*/) {}
    virtual void updateChordPad(int /*slot*/) {}
    virtual int padColumn(int /*number*/) const { return -1; }
    virtual int padRow(int /*number*/) const { return -1; }
    virtual bool isSideButton(uint8_t /*number*/) const { return false; }
    virtual int gridColumn(uint8_t /*number*/) const { return -1; }
    virtual int gridRow(uint8_t /*number*/) const { return -1; }
    // The device number of pad index 0..63 (row 0 the bottom row).
    virtual int padNumber(int /*pad*/) const { return -1; }
    bool controlEnded() const { return controlEnded_; }

    // ---- the pad table ----
    // Kind: 0 ordinary, 1 period start, -1 unplayable.
    void setPadState(int pad, int note, int kind);
    int padNote(int pad) const { return padNote_[static_cast<size_t>(pad)]; }
    int padKind(int pad) const { return padKind_[static_cast<size_t>(pad)]; }
    uint64_t heldPads() const { return heldPads_.load(std::memory_order_acquire); }
    // Side buttons held: bits 0..7 for the slots of the current bank.
    void setSelectedSlots(uint32_t bits) { selectedSlots_.store(bits, std::memory_order_release); }
    uint32_t selectedSlots() const { return selectedSlots_.load(std::memory_order_acquire); }
    void setNoteOffsets(std::vector<int> offsets) { offsets_ = std::move(offsets); }
    const std::vector<uint8_t>& clipboard() const { return clipboard_; }

    // ---- the model's constants ----
    const std::array<uint8_t, 10>& buttons() const { return buttons_; }
    const std::array<uint8_t, 9>& colours() const { return colours_; }
    const std::vector<uint8_t>& prebuiltClear() const { return prebuiltClear_; }
    uint8_t lowestPad() const { return lowestPad_; }
    uint8_t highestPad() const { return highestPad_; }

    // ---- pads, chords and offsets ----
    // Names kept from the engine's dispatch: a note set is a chord memory, slot
    // number s = bank x 8 + slot; the note-set page is the chord page.
    // Given a device number: true when it is a playable pad, the number then
    // replaced by its key (an unmapped pad gives its key and false).
    virtual bool padToNote(int& number) const;
    // The chord slot a side button or a chord-page pad triggers; -1 otherwise (chordSlotForPad).
    virtual int noteSetForPad(int number) const;
    // s = -1: whether any slot is active (isChordSlotActive).
    virtual bool isNoteSetActive(int s) const;
    // Whether the chord of an active slot other than excluded holds the key (isNoteInActiveChords).
    virtual bool isNoteInActiveSets(int key, int excluded) const;
    // A held pad plays the key, directly or through a note offset.
    virtual bool isNoteHeld(int key) const;
    // Thru mode off and a side button held (hasSelectedChordSlots).
    virtual bool hasSelectedNoteSets() const { return !isThruMode() && selectedSlots() != 0; }
    // The press (velocity < 128) or release (top bit set) bookkeeping of a pad or side button.
    virtual void onPadEvent(int number, int velocity);
    virtual std::vector<int> noteOffsets() const { return offsets_; }
    virtual void loadNoteOffsets();
    virtual void clearNoteOffsets();
    virtual void lightNote(int key);
    virtual void unlightNote(int key);
    // Transposes the selected chords (shiftSelectedChords).
    virtual void shiftSelectedNoteSets(bool up, int amount);
    virtual void cutOrCopyChords(bool cut);
    virtual void pasteChords();
    // Bank 0..2; nothing in thru or select mode, nor without force when slots
    // are selected or the bank is already current.
    virtual void selectBank(int bank, bool force);

    // ---- modes ----
    virtual void enterSelectMode();
    virtual void leaveSelectMode();
    // The chord page (enterChordPage, leaveChordPage).
    virtual void enterNoteSetPage();
    virtual void leaveNoteSetPage();
    bool isSelectMode() const { return selectMode_.load(std::memory_order_acquire); }
    bool isNoteSetPage() const { return noteSetPage_.load(std::memory_order_acquire); }
    int padIntervalAcross() const { return across_; }
    int padIntervalUp() const { return up_; }

    // ---- the grid input (GridInput.cpp; the MIDI system's thread) ----
    // Classifies a message of the device and posts the grid event it makes.
    void handleGridInput(const uint8_t* bytes, size_t size);

protected:
    // The models' constructors: the three port objects, made by the host.
    void createPorts();
    LaunchpadHost* host_;
    // Read by the input thread's classification: atomics.
    std::atomic<bool> thru_{false};
    std::atomic<bool> selectMode_{false};
    std::atomic<bool> noteSetPage_{false};
    std::atomic<uint32_t> selectedSlots_{0};
    std::atomic<uint64_t> heldPads_{0};
    std::atomic<int> bank_{0};
    std::atomic<int> lowest_{60};
    bool controlEnded_ = false;
    int across_ = 1;
    int up_ = 8;
    std::vector<int> offsets_;
    std::array<int, 64> padNote_{};
    std::array<int, 64> padKind_{};

    std::array<uint8_t, 10> buttons_{};
    uint8_t lowestPad_ = 0;
    uint8_t highestPad_ = 0;
    std::array<uint8_t, 9> colours_{};
    std::vector<uint8_t> prebuiltClear_;
    uint8_t ledChannel_ = 0;

private:
    // ---- layout and chords (worker) ----
    void sendNote(bool on, int key, int velocity);
    // Note-offs (or note-ons) for the keys and, when no slot is selected, their offset keys.
    void sendWithOffsets(bool on, int key, int velocity, bool withOffsets);
    std::vector<uint8_t> chordOfSlot(int s);
    // Chord pads held on the chord page and selected slots stop their chords (select and thru mode).
    void stopHeldChords(bool offsetsSounding, bool stopPlayingPads);
    void sideButton(int slot, bool press);
    void toggleKeyInSelectedChords(int key);
    std::vector<int> activeSlots() const;
    bool isChordRowPad(int pad) const { return noteSetPage_.load() && !thru_.load() && pad < 24; }
    bool postEvent(int type, std::vector<uint8_t> bytes = {});
    void arrowGesture(uint8_t status, uint8_t number, uint8_t value);

    uint8_t channel_ = 0;
    int savedAcross_ = 1;
    int savedUp_ = 8;
    bool savedNoteSetPage_ = false;
    std::vector<int> savedOffsets_;
    std::vector<uint8_t> clipboard_;
    std::array<uint8_t, 64> padVelocity_{};
    std::vector<uint8_t> pendingArrow_;  // the input thread's

    struct ErrorRecord {
        std::mutex mutex;
        bool met = false;
        bool fatal = false;
        std::string text;
    };
    sorvane::midi::MidiPort* portOf(int role);
    std::mutex* mutexOf(int role);
    // Takes the recorded error of a role, if any.
    bool takeError(int role, std::string& text, bool& fatal);
    void alertError(const char* caption, const std::string& text, bool fatal);
    void takeOverDevice();
    void reopen(int role, int index, const std::string& name);
    std::string storedName(int role);

    std::unique_ptr<sorvane::midi::MidiInPort> gridIn_;
    std::unique_ptr<sorvane::midi::MidiOutPort> midiOut_;
    std::shared_ptr<GridSender> gridOut_;
    std::mutex gridInMutex_;
    std::mutex midiOutMutex_;
    std::array<std::atomic<int>, 3> openIndex_;
    std::array<std::string, 3> openName_;
    std::atomic<int> opening_{0};
    std::array<ErrorRecord, 3> errors_;
    std::atomic<bool> errorPending_{false};
    std::array<int, 3> lastPortCount_{{-1, -1, -1}};
    std::array<uint32_t, 3> lastCheckSecond_{};
    uint32_t lastCountTick_ = 0;
    bool counted_ = false;
};

} // namespace zirade
