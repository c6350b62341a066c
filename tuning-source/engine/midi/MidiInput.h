// MIDI input: the host's messages and learns through a lock-free ring, the
// macro learn target, the pickup tables, scale selection by MIDI and control
// notes from MIDI. processEvents and postMidiBlock run on the audio thread and
// only read atomics and write the ring reserved at construction; the other
// functions run on the edit-log worker under its mutex, except the pickup
// target and learn target, which any thread reads and writes.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "Libraries/Framework/SpscRing.h"
#include "tuning-source/editlog/MidiEdits.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/engine/midi/MidiOwner.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zirade {

class Macro;

class MidiInput final : public MidiEdits {
public:
    explicit MidiInput(MidiOwner& owner);

    // ---- audio side ----
    // Learns, the learn map's parameters, the synthesizer, and the messages for the worker's ring.
    int32_t processEvents(VstEvents* events);
    // At the start of each block: the previous block's messages become one entry.
    void postMidiBlock();
    // Host messages the ring could not take.
    uint64_t midiInputDrops() const { return midiInputRing_.dropped(); }
    bool hasPendingInput() const { return !midiInputRing_.empty(); }

    // ---- worker side ----
    void drainMidiInput();
    void handleMidiMessage(const uint8_t* message, bool internal, EDLEntryList& undo) override;
    void stepScaleSelection(int parameter, int32_t stepWord, int currentIndex, uint8_t data1, uint8_t data2);
    // Soft takeover of a controller driving macro parameter macro + 8.
    void applyControllerPickup(int macro, float value);
    // (note, channel) pairs of host notes not yet released.
    const std::vector<std::pair<uint8_t, uint8_t>>& heldMidiNotes() const { return heldMidiNotes_; }

    // ---- any thread ----
    // -1 when not armed.
    float pickupTarget(int32_t macroParameter) const;
    void armPickup(int32_t macroParameter, float value);
    void setPickupArming(bool arming) { pickupArming_.store(arming); }
    bool pickupArming() const { return pickupArming_.load(); }
    // Scale selection by MIDI, per scale parameter (morph: the morph scale's);
    // kept with the state.
    int getScaleMidiControl(bool morph) const override { return (morph ? morphScaleMidiControl_ : activeScaleMidiControl_).load(); }
    int getScaleMidi(bool morph) const override { return (morph ? morphScaleMidi_ : activeScaleMidi_).load(); }
    int getScaleStepMidi(bool morph) const override { return (morph ? morphScaleStepMidi_ : activeScaleStepMidi_).load(); }
    void setScaleSelectMidi(bool morph, int control, int midi, int stepMidi);
    void changeScaleSelectMidi(bool morph, int control, int midi, int stepMidi) override;
    int getMacroLearnTarget() const { return macroLearnTarget_.load(); }
    void setMacroLearnTarget(int target) { macroLearnTarget_.store(target); }

private:
    // What the audio thread hands the worker: messages, block ends and learns.
    struct MidiInputRecord {
        enum Type : uint8_t { kMessage, kBlockEnd, kScaleSelectLearn, kTriggerLearn };
        uint8_t type;
        uint8_t bytes[3];
        int32_t a, b, c, d;
    };
    void learnFromEvent(const uint8_t* bytes, bool& learned);
    bool editorOwnsLearn() const;
    void feedSynthFromHost(const VstMidiEvent& midi);
    // Scans the global list (offset 0), then the active scale's (offset 146).
    template <class F>
    void forEachMacro(F&& f);
    void driveMacroTarget(int combined, uint8_t d1, uint8_t d2, float c, float velocity, int matchedNote);

    MidiOwner& owner_;
    SpscRing<MidiInputRecord> midiInputRing_{4096};
    std::atomic<bool> midiBlockPending_{false};
    std::unique_ptr<EDLEntry> midiCollect_;  // the worker's block under construction
    std::vector<std::pair<uint8_t, uint8_t>> heldMidiNotes_;
    std::vector<int32_t> midiTargets_;
    std::vector<int32_t> midiTargets14Bit_;
    int32_t previousControllerNumber_ = -1;
    int32_t previousControllerValue_ = 0;
    int32_t pending14BitMacro_ = -1;
    int32_t pending14BitScale_ = -1;
    std::array<std::atomic<float>, kNumParams - kMacroParam0> pickupTarget_{};
    std::array<float, kNumParams - kMacroParam0> pickupLastInput_{};
    std::atomic<bool> pickupArming_{true};
    std::atomic<int32_t> macroLearnTarget_{-1};
    std::atomic<int32_t> activeScaleMidiControl_{0};
    std::atomic<int32_t> morphScaleMidiControl_{0};
    std::atomic<int32_t> activeScaleMidi_{0};
    std::atomic<int32_t> morphScaleMidi_{0};
    std::atomic<int32_t> activeScaleStepMidi_{-1};
    std::atomic<int32_t> morphScaleStepMidi_{-1};
};

} // namespace zirade
