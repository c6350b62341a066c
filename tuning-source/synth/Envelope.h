// Exponential attack-decay-sustain-release envelope of one voice, advanced
// per sample by multiplication. Used only by the thread that renders.
#pragma once

#include <cstdint>

namespace zirade {

class Envelope {
public:
    enum Stage : int32_t { kIdle = 0, kAttack = 1, kDecay = 2, kSustain = 3, kRelease = 4 };
    static constexpr double kFloor = 0.0001;

    // Called when the envelope reaches idle.
    using EndCallback = void (*)(void* context);
    void setEndCallback(EndCallback callback, void* context) {
        onEnd_ = callback;
        endContext_ = context;
    }

    void enterStage(int32_t stage);
    double nextLevel();
    // The next levels, as nextLevel() gives them, into out; stops after the
    // sample on which the envelope reaches idle. Returns the count written.
    int fillLevels(double* out, int frames);
    // Back to idle at the floor, without the end callback.
    void reset();

    void setSampleRate(double rate) { sampleRate_ = rate; }
    // A release in progress keeps the share it has run and stretches the rest.
    void setReleaseTime(double seconds);
    double releaseTime() const { return times_[kRelease]; }

    int32_t stage() const { return stage_; }
    double level() const { return level_; }
    uint64_t counter() const { return counter_; }
    uint64_t length() const { return length_; }

private:
    int32_t stage_ = kIdle;
    double level_ = kFloor;
    double multiplier_ = 1.0;
    // Indexed by stage: attack, decay and release times (s), the sustain level.
    double times_[5] = {0.0, 0.01, 0.01, 1.0, 0.01};
    uint64_t counter_ = 0;
    uint64_t length_ = 0;
    double sampleRate_ = 44100.0;
    EndCallback onEnd_ = nullptr;
    void* endContext_ = nullptr;
};

} // namespace zirade
