/*
 * Turns queued MIDI events into a mono mix of enveloped oscillator voices, tuned from tables of
 * 128 key frequencies. Setters and the publisher leave values in atomics and raise a flag; the
 * renderer lowers the flag, then reads the value. renderBlock cuts the block at event offsets, and
 * in each segment mixVoices sums the voices before the smoothed volume and limiter apply.
 * Frequency tables change hands by pointer: published slot, renderer's current table, retired
 * ring, then deletion back on the publisher's side.
 */
#include "tuning-source/synth/AuditionSynth.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

constexpr std::size_t kEventCapacity = 1024;
// One takeTables call retires at most 17 tables: the default and one for each of the 16 channels.
constexpr std::size_t kRetiredCapacity = 64;

// Key 69 gives 440 Hz and each key a factor of 2^(1/12), so key 60 gives 440 * 2^(-9/12), about
// 261.63 Hz. The caller owns the table.
AuditionSynth::Table* equalTemperament() {
    auto* table = new AuditionSynth::Table;
    for (int n = 0; n < 128; ++n) (*table)[static_cast<size_t>(n)] = 440.0 * std::pow(2.0, (n - 69) / 12.0);
    return table;
}

} // namespace

AuditionSynth::AuditionSynth() : hostEvents_(kEventCapacity), engineEvents_(kEventCapacity), retired_(kRetiredCapacity) {
    Table* table = equalTemperament();
    publishedDefault_.store(table);
    // Each channel gets its own copy, because every slot's table is retired and deleted
    // separately.
    for (auto& slot : publishedChannels_) slot.store(new Table(*table));
    tablesPending_.store(1);
    for (Voice& v : voices_) {
        v.oscillator.setSampleRate(sampleRate_);
        v.envelope.setSampleRate(sampleRate_);
    }
}

// A table sits in exactly one place, published, current or retired, so each is deleted once.
// Rendering and publishing must have ended.
AuditionSynth::~AuditionSynth() {
    delete publishedDefault_.load();
    for (auto& slot : publishedChannels_) delete slot.load();
    delete currentDefault_;
    for (Table* t : currentChannels_) delete t;
    freeRetired();
}

void AuditionSynth::setMode(int32_t mode) {
    if (mode_.load() == mode) return;
    // The value is stored before the flag is raised, so a renderer that sees the flag reads this
    // mode or a newer one. Several changes between two renders collapse into one.
    mode_.store(mode);
    int32_t clear = 0;
    modeChanged_.compare_exchange_strong(clear, 1);
}

void AuditionSynth::setReleaseTime(double seconds) {
    if (releaseTime_.load() == seconds) return;
    releaseTime_.store(seconds);
    int32_t clear = 0;
    releaseChanged_.compare_exchange_strong(clear, 1);
}

void AuditionSynth::setSampleRate(double rate) {
    if (rate > 0.0 && std::isfinite(rate)) pendingRate_.store(rate);
}

bool AuditionSynth::enqueueHostEvent(const VstMidiEvent& event) { return hostEvents_.tryPush(event); }

bool AuditionSynth::enqueueEngineEvent(const VstMidiEvent& event) { return engineEvents_.tryPush(event); }

void AuditionSynth::freeRetired() {
    Table* table = nullptr;
    while (retired_.tryPop(table)) delete table;
}

// Needs 128 readable values. Emptying the retired ring first gives the renderer room to take the
// new table.
void AuditionSynth::publishDefaultTable(const double* frequencies) {
    freeRetired();
    auto* table = new Table;
    std::copy(frequencies, frequencies + 128, table->begin());
    // The exchange returns null if the renderer took the previous table; otherwise that table was
    // never in use and can be deleted here.
    delete publishedDefault_.exchange(table);
    tablesPending_.store(1, std::memory_order_release);
}

// ---------------------------------------------------------------- renderer

