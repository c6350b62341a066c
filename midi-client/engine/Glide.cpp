/*
 * Moves a frequency from startHz to glideTargetHz along a power curve of time, a straight line in
 * hertz when exponent is 1. glideStart sets the two ends and the clock origin, advance turns the
 * caller's clock into elapsed, and glideOffset evaluates the curve, so advance has to come first
 * for the offset to move. coefficient caches the ends, the effective time and the exponent.
 * Whatever ends a glide puts currentHz exactly on the target.
 */
#include "midi-client/engine/Glide.h"

#include <cmath>

namespace midiclient {

double Glide::effectiveTime() const {
    // With scaling on, an octave keeps glideTime: at 50 percent, 24 semitones give 1.5 times the
    // time. Small intervals at high scaling can reach 0 or less, which callers treat as a jump.
    if (scalingPercent == 0.0) return glideTime;
    return glideTime * (1.0 + (intervalSemitones - 12.0) / 12.0 * scalingPercent / 100.0);
}

void Glide::end() {
    currentHz = glideTargetHz;
    gliding = false;
}

void Glide::recomputeCoefficient() {
    const double t = effectiveTime();
    if (t <= 0.0) {
        end();
        return;
    }
    coefficient = (glideTargetHz - startHz) / std::pow(t, exponent);
}

void Glide::setGlideTime(double x) {
    if (!std::isfinite(x)) x = 0.0;
    if (x < 0.001) x = 0.0;
    if (x == glideTime) return;
    if (!gliding || elapsed <= 0.0) {
        glideTime = x;
        if (gliding) recomputeCoefficient();
        return;
    }
    const double oldT = effectiveTime();
    glideTime = x;
    const double newT = effectiveTime();
    if (x == 0.0 || newT <= 0.0 || oldT <= 0.0) {
        end();
        return;
    }
    // Continue from the present frequency: same fraction of the new time. The
    // start time moves with it, since elapsed is measured from it.
    const double newElapsed = elapsed * newT / oldT;
    startTime += elapsed - newElapsed;
    elapsed = newElapsed;
    const double g = std::pow(elapsed / newT, exponent);
    if (!(g < 1.0)) {
        end();
        return;
    }
    // Solves currentHz = start + g * (target - start) for start, so the pitch does not jump. At
    // 300 Hz heading for 400 with g = 0.5, the new start is 200.
    startHz = (currentHz - g * glideTargetHz) / (1.0 - g);
    recomputeCoefficient();
}

void Glide::setGlideCurve(double curve) {
    if (!std::isfinite(curve)) curve = 0.0;
    // Curve 1 gives exponent 2 (slow start), curve -1 gives 0.5 (fast start).
    exponent = curve == 0.0 ? 1.0 : std::pow(std::fabs(curve) + 1.0, curve > 0.0 ? 1.0 : -1.0);
    if (gliding && elapsed > 0.0) recomputeCoefficient();
}

void Glide::glideStart(int key, double clock, const double* targetHz) {
    // Only the previous key, count and frequency come from the shared memory; the results are
    // written to this object.
    Glide& memory = useShared && shared ? *shared : *this;
    heldCount = memory.heldCount + 1;
    previousKey = memory.currentKey;
    currentKey = key;
    const double target = targetHz[key & 127];
    if (glideTime == 0.0 || (!always && heldCount <= 1) || previousKey < 0) {
        glideTargetHz = target;
        currentHz = target;
        gliding = false;
        return;
    }
    started = true;
    intervalSemitones = std::fabs(12.0 * std::log2(target / targetHz[previousKey & 127]));
    startHz = memory.currentHz;
    glideTargetHz = target;
    if (startHz == glideTargetHz || !(effectiveTime() > 0.0)) {
        end();
        return;
    }
    startTime = clock;
    elapsed = 0.0;
    gliding = true;
    recomputeCoefficient();
}

double Glide::glideOffset(bool force) {
    if (!gliding) return 0.0;
    if (elapsed <= 0.0 && !force) return 0.0;
    const double t = effectiveTime();
    if (t <= 0.0 || elapsed >= t) {
        end();
    } else {
        currentHz = startHz + coefficient * std::pow(elapsed > 0.0 ? elapsed : 0.0, exponent);
    }
    const double offset = 12.0 * std::log2(currentHz / glideTargetHz);
    return std::isfinite(offset) ? offset : 0.0;
}

void Glide::advance(double clock) {
    if (gliding) elapsed = clock - startTime;
}

void Glide::reset() {
    currentHz = glideTargetHz;
    heldCount = 0;
    previousKey = -1;
    gliding = false;
}

} // namespace midiclient
