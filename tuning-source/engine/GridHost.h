// The engine as the grid controller sees it: notes out, the active scale's
// map size and chords, the ports of the MIDI system, the editor's port names,
// alerts and the clock. A part of the processing object.
// Threads: as LaunchpadHost's callers (UI, edit-log worker, the grid's own
// threads); setMidiSystem before a grid model is chosen.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tuning-source/engine/GridHostOwner.h"
#include "tuning-source/grid/LaunchpadControl.h"

namespace zirade {

class GridHost final : public LaunchpadHost {
public:
    // The MIDI system, clock and waits of the grid's ports (tests, the
    // probe). Empty members keep RtMidi, the steady clock and sleeping.
    struct MidiSystem {
        std::function<std::unique_ptr<sorvane::midi::MidiInPort>()> makeIn;
        std::function<std::unique_ptr<sorvane::midi::MidiOutPort>()> makeOut;
        std::function<uint32_t()> tick;
        GridSender::WaitHook wait;
    };

    explicit GridHost(GridHostOwner& owner) : owner_(owner) {}
    void setMidiSystem(MidiSystem system) { midi_ = std::move(system); }

    void sendMidiOut(const std::vector<uint8_t>& message) override;
    bool isKeySounding(int key) const override;
    int gridMapSize() override;
    bool gridChordHasKeys(int bank, int slot) override;
    bool gridScaleLayout(GridScaleLayout& layout) override;
    std::vector<uint8_t> gridChord(int bank, int slot) override;
    void setGridChord(int bank, int slot, const std::vector<uint8_t>& keys) override;
    void editGridChord(int bank, int slot, uint8_t key, bool remove) override;
    void postGridEvent(int type, std::vector<uint8_t> bytes) override;
    std::unique_ptr<sorvane::midi::MidiInPort> makeGridInPort() override;
    std::unique_ptr<sorvane::midi::MidiOutPort> makeGridOutPort() override;
    std::string gridPortNameShown(int role) override;
    bool selectGridPortInEditor(int role, const std::string& name) override;
    void addGridAlert(const std::string& caption, const std::string& text) override;
    void gridMidiSystemMissing(const std::string& text) override;
    // True once a grid model found no MIDI system (any thread).
    bool midiSystemMissing() const { return midiMissing_.load(std::memory_order_acquire); }
    uint32_t gridTickCount() override;
    GridSender::WaitHook gridWaitHook() override { return midi_.wait; }

private:
    GridHostOwner& owner_;
    MidiSystem midi_;
    std::atomic<bool> midiMissing_{false};
};

} // namespace zirade