void AuditionSynth::takeTables() {
    if (tablesPending_.load(std::memory_order_acquire) == 0) return;
    // Each replaced table needs a place in the retired ring; a full ring
    // leaves the new tables published until the publisher empties it.
    if (retired_.full()) return;
    // Lowered before the slots are read, so a table published during the pass raises the flag
    // again and is found by the next call.
    tablesPending_.store(0, std::memory_order_relaxed);
    auto take = [this](std::atomic<Table*>& slot, Table*& current) {
        if (!slot.load(std::memory_order_relaxed)) return true;
        // The current table must have a place in the ring before it is replaced, or nobody would
        // free it.
        if (current && retired_.full()) return false;
        Table* fresh = slot.exchange(nullptr, std::memory_order_acq_rel);
        if (!fresh) return true;
        if (current) retired_.tryPush(current);
        current = fresh;
        return true;
    };
    bool complete = take(publishedDefault_, currentDefault_);
    // take stands left of && so that it runs for every channel even after one has failed.
    for (int c = 0; c < kChannels; ++c)
        complete = take(publishedChannels_[static_cast<size_t>(c)], currentChannels_[static_cast<size_t>(c)]) && complete;
    if (!complete) tablesPending_.store(1, std::memory_order_relaxed);
    currentMask_ = publishedMask_.load(std::memory_order_relaxed);
}

// 0.0 means no rate is waiting. At 48000 Hz the ceiling becomes 21600 Hz; sounding voices meet it
// when mixVoices retunes them.
void AuditionSynth::applyPendingRate() {
    if (pendingRate_.load(std::memory_order_relaxed) == 0.0) return;
    const double rate = pendingRate_.exchange(0.0);
    if (rate <= 0.0) return;
    sampleRate_ = rate;
    ceiling_ = rate * kCeilingShare;
    for (Voice& v : voices_) {
        v.oscillator.setSampleRate(rate);
        v.envelope.setSampleRate(rate);
    }
}

void AuditionSynth::applyModeChange() {
    // A plain load first: the exchange is a locked instruction, and this runs per sample.
    if (modeChanged_.load(std::memory_order_relaxed) == 0) return;
    int32_t raised = 1;
    // Cleared before mode_ is read: a setMode arriving later raises the flag again and is not
    // lost.
    if (!modeChanged_.compare_exchange_strong(raised, 0)) return;
    const int32_t mode = mode_.load();
    // A negative mode switches off: voices go into release and keep sounding while renderBlock
    // fades the volume to zero.
    if (mode < 0) {
        for (Voice& v : voices_)
            if (v.active && v.envelope.stage() != Envelope::kRelease) v.envelope.enterStage(Envelope::kRelease);
        off_ = true;
        return;
    }
    for (Voice& v : voices_) {
        v.oscillator.setWaveform(std::min<int32_t>(mode, Oscillator::kTriangle));
        v.oscillator.resetPhase();
        v.oscillator.restartSine();
    }
    off_ = false;
}

void AuditionSynth::applyReleaseChange() {
    if (releaseChanged_.load(std::memory_order_relaxed) == 0) return;
    int32_t raised = 1;
    if (!releaseChanged_.compare_exchange_strong(raised, 0)) return;
    const double seconds = releaseTime_.load();
    for (Voice& v : voices_) v.envelope.setReleaseTime(seconds);
}

void AuditionSynth::retune(Voice& v) {
    // A set bit in the mask selects the channel's own table, a clear one the default.
    const Table* table = (currentMask_ >> v.channel) & 1u ? currentChannels_[static_cast<size_t>(v.channel)] : currentDefault_;
    if (!table || v.note < 0) return;
    double f = (*table)[static_cast<size_t>(v.note & 127)];
    // NaN and values below 1 Hz play at 1 Hz.
    if (!(f >= 1.0)) f = 1.0;
    if (f > ceiling_) f = ceiling_;
    v.oscillator.setFrequency(f);
}

// Closes the gap and keeps the order: removing 7 from 3, 7, 9 leaves 3, 9. A voice not listed
// changes nothing.
void AuditionSynth::removeFromStartOrder(int voice) {
    for (int i = 0; i < startCount_; ++i) {
        if (startOrder_[static_cast<size_t>(i)] == voice) {
            std::copy(startOrder_.begin() + i + 1, startOrder_.begin() + startCount_, startOrder_.begin() + i);
            --startCount_;
            return;
        }
    }
}

