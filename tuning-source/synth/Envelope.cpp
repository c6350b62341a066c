/*
 * Produces a voice's level sample by sample, passing through attack, decay, sustain, release and
 * idle. enterStage sets a stage's length and a constant multiplier; nextLevel and fillLevels apply
 * it and move on when the counter reaches the length. Attack and decay run on by themselves, while
 * sustain holds until a caller enters another stage.
 */
#include "tuning-source/synth/Envelope.h"

#include <algorithm>
#include <cmath>

namespace zirade {

void Envelope::reset() {
    stage_ = kIdle;
    level_ = kFloor;
    multiplier_ = 1.0;
    counter_ = 0;
    length_ = 0;
}

void Envelope::enterStage(int32_t stage) {
    // Entering the current stage again does nothing, so a repeated release does not start over.
    if (stage == stage_) return;
    // Called before any state changes, so the callback still finds the old stage and level.
    if (stage == kIdle && onEnd_) onEnd_(endContext_);
    stage_ = stage;
    counter_ = 0;
    length_ = (stage == kAttack || stage == kDecay || stage == kRelease)
                  ? static_cast<uint64_t>(sampleRate_ * times_[stage])
                  : 0;
    // A zero-length segment takes one sample.
    const double len = static_cast<double>(std::max<uint64_t>(length_, 1));
    switch (stage) {
    case kIdle:
        level_ = 0.0;
        multiplier_ = 1.0;
        break;
    case kAttack:
        level_ = kFloor;
        // 1 + ln(end / start) / len approximates the exact per-sample ratio. The small error ends
        // with the stage, as decay sets its own starting level.
        multiplier_ = 1.0 + (std::log(1.0) - std::log(kFloor)) / len;
        break;
    case kDecay: {
        level_ = 1.0;
        // times_[kSustain] holds a level, not a time; the floor keeps the logarithm finite when it
        // is 0.
        const double target = std::max(times_[kSustain], kFloor);
        multiplier_ = 1.0 + (std::log(target) - std::log(1.0)) / len;
        break;
    }
    case kSustain:
        level_ = times_[kSustain];
        multiplier_ = 1.0;
        break;
    case kRelease:
        // Starts from the present level, so a release during the attack does not jump.
        multiplier_ = 1.0 + (std::log(kFloor) - std::log(std::max(level_, kFloor))) / len;
        break;
    default: break;
    }
}

double Envelope::nextLevel() {
    if (stage_ == kIdle || stage_ == kSustain) return level_;
    if (counter_ >= length_) {
        switch (stage_) {
        case kAttack: enterStage(kDecay); break;
        case kDecay: enterStage(kSustain); break;
        case kRelease: enterStage(kIdle); break;
        default: break;
        }
        if (stage_ == kIdle || stage_ == kSustain) return level_;
    }
    ++counter_;
    level_ *= multiplier_;
    return level_;
}

// Returns how many levels are valid: fewer than frames if the release ends here, with the final 0
// counted.
int Envelope::fillLevels(double* out, int frames) {
    int i = 0;
    while (i < frames) {
        if (stage_ == kIdle || stage_ == kSustain) {
            std::fill(out + i, out + frames, level_);
            return frames;
        }
        // Stage changes go through nextLevel, so both ways of reading give the same sequence.
        if (counter_ >= length_) {
            out[i++] = nextLevel();
            if (stage_ == kIdle) return i;
            continue;
        }
        // A run inside one segment: the multiplication only, in locals.
        const uint64_t left = length_ - counter_;
        // Compared as 64-bit values before narrowing, since a long stage may exceed int.
        const int run = left < static_cast<uint64_t>(frames - i) ? static_cast<int>(left) : frames - i;
        double level = level_;
        const double multiplier = multiplier_;
        for (int k = 0; k < run; ++k) {
            level *= multiplier;
            out[i + k] = level;
        }
        level_ = level;
        counter_ += static_cast<uint64_t>(run);
        i += run;
    }
    return i;
}

void Envelope::setReleaseTime(double seconds) {
    if (seconds == times_[kRelease]) return;
    times_[kRelease] = seconds;
    if (stage_ != kRelease || length_ == 0) return;
    const double c = static_cast<double>(counter_);
    // Keeps the unplayed share of a running release: at 250 of 1000 samples, 0.02 s at 44100 Hz
    // leaves 0.75 * 882 = 661 whole samples, so length_ becomes 911.
    const double remaining = (1.0 - c / static_cast<double>(length_)) * seconds * sampleRate_;
    const uint64_t r = static_cast<uint64_t>(std::max(remaining, 0.0));
    length_ = counter_ + r;
    // Aims from the present level to the floor over the new remainder, so the level stays
    // continuous.
    multiplier_ = 1.0 + (std::log(kFloor) - std::log(std::max(level_, kFloor))) / static_cast<double>(std::max<uint64_t>(r, 1));
}

} // namespace zirade
