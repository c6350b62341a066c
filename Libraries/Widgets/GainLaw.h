// The level law shared by the caliper sliders and the level meters: linear
// gain 0..8 (about +18 dB) maps to a position p = (g / 8)^(1 / 5.6) from the
// bottom. Pure functions; any thread.
#pragma once

#include <cmath>

namespace gainlaw {

constexpr float kMaxGain = 8.0f;
constexpr float kExponent = 5.6f;

// Gains above 8 (and NaN) count as 8, negative gains as 0.
inline float positionFromGain(float gain, float exponent = kExponent) {
    if (!(gain <= kMaxGain)) gain = kMaxGain;
    if (gain <= 0) return 0;
    return std::pow(gain / kMaxGain, 1.0f / exponent);
}

inline float gainFromPosition(float p, float exponent = kExponent) {
    if (!(p >= 0)) p = 0;
    if (p > 1) p = 1;
    return kMaxGain * std::pow(p, exponent);
}

// A parameter value 0..1 over a decibel range to linear gain.
inline float gainFromValue(float v, float minDb, float maxDb) {
    return std::pow(10.0f, (minDb + (maxDb - minDb) * v) / 20.0f);
}

// Linear gain back to the parameter value, limited to 0..1. An empty decibel
// range maps everything to 0 rather than dividing by zero.
inline float valueFromGain(float gain, float minDb, float maxDb) {
    if (maxDb == minDb || !(gain > 0)) return 0;
    const float v = (20.0f * std::log10(gain) - minDb) / (maxDb - minDb);
    if (!(v >= 0)) return 0;
    return v > 1 ? 1 : v;
}

} // namespace gainlaw
