// A grid-controller double for scripted replays: the script sets its pad
// layout, active and selected note sets, held notes, offsets and ports; it
// records every call the engine makes and every message sent through its
// MIDI port into a log that outlives it (a model swap replaces it). Called
// on the edit-log worker under the edit-log mutex; the script sets it up
// under the same mutex.
#pragma once

#include "tuning-source/grid/LaunchpadControl.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zirade {

// What the double was asked and what it sent, oldest first.
struct ReplayGridLog {
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> sent;
    int rechecks = 0;
};

class ReplayGrid : public LaunchpadControl {
public:
    // setNotes answers the notes of a note set (the active scale's).
    ReplayGrid(LaunchpadHost* host, std::shared_ptr<ReplayGridLog> log,
               std::function<std::vector<uint8_t>(int set)> setNotes)
        : LaunchpadControl(host), log_(std::move(log)), setNotes_(std::move(setNotes)) {}

    // ---- the script's layout ----
    std::map<int, std::pair<int, bool>> pads;  // pad -> (note, plays a scale step)
    std::map<int, int> setPads;                // pad -> note-set index
    std::set<int> activeSets;
    std::set<int> held;
    bool selectedSets = false;
    bool midiOutOpen = false;
    std::vector<std::string> inPorts, outPorts;
    void setOffsets(std::vector<int> offsets) { offsets_ = std::move(offsets); }

    void setThruMode(bool on) override;
    void reselectBank() override;
    void setPadIntervals(int across, int up) override;
    void setLowestNote(int note) override;
    bool isMidiOutOpen() const override { return midiOutOpen; }
    void sendMidiOut(const std::vector<uint8_t>& message) override { log_->sent.push_back(message); }
    void selectGridInPort(int index, const std::string& name) override;
    void selectGridOutPort(int index, const std::string& name) override;
    void selectMidiOutPort(int index, const std::string& name) override;
    void portNames(std::vector<std::string>& list, bool inputs) override { list = inputs ? inPorts : outPorts; }
    void recheckPorts() override { ++log_->rechecks; }
    bool padToNote(int& pad) const override;
    int noteSetForPad(int pad) const override;
    bool isNoteSetActive(int set) const override;
    bool isNoteInActiveSets(int note, int excludedSet) const override;
    bool isNoteHeld(int note) const override { return held.count(note) != 0; }
    bool hasSelectedNoteSets() const override { return selectedSets && !isThruMode(); }
    void onPadEvent(int pad, int velocity) override;
    void loadNoteOffsets() override { call("load offsets"); }
    void clearNoteOffsets() override;
    void lightNote(int note) override { call("light " + std::to_string(note)); }
    void unlightNote(int note) override { call("unlight " + std::to_string(note)); }
    void shiftSelectedNoteSets(bool up, int amount) override;
    void cutOrCopyChords(bool cut) override { call(cut ? "cut chords" : "copy chords"); }
    void pasteChords() override { call("paste chords"); }
    void selectBank(int bank, bool force) override;
    void enterSelectMode() override;
    void leaveSelectMode() override;
    void enterNoteSetPage() override;
    void leaveNoteSetPage() override;

private:
    void call(std::string what) { log_->calls.push_back(std::move(what)); }
    std::shared_ptr<ReplayGridLog> log_;
    std::function<std::vector<uint8_t>(int)> setNotes_;
};

} // namespace zirade
