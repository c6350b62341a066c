// Typed ratio texts ("3/2", "2:3", "1.5", "H5", "S3", "3/2^2") turned into a
// numerator and denominator. GUI thread; the scale is locked only while its
// period folds the result.
#pragma once

#include "tuning-source/model/ScaleRef.h"

namespace zirade {

// Writes the ratio the text names and answers true; a harmonic letter with 0
// or a number beyond 2^20 leaves both outputs alone and answers false. Every
// result lies within 2^-20..2^20; a power is folded into the scale's period.
bool parseRatioText(const char* text, double& num, double& den, const ScaleRef& scale);

} // namespace zirade
