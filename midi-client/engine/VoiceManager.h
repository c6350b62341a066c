// Which output channels a note may use, which channel a new note gets, which
// note gives way, and how far each channel is bent (retune, wheel and glide).
// Audio thread only; applySettings runs where the audio thread takes a new
// settings record, so nothing here is shared with another thread.
#pragma once

#include <cstdint>

#include "midi-client/engine/Channel.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/engine/Tuning.h"

namespace midiclient {

struct AllocatedVoice {
    int32_t key;
    int8_t channel;
    double retune;
};

// What the voice manager reads of the engine that owns it.
struct VoiceContext {
    const Tuning* tuning = nullptr;
    const ClientSettings* settings = nullptr;
    int32_t method = kMethodMidiPB;
    bool forceMono = true;
};

class VoiceManager {
public:
    static constexpr double kNoRetune = 1e300;
    struct Takeover {
        int32_t key = -1;
        uint8_t channel = 255;
    };

    explicit VoiceManager(const VoiceContext& context);
    virtual ~VoiceManager() = default;

    void applySettings();
    bool takeChannelSetChange();
    Takeover noteOnTakeover(int key, int inputChannel);
    uint16_t voiceNoteOn(int inputChannel, int key, double time, int outputKey, double retune = kNoRetune);
    uint16_t voiceNoteOff(int inputChannel, int key);
    uint16_t setWheelBend(int inputChannel, double semitones);
    double channelBend(int channel, bool forceGlide);
    int32_t pitchBendValue(int channel, bool forceGlide);
    void advanceGlides(double clock);
    // Every channel reset, the mono state cleared, the allocation emptied.
    void resetVoices();
    int nearestOutputKey(int key) const;
    bool glideRunning(int channel) const;

    uint16_t lastMask = 1;
    uint16_t channelSet = 0;
    bool channelSetChanged = false;
    AllocatedVoice allocated[16] = {};
    int32_t allocatedCount = 0;
    int32_t monoKey = -1;
    uint8_t monoChannel = 255;
    double monoRetune = 0.0;
    int32_t nextChannel = 0;
    int32_t channelCount = 1;
    int32_t notePriority = kPriorityLast;
    int32_t voiceMode = kVoiceMono;
    Channel channels[16];
    bool retuneTypeNotePlusPB = false;
    bool resetNeeded = false;
    bool polyAllocation = false;
    bool mcmNeeded = false;
    bool upperZone = false;
    bool continuousRetune = true;
    double wheelBend = 0.0;
    Glide monoGlide;

private:
    double retuneOf(int key) const;
    bool keepsInputChannel() const { return voiceMode == kVoiceMono && lastMask == 0xFFFF; }
    bool mpeReceive() const { return voiceMode == kVoiceMpe && !polyAllocation; }
    void removeAllocated(int index);
    void lowerHeld(Glide& g) { g.heldCount = g.heldCount > 0 ? g.heldCount - 1 : 0; }
    double hz(int key) const { return ctx.tuning->targetHz[key & 127]; }

    const VoiceContext& ctx;
};

} // namespace midiclient
