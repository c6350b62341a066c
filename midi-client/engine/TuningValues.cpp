#include "midi-client/engine/TuningValues.h"

#include <algorithm>
#include <cmath>

namespace midiclient {

double twelveTetHz(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

double usableHz(double f, int key) {
    return std::isfinite(f) && f > 0.0 ? f : twelveTetHz(key & 127);
}

double semitonesOf(double f) {
    return 12.0 * std::log2(f / 440.0) + 69.0;
}

namespace {
// A finite value inside lo..hi; NaN goes to lo.
double clampReal(double x, double lo, double hi) {
    if (!(x >= lo)) return lo;
    return x > hi ? hi : x;
}
} // namespace

int floorSemitone(double f) {
    return static_cast<int>(std::floor(clampReal(semitonesOf(f), 0.0, 127.0)));
}

int nearestSemitone(double f) {
    return static_cast<int>(std::round(clampReal(semitonesOf(f), 0.0, 127.0)));
}

double offsetFrom12Tet(double f, double inv12TetHz) {
    return std::log(f * inv12TetHz) * 12.0 / std::log(2.0);
}

MtsNoteValue mtsNoteValue(double f) {
    const double semis = semitonesOf(f);
    int s = floorSemitone(f);
    const double x = clampReal(semis - s, 0.0, 1.0);
    int v = static_cast<int>(std::round(x * 16384.0));
    if (v >= 16384 && s < 127) {
        v = 0;
        ++s;
    }
    if (s == 127) v = std::min(v, 16382);
    return {static_cast<uint8_t>(s), static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
}

namespace {
// Whole cents toward zero; an offset a rounding error short of a whole cent
// (0.99999999999 from the frequency's logarithm) keeps that cent.
double wholeCents(double cents) {
    return std::trunc(cents + std::copysign(1e-6, cents));
}
} // namespace

uint8_t scaleOctOneByte(double offsetSemitones) {
    const double cents = clampReal(wholeCents(offsetSemitones * 100.0), -64.0, 63.0);
    return static_cast<uint8_t>(64 + static_cast<int>(cents));
}

void scaleOctTwoBytes(double offsetSemitones, uint8_t& msb, uint8_t& lsb) {
    const double c = clampReal(wholeCents(offsetSemitones * 100.0), -100.0, 100.0);
    // The step at or below the value, toward 8192 as the receivers expect. c
    // is whole, so c x 8191 is exact and the division never lands a hair
    // below a whole step.
    const int v = static_cast<int>(std::trunc(8192.0 + c * (c < 0 ? 8192.0 : 8191.0) / 100.0));
    msb = static_cast<uint8_t>((v >> 7) & 0x7F);
    lsb = static_cast<uint8_t>(v & 0x7F);
}

} // namespace midiclient