void AuditionSynth::startVoice(int note, int channel, int velocity) {
    int chosen = -1;
    for (int i = 0; i < kVoices; ++i)
        if (!voices_[static_cast<size_t>(i)].active) {
            chosen = i;
            break;
        }
    // A free voice that started longest ago is used first.
    while (startCount_ > 0 && !voices_[static_cast<size_t>(startOrder_[0])].active) {
        chosen = startOrder_[0];
        removeFromStartOrder(chosen);
    }
    if (chosen < 0 && startCount_ > 0) chosen = startOrder_[0];  // all sound: steal the oldest start
    if (chosen < 0) chosen = 0;
    // Removing before appending keeps each voice listed at most once, so startCount_ cannot pass
    // kVoices.
    removeFromStartOrder(chosen);
    startOrder_[static_cast<size_t>(startCount_++)] = static_cast<int8_t>(chosen);

    Voice& v = voices_[static_cast<size_t>(chosen)];
    v.note = -1;
    v.velocityGain = 0.f;
    v.sustained = false;
    v.oscillator.resetPhase();
    v.oscillator.resetIntegrator();
    v.oscillator.restartSine();
    // Returns a stolen voice to idle; if it were still in its attack, enterStage(kAttack) below
    // would return without restarting it.
    v.envelope.reset();
    v.note = note;
    v.channel = channel & 15;
    retune(v);
    const float sensitivity = velocitySensitivity_.load(std::memory_order_relaxed);
    // Sensitivity 0 gives full gain at any velocity, 1 gives velocity / 127. Velocity 64 at 0.5
    // gives 0.252 + 0.5, about 0.752.
    const float gain = (static_cast<float>(velocity) / 127.f) * sensitivity + (1.f - sensitivity);
    v.velocityGain = std::clamp(gain, 0.f, 1.f);
    v.active = true;
    activeMask_ |= uint64_t{1} << chosen;
    v.envelope.enterStage(Envelope::kAttack);
}

// Matches by key number alone, so every voice on that key is released whatever its channel. With
// the pedal down the voices are only marked, and handleEvent releases them when it lifts.
void AuditionSynth::noteOff(int note) {
    for (Voice& v : voices_) {
        if (!v.active || v.note != note || v.envelope.stage() == Envelope::kRelease) continue;
        if (pedal_)
            v.sustained = true;
        else
            v.envelope.enterStage(Envelope::kRelease);
    }
}

void AuditionSynth::handleEvent(const VstMidiEvent& e) {
    const auto status = static_cast<uint8_t>(e.midiData[0]);
    const int s = status & 0xf0;
    const int channel = status & 0x0f;
    const int d1 = static_cast<uint8_t>(e.midiData[1]) & 0x7f;
    const int d2 = static_cast<uint8_t>(e.midiData[2]) & 0x7f;
    // A note-on with velocity 0 counts as a note-off. Status 0x93 splits into 0x90 and channel 3.
    if (s == 0x90 && d2 > 0) {
        startVoice(d1, channel, d2);
    } else if (s == 0x80 || s == 0x90) {
        noteOff(d1);
    } else if (s == 0xb0) {
        if (d1 == 64) {
            if (d2 >= 64) {
                pedal_ = true;
            } else {
                pedal_ = false;
                for (Voice& v : voices_)
                    if (v.active && v.sustained) {
                        v.sustained = false;
                        v.envelope.enterStage(Envelope::kRelease);
                    }
            }
        } else if (d1 == 120 && d2 == 0) {
            // Controller 120 cuts voices at once, without a release.
            for (Voice& v : voices_)
                if (v.active) v.envelope.enterStage(Envelope::kIdle);
        } else if (d1 == 123 && d2 == 0) {
            // Controller 123 lets voices fade, but those held by the pedal wait for it to lift.
            for (Voice& v : voices_)
                if (v.active && !v.sustained) v.envelope.enterStage(Envelope::kRelease);
        }
    }
}

