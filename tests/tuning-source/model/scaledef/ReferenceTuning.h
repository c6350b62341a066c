// Key frequencies computed straight from the definition of the tuning,
// independently of ScaleDefinition::computeFrequencies.
#pragma once

#include "tuning-source/model/ScaleDefinition.h"

#include <array>
#include <cfloat>
#include <cmath>

namespace zirade {

namespace reference {

inline double stepValue(const ScaleDefinition& d, int step) {
    if (step == 0)
        return 1.0;
    return d.steps.at(step - 1).num / d.steps.at(step - 1).den;
}

// Slot and octave of a key: key = tonic + octave * mapsize + slot, 0 <= slot < mapsize.
inline void place(const ScaleDefinition& d, int key, int& slot, int& octave) {
    int offset = key - d.tonickey;
    slot = ((offset % d.mapsize) + d.mapsize) % d.mapsize;
    octave = (offset - slot) / d.mapsize;
}

inline std::array<double, 128> frequencies(const ScaleDefinition& d) {
    const double period = d.period.num / d.period.den;
    int slot, octave;
    place(d, d.refkey, slot, octave);
    int refStep = d.mapping[slot] < 0 ? 0 : d.mapping[slot];
    const int refOctave = octave;

    // Periods are counted from the reference key's, so a far tonic cannot
    // overflow or underflow a factor the key itself does not reach.
    auto mappedFreq = [&](int key, double& out) {
        int s, o;
        place(d, key, s, o);
        if (d.mapping[s] < 0)
            return false;
        out = d.reffreq * std::pow(period, o - refOctave) * (stepValue(d, d.mapping[s]) / stepValue(d, refStep));
        return true;
    };
    std::array<double, 128> f{};
    for (int k = 0; k < 128; ++k) {
        double v = 0;
        int j = k;
        while (j >= 0 && !mappedFreq(j, v))
            --j;
        if (j < 0) {
            j = k + 1;
            while (j < 128 && !mappedFreq(j, v))
                ++j;
        }
        f[k] = v;
    }
    return f;
}

// Below the smallest normal double both sides are underflow: their order of
// operations decides whether a key reads 0 or a subnormal.
inline double maxRelativeError(const std::array<double, 128>& a, const std::array<double, 128>& b) {
    double worst = 0;
    for (int k = 0; k < 128; ++k)
        worst = std::max(worst, std::fabs(a[k] - b[k]) / std::max(std::fabs(b[k]), DBL_MIN));
    return worst;
}

} // namespace reference

} // namespace zirade
