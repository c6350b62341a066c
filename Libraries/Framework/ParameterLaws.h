// The value laws that map a parameter's normalised 0..1 value to its plain value and back.
#pragma once

#include <cstdint>

struct ParameterLaws {
    static constexpr int32_t kLawCount = 12;

    // Plain value of normalised v (clamped to 0..1) under law, clamped to lo..hi.
    static float toValue(int32_t law, float lo, float hi, float v);
    // Normalised value of plain p (clamped to lo..hi) under law, clamped to 0..1.
    static float toNormalized(int32_t law, float lo, float hi, float p);

    static int32_t stepCount(int32_t law, float lo, float hi);
    static int32_t stepSize(int32_t law);
    // Laws whose plain range is cut into equal bins, one per whole value.
    static bool isBinned(int32_t law) { return law == 4 || law == 5 || law == 7; }
};