void AuditionSynth::mixVoices(int frames) {
    std::fill(mix_.begin(), mix_.begin() + frames, 0.0);
    // Voices in index order, as a per-sample sum adds them.
    for (uint64_t bits = activeMask_; bits; bits &= bits - 1) {
        const int index = __builtin_ctzll(bits);
        Voice& v = voices_[static_cast<size_t>(index)];
        if (!v.active) {
            activeMask_ &= ~(uint64_t{1} << index);
            continue;
        }
        // Tables and the ceiling only change between segments.
        retune(v);
        // The count falls short of frames when the release ends inside the segment; the oscillator
        // then adds only that many samples.
        const int count = v.envelope.fillLevels(levels_.data(), frames);
        v.oscillator.addTo(mix_.data(), levels_.data(), count, static_cast<double>(v.velocityGain));
    }
}

void AuditionSynth::render(float** outputs, int32_t channels, int32_t frames) { renderBlock(outputs, channels, frames); }

void AuditionSynth::render(double** outputs, int32_t channels, int32_t frames) { renderBlock(outputs, channels, frames); }

template <class T>
void AuditionSynth::renderBlock(T** outputs, int32_t channels, int32_t frames) {
    int written = 0;
    // With no usable first channel nothing is written, yet events and voices still advance.
    if (outputs && channels >= 1 && outputs[0]) written = channels >= 2 && outputs[1] ? 2 : 1;
    const int32_t n = std::max(frames, 0);

    applyPendingRate();
    applyModeChange();
    applyReleaseChange();
    if (!off_) {
        VstMidiEvent e;
        // Engine events all take effect at the block's start, whatever their offset. Tables are
        // taken before each note-on so that it starts at the newest frequencies.
        while (engineEvents_.tryPop(e)) {
            const int s = static_cast<uint8_t>(e.midiData[0]) & 0xf0;
            if (s == 0x90 && (e.midiData[2] & 0x7f) > 0) {
                takeTables();
                handleEvent(e);
            } else if (s == 0x80 || s == 0x90) {
                handleEvent(e);
            }
        }
    }
    int32_t i = 0;
    while (true) {
        takeTables();
        applyModeChange();
        applyReleaseChange();
        VstMidiEvent e;
        // At the block's end every event left is handled, including those with later offsets.
        // While off, events are removed unplayed so the queue does not fill.
        while (hostEvents_.peek(e) && (e.deltaFrames <= i || i == n)) {
            hostEvents_.tryPop(e);
            if (!off_) handleEvent(e);
        }
        if (i == n) break;

        // The segment runs to the next queued event, the block's end or its longest.
        int32_t end = std::min(n, i + kSegment);
        // An event at 100 in a block of 512 gives segments 0-100, 100-356 and 356-512. The minimum
        // of i + 1 keeps the loop advancing if an event already due arrives after the queue was
        // drained.
        if (hostEvents_.peek(e) && e.deltaFrames < end) end = std::max(e.deltaFrames, i + 1);
        const int length = end - i;

        // The volume per sample; once off and silent, the voices stand still.
        const float target = off_ ? 0.f : volume_.load(std::memory_order_relaxed);
        int live = 0;
        for (; live < length; ++live) {
            if (off_ && smoothedVolume_ == 0.f) break;
            if (smoothedVolume_ != target) {
                smoothedVolume_ += 0.001f * (target - smoothedVolume_);
                // The snap lets a fade-out reach exactly 0, which the test above needs to stop the
                // voices; from 1 that takes about 13,800 samples.
                if (std::fabs(smoothedVolume_ - target) < 1e-6f) smoothedVolume_ = target;
            }
            gains_[static_cast<size_t>(live)] = smoothedVolume_;
        }
        if (live > 0) mixVoices(live);
        for (int k = 0; k < length; ++k) {
            // Limited both ways: voices in phase add up far beyond full scale.
            const double sample =
                k < live ? std::clamp(static_cast<double>(gains_[static_cast<size_t>(k)]) * mix_[static_cast<size_t>(k)], -1.0, 1.0) : 0.0;
            for (int c = 0; c < written; ++c) outputs[c][i + k] = static_cast<T>(sample);
        }
        i = end;
    }
}

} // namespace zirade
