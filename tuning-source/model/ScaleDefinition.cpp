/*
 * Builds the default tuning, derives the 128 key frequencies from a definition and brings fields
 * read from outside into range. The frequencies and tonicFreq are results only: computeFrequencies
 * works them out from the sizes, keys, reference, period, map and steps, and has to run again
 * after one of these changes. clampToValidRanges does not recompute, so it goes first and
 * computeFrequencies second.
 */
#include "tuning-source/model/ScaleDefinition.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {
const char* const kNoteNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
}

ScaleDefinition::ScaleDefinition() { setDefault(); }

void ScaleDefinition::setDefaultFields() {
    period = Ratio(2.0, 1.0);
    octsize = 12;
    mapsize = 12;
    tonickey = 60;
    refkey = 60;
    reffreq = kDefaultTonicFreq;
    name = "12-TET";
    description = "Equal Temperament";
    for (int i = 0; i < kNumKeys; ++i)
        mapping[i] = i;
}

void ScaleDefinition::setDefault() {
    setDefaultFields();
    steps.clear();
    steps.reserve(kStepSlots + 1);
    for (int i = 1; i <= 11; ++i) {
        // Equal steps are stored as a value over 1: step 7 is 2^(7/12), about 1.4983.
        ScaleStep s(std::pow(2.0, i / 12.0), 1.0);
        s.name = kNoteNames[i];
        s.col = s.name.size() < 2 ? 0xffffff : 0;
        steps.push_back(std::move(s));
    }
    steps.resize(kStepSlots);
    computeFrequencies();
}

double ScaleDefinition::stepRatio(int s) const {
    if (s <= 0 || s > static_cast<int>(steps.size()))
        return 1.0;
    return steps[s - 1].value();
}

// Works back from the reference key to the tonic's frequency, then out to each key. A map size out
// of range, or a map without a step in use, leaves the old results standing.
void ScaleDefinition::computeFrequencies() {
    const int m = mapsize;
    if (m < 1 || m > kNumKeys)
        return;
    const double p = period.value();
    // Floor forms keep keys below the tonic in order: with tonic 60 and 12 slots, key 59 is slot
    // 11 of octave -1.
    auto slotOf = [&](int key) { return floorMod(key - tonickey, m); };
    auto octaveOf = [&](int key) { return floorDiv(key - tonickey, m); };

    int refSlot = slotOf(refkey);
    int refStep = mapping[refSlot];
    // With reffreq 440 on key 69 and the default scale, octave 0 and step 9 give 440 / 1.6818 =
    // 261.63.
    double tonic = reffreq / std::pow(p, octaveOf(refkey));
    if (refStep > 0)
        tonic /= stepRatio(refStep);
    // Far beyond the range of doubles the product is formed from logarithms,
    // so that overflow gives infinity or zero, never a non-number.
    const double logP = std::log(p);
    const double logTonic = std::log(reffreq) - octaveOf(refkey) * logP - std::log(refStep > 0 ? stepRatio(refStep) : 1.0);
    auto keyFrequency = [&](int k, int s) {
        double f = tonic * std::pow(p, octaveOf(k)) * stepRatio(s);
        if (!std::isfinite(f) || f == 0.0)
            f = std::exp(logTonic + octaveOf(k) * logP + std::log(stepRatio(s)));
        return f;
    };

    std::array<double, kNumKeys> out = frequencies;
    int firstMapped = -1;
    double last = 0.0;
    // Unmapped keys repeat the nearest mapped key below them; those under the first mapped key
    // take its frequency.
    for (int k = 0; k < kNumKeys; ++k) {
        int s = mapping[slotOf(k)];
        if (s >= 0) {
            last = keyFrequency(k, s);
            if (firstMapped < 0) {
                firstMapped = k;
                for (int j = 0; j < k; ++j)
                    out[j] = last;
            }
            out[k] = last;
        } else if (firstMapped >= 0) {
            out[k] = last;
        }
    }
    if (firstMapped < 0)
        return;
    tonicFreq = tonic;
    frequencies = out;
}

void ScaleDefinition::clampToValidRanges() {
    octsize = std::clamp(octsize, 1, kMaxScaleSize);
    mapsize = std::clamp(mapsize, 1, kNumKeys);
    tonickey = std::clamp(tonickey, 0, kNumKeys - 1);
    refkey = std::clamp(refkey, 0, kNumKeys - 1);
    // std::clamp passes a NaN through, so this test has to come first.
    if (!std::isfinite(reffreq))
        reffreq = kDefaultTonicFreq;
    reffreq = std::clamp(reffreq, kMinRefFreq, kMaxRefFreq);
    period.set(period.num, period.den);
    if (steps.size() < static_cast<size_t>(kMaxScaleSize))
        steps.resize(kMaxScaleSize);
    // Read through the const view; only a slot that needs mending is written.
    const ScaleStepList& view = steps;
    for (size_t i = 0; i < view.size(); ++i) {
        double num = view[i].num, den = view[i].den;
        clampRatioToRange(num, den);
        if (num != view[i].num || den != view[i].den) {
            steps[i].num = num;
            steps[i].den = den;
        }
    }
    for (int i = 0; i < kNumKeys; ++i) {
        int32_t& e = mapping[i];
        // Inside the map an entry must be below octsize; past it, only below 2048. With both sizes
        // 7, entry 9 is dropped in slot 3 but kept in slot 10.
        if (e < -1 || (i < mapsize && e >= octsize) || e >= kMaxScaleSize)
            e = -1;
    }
}

} // namespace zirade
