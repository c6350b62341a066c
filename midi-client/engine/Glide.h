// The frequency glide of one channel (or the note-to-note memory shared by all
// channels): start, re-timing, curve and the offset from the target now.
// Audio thread only.
#pragma once

#include <cstdint>

namespace midiclient {

struct Glide {
    double startHz = 261.6255653005986;
    double glideTargetHz = 261.6255653005986;
    double currentHz = 261.6255653005986;
    double coefficient = 0.0;
    double exponent = 1.0;
    double glideTime = 0.0;
    double scalingPercent = 0.0;
    double elapsed = 0.0;
    double startTime = 0.0;
    int32_t previousKey = -1;
    int32_t currentKey = -1;
    int32_t heldCount = 0;
    bool gliding = false;
    bool always = true;
    Glide* shared = nullptr;
    bool useShared = false;
    double intervalSemitones = 0.0;
    bool started = false;

    // Glide time with the interval scaling; at or below 0 the glide jumps.
    double effectiveTime() const;
    void setGlideTime(double seconds);
    void setGlideCurve(double curve);
    // targetHz: the 128 wanted frequencies.
    void glideStart(int key, double clock, const double* targetHz);
    // Semitones from the target now (negative while coming from below).
    double glideOffset(bool force);
    void advance(double clock);
    // Voice reset: the frequency is at its target, no note held.
    void reset();
    void end();

private:
    void recomputeCoefficient();
};

} // namespace midiclient
