// The grammar of values typed into the step cells and the period: base-step
// prefixes ("3*5/4", "P*1/2", "4+10", "P-5"), harmonics ("H5", "2*S3"),
// ratios ("3/2", "2:3", "3/2^2"), plain numbers and offsets, and the exact
// fraction arithmetic that moves the other selected rows.
// Pure functions: they only read the scale they are given; the caller holds
// whatever lock guards it. Any thread.
#pragma once

#include "tuning-source/editor/dispatch/DispatchMath.h"

namespace zirade {

class Scale;
class LIMConvert;

namespace typed {

// Which cell a ratio text was typed into.
enum class RatioCell { Period, Ratio, Interval };

// A ratio text read against a scale. ok false: the text is rejected.
struct RatioText {
    bool ok = false;
    Fraction value;    // what the text itself names (the interval of an interval cell)
    int baseStep = 0;  // N of an "N*" prefix, counted from 1; 0 without one
    bool harmonic = false;
};

// The leading decimal integer (white space and a sign allowed; 0 without
// digits), saturated to the int range.
int wholeNumber(const char* text);

// Reads a ratio text of the period, a ratio cell or an interval cell.
// unitsMeasure: an interval cell shows the interval measure, so a plain
// number is that many units.
RatioText readRatioText(const char* text, RatioCell cell, const Scale& scale, const LIMConvert& units,
                        bool unitsMeasure);

// The new ratio of step i typed into its ratio cell: the text's ratio, times
// step N's ratio for a prefix that is not a harmonic.
RatioText ratioCellValue(const char* text, int step, const Scale& scale, const LIMConvert& units);
// The new interval of step i (over step i - 1) typed into its interval cell;
// a prefix N multiplies by the interval from step N - 1 to step N when both
// are whole fractions, else by step i's own interval.
RatioText intervalCellValue(const char* text, int step, const Scale& scale, const LIMConvert& units,
                            bool unitsMeasure);

// An offset text of a log or frequency cell: base step N (negative for "N-x",
// 0 without a prefix) and the offset x, already negated for "N-x".
struct OffsetText {
    bool ok = false;
    int baseStep = 0;
    double offset = 0.0;
};
enum class OffsetCell { Log, Frequency };
OffsetText readOffsetText(const char* text, OffsetCell cell, int stepCount);

// The new ratio of a log cell: x units above (N+x) or below (N-x) step N.
Fraction logCellValue(const OffsetText& typed, const Scale& scale, const LIMConvert& units, double& unitsOut);
// The new ratio of a frequency cell; ok false when the frequency is not above 0 Hz.
RatioText frequencyCellValue(const OffsetText& typed, const Scale& scale);

// Exact fraction arithmetic: whole parts up to 2^64 stay exact and are
// reduced, anything else becomes a value over 1.
Fraction product(const Fraction& a, const Fraction& b);
Fraction quotient(const Fraction& a, const Fraction& b);
// Step j's ratio; step -1 is 1/1.
Fraction stepRatio(const Scale& scale, int j);
// Step j over step j - 1.
Fraction stepInterval(const Scale& scale, int j);
// True when a scale factor leaves an interval as it is: exactly 1 as a whole
// fraction, or as a value no further from 1 than the rounding of the values
// it was formed from.
bool leavesIntervalAsItIs(const Fraction& factor);

} // namespace typed
} // namespace zirade
