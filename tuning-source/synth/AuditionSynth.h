// The tuning source's audition synthesizer: 64 voices that play the notes
// reaching the plug-in at the newest published key frequencies.
// Threads: settings from any thread (atomics); host events from any thread
// (lock-free multi-producer ring); engine events from the one thread applying
// edits; tables from the publisher (one thread at a time); render and the
// voices on the audio thread only. A rate change is taken between renders;
// tables, settings and host events between segments of a render (at its
// start, at each event's offset, every kSegment frames).
// Nothing here allocates, frees or locks once constructed, except the
// publisher, which allocates the new table and frees the retired ones.
#pragma once

#include "Libraries/Framework/MpmcRing.h"
#include "Libraries/Framework/SpscRing.h"
#include "platform/vst2/VstEvents.h"
#include "tuning-source/synth/Voice.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zirade {

class AuditionSynth {
public:
    static constexpr int kVoices = 64;
    static constexpr int kChannels = 16;
    // The highest frequency a voice plays, as a share of the sample rate:
    // a little below half, where the sine recursion would divide by tan(pi/2).
    static constexpr double kCeilingShare = 0.45;
    using Table = std::array<double, 128>;

    AuditionSynth();
    ~AuditionSynth();
    AuditionSynth(const AuditionSynth&) = delete;
    AuditionSynth& operator=(const AuditionSynth&) = delete;

    // Settings (any thread).
    void setMode(int32_t mode);
    void setReleaseTime(double seconds);
    void setVolume(float gain) { volume_.store(gain); }
    void setVelocitySensitivity(float sensitivity) { velocitySensitivity_.store(sensitivity); }
    int32_t mode() const { return mode_.load(); }
    double releaseTime() const { return releaseTime_.load(); }
    float volume() const { return volume_.load(); }
    float velocitySensitivity() const { return velocitySensitivity_.load(); }
    // Taken by the next render; 0 is ignored.
    void setSampleRate(double rate);

    // Events: false when the queue is full (the event is dropped).
    bool enqueueHostEvent(const VstMidiEvent& event);
    bool enqueueEngineEvent(const VstMidiEvent& event);

    // Publisher: copies the 128 frequencies into a new table for the renderer.
    void publishDefaultTable(const double* frequencies);

    // Audio thread: writes the mono signal to the first one or two channels.
    void render(float** outputs, int32_t channels, int32_t frames);
    void render(double** outputs, int32_t channels, int32_t frames);

    // Read on the rendering thread (tests, benchmarks).
    const Voice& voice(int index) const { return voices_[static_cast<size_t>(index)]; }
    float smoothedVolume() const { return smoothedVolume_; }
    double sampleRate() const { return sampleRate_; }
    double frequencyCeiling() const { return ceiling_; }
    bool isOff() const { return off_; }
    int startOrderSize() const { return startCount_; }

private:
    template <class T>
    void renderBlock(T** outputs, int32_t channels, int32_t frames);
    void applyPendingRate();
    void applyModeChange();
    void applyReleaseChange();
    void takeTables();
    void handleEvent(const VstMidiEvent& event);
    void noteOff(int note);
    void startVoice(int note, int channel, int velocity);
    void retune(Voice& voice);
    // Adds every active voice over the next frames samples into mix_.
    void mixVoices(int frames);
    void removeFromStartOrder(int voice);
    void freeRetired();

    // Settings.
    std::atomic<int32_t> mode_{1};
    std::atomic<double> releaseTime_{0.01};
    std::atomic<float> volume_{1.f};
    std::atomic<float> velocitySensitivity_{0.f};
    std::atomic<int32_t> modeChanged_{1};
    std::atomic<int32_t> releaseChanged_{0};
    std::atomic<double> pendingRate_{0.0};

    // Renderer's own.
    double sampleRate_ = 44100.0;
    double ceiling_ = 44100.0 * kCeilingShare;
    float smoothedVolume_ = 0.f;
    bool off_ = false;
    bool pedal_ = false;
    std::array<Voice, kVoices> voices_;
    // Rendering runs in segments between events, at most this long, voice by voice.
    static constexpr int kSegment = 256;
    std::array<double, kSegment> mix_{};
    std::array<double, kSegment> levels_{};
    std::array<float, kSegment> gains_{};
    std::array<int8_t, kVoices> startOrder_{};
    // Bit v set while voice v may be active; cleared lazily once it is not.
    uint64_t activeMask_ = 0;
    int startCount_ = 0;

    MpmcRing<VstMidiEvent> hostEvents_;
    SpscRing<VstMidiEvent> engineEvents_;

    std::atomic<Table*> publishedDefault_{nullptr};
    std::array<std::atomic<Table*>, kChannels> publishedChannels_{};
    std::atomic<uint16_t> publishedMask_{0};
    std::atomic<int32_t> tablesPending_{0};
    Table* currentDefault_ = nullptr;
    std::array<Table*, kChannels> currentChannels_{};
    uint16_t currentMask_ = 0;
    // Tables the renderer replaced, freed by the publisher.
    SpscRing<Table*> retired_;
};

} // namespace zirade
