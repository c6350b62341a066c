// Reading typed step values and the exact fractions of linked rows.
#include "tuning-source/editor/dispatch/TypedCells.h"

#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/Scale.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace zirade::typed {

namespace {

constexpr double kTwo64 = 18446744073709551616.0;
constexpr long kHarmonicLimit = 1048576; // 2^20
// A number part is read from at most this many characters.
constexpr std::size_t kPartLength = 31;

bool isWhole64(double x) { return std::isfinite(x) && x >= 0.0 && x <= kTwo64 && isIntegerValue(x); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isPeriodLetter(char c) { return c == 'P' || c == 'p'; }

const char* skipSpace(const char* s) {
    while (isSpace(*s)) ++s;
    return s;
}

// The first character after a base-step prefix's digits, white space and
// period letters; the text itself when it does not start like a prefix.
const char* afterPrefixChars(const char* text) {
    if (!isDigit(text[0]) && !isPeriodLetter(text[0])) return text;
    const char* s = text;
    while (isDigit(*s) || isSpace(*s) || isPeriodLetter(*s)) ++s;
    return s;
}

double numberOf(const char* text) {
    const double x = parseNumber(skipSpace(text));
    return x;
}

Fraction fromRatio(const Ratio& r) { return {r.num, r.den}; }

// n/d raised to a positive power, clamped to 2^-20..2^20 and reduced. Parts
// past a double's range take the power on the quotient's logarithm, so the
// result is never NaN nor a silent 1/1.
Ratio raise(double n, double d, long p) {
    const double e = double(p);
    double rn = std::pow(n, e);
    double rd = std::pow(d, e);
    if (!std::isfinite(rn) || !std::isfinite(rd) || rn == 0.0 || rd == 0.0) {
        const double l = std::fmin(20.0, std::fmax(-20.0, e * (std::log2(n) - std::log2(d))));
        rn = l >= 0.0 ? std::exp2(l) : 1.0;
        rd = l >= 0.0 ? 1.0 : std::exp2(-l);
    }
    Ratio r;
    r.set(rn, rd);
    return r;
}

// The power after a '^' that is not the text's last character; 0 for none.
long powerOf(const char* text) {
    const char* caret = std::strchr(text, '^');
    if (!caret || caret[1] == '\0') return 0;
    return wholeNumber(caret + 1);
}

// Harmonic forms, ratio forms and plain numbers, after any prefix.
RatioText readRest(const char* rest, int baseStep, RatioCell cell, const Scale& scale, const LIMConvert& units,
                   bool unitsMeasure) {
    RatioText out;
    out.baseStep = baseStep;
    const char first = rest[0];
    if (first == 'H' || first == 'h' || first == 'S' || first == 's') {
        const long k = wholeNumber(rest + 1);
        if (k == 0 || k > kHarmonicLimit || k < -kHarmonicLimit) return out;
        const bool up = (first == 'H' || first == 'h') && k >= 1;
        const int n = int(k < 0 ? -k : k) - 1;
        out.value = fromRatio(up ? scale.stepHarmonic(baseStep, n) : scale.stepSubharmonic(baseStep, n));
        out.harmonic = true;
        out.ok = true;
        return out;
    }

    const long power = powerOf(rest);
    const char* separator = std::strchr(rest, '/');
    const bool colon = !separator && (separator = std::strchr(rest, ':')) != nullptr;
    if (separator) {
        // A part of 32 characters or more before the separator is no typed ratio.
        if (std::size_t(separator - rest) > kPartLength) return out;
        double a = numberOf(std::string(rest, std::size_t(separator - rest)).c_str());
        double b = numberOf(separator + 1);
        if (b == 0.0) b = 1.0;
        if (colon) std::swap(a, b);
        const double q = a / b;
        if (!(q >= kRatioMin)) {
            a = kRatioMin;
            b = 1.0;
        } else if (q > kRatioMax) {
            a = kRatioMax;
            b = 1.0;
        } else if (a < 0.0) {
            // -3/-2: the same ratio with positive parts.
            a = -a;
            b = -b;
        }
        if (power == 0) {
            out.value = {a, b};
        } else {
            Ratio r = power < 0 ? raise(b, a, -long(power)) : raise(a, b, power);
            scale.reduceToPeriod(r);
            out.value = fromRatio(r);
        }
        out.ok = true;
        return out;
    }

    const double x = numberOf(rest);
    if (cell == RatioCell::Interval && unitsMeasure) {
        if (!std::isfinite(x)) return out;
        out.value = fromRatio(units.ratioFromUnits(x));
        out.ok = true;
        return out;
    }
    if (!(x >= kRatioMin && x <= kRatioMax)) return out;
    if (power == 0) {
        out.value = {x, 1.0};
    } else {
        Ratio r = power < 0 ? raise(1.0, x, -long(power)) : raise(x, 1.0, power);
        scale.reduceToPeriod(r);
        out.value = {r.value(), 1.0};
    }
    out.ok = true;
    return out;
}

// Reads a ratio or interval cell's "N*" prefix, then the rest.
RatioText readWithPrefix(const char* text, RatioCell cell, const Scale& scale, const LIMConvert& units,
                         bool unitsMeasure) {
    const char* s = afterPrefixChars(text);
    if (s != text && *s == '*') {
        const int count = scale.getSize();
        const int n = isPeriodLetter(text[0]) ? count : wholeNumber(text);
        if (n < 1 || n > count) return {};
        return readRest(skipSpace(s + 1), n, cell, scale, units, unitsMeasure);
    }
    return readRest(text, 0, cell, scale, units, unitsMeasure);
}

uint64_t gcd64(uint64_t a, uint64_t b) {
    while (b != 0) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Divides the parts by their common divisor when both fit 64 bits.
Fraction reduce(double n, double d) {
    if (isWhole64(n) && isWhole64(d) && n < kTwo64 && d < kTwo64 && n > 0.0 && d > 0.0) {
        const uint64_t g = gcd64(uint64_t(n), uint64_t(d));
        if (g > 1) return {n / double(g), d / double(g)};
    }
    return {n, d};
}

} // namespace

int wholeNumber(const char* text) {
    if (!text) return 0;
    const char* s = skipSpace(text);
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    const char* end = s;
    while (isDigit(*end)) ++end;
    if (end == s) return 0;
    long long value = 0;
    const auto result = std::from_chars(s, end, value);
    if (result.ec == std::errc::result_out_of_range || value > INT_MAX) value = INT_MAX;
    // INT_MAX either way keeps the negation in range.
    return negative ? -int(value) : int(value);
}

RatioText readRatioText(const char* text, RatioCell cell, const Scale& scale, const LIMConvert& units,
                        bool unitsMeasure) {
    if (!text) return {};
    if (cell == RatioCell::Period) return readRest(text, 0, cell, scale, units, unitsMeasure);
    return readWithPrefix(text, cell, scale, units, unitsMeasure);
}

RatioText ratioCellValue(const char* text, int step, const Scale& scale, const LIMConvert& units) {
    (void)step;
    RatioText r = readRatioText(text, RatioCell::Ratio, scale, units, false);
    if (r.ok && r.baseStep > 0 && !r.harmonic) r.value = product(r.value, stepRatio(scale, r.baseStep - 1));
    return r;
}

RatioText intervalCellValue(const char* text, int step, const Scale& scale, const LIMConvert& units,
                            bool unitsMeasure) {
    RatioText r = readRatioText(text, RatioCell::Interval, scale, units, unitsMeasure);
    if (!r.ok || r.baseStep == 0 || r.harmonic) return r;
    // Steps N and N - 1 counted from 0; past the period there is no step N,
    // and the edited step's own interval serves as for inexact steps.
    const int n = r.baseStep;
    Fraction reference = stepInterval(scale, step);
    if (n < scale.getSize() && scale.isStepIntegral(n) && (n == 0 || scale.isStepIntegral(n - 1))) {
        const Fraction exact = stepInterval(scale, n);
        if (isWhole64(exact.num) && isWhole64(exact.den)) reference = exact;
    }
    r.value = product(r.value, reference);
    return r;
}

OffsetText readOffsetText(const char* text, OffsetCell cell, int stepCount) {
    OffsetText out;
    if (!text) return out;
    const char* rest = text;
    const char* s = afterPrefixChars(text);
    if (s != text && (*s == '+' || *s == '-')) {
        int n = isPeriodLetter(text[0]) ? (cell == OffsetCell::Log ? stepCount : 0) : wholeNumber(text);
        if (n < 1 || n > stepCount) return out;
        if (*s == '-') n = -n;
        out.baseStep = n;
        rest = s + 1;
    }
    double x = numberOf(rest);
    if (!std::isfinite(x)) return out;
    if (out.baseStep < 0) x = -x;
    out.offset = x;
    out.ok = true;
    return out;
}

Fraction logCellValue(const OffsetText& typed, const Scale& scale, const LIMConvert& units, double& unitsOut) {
    const int n = typed.baseStep < 0 ? -typed.baseStep : typed.baseStep;
    double u = typed.offset;
    if (n != 0) u += units.ratioToUnits(scale.stepValue(n - 1));
    unitsOut = u;
    return fromRatio(units.ratioFromUnits(u));
}

RatioText frequencyCellValue(const OffsetText& typed, const Scale& scale) {
    RatioText out;
    const int n = typed.baseStep < 0 ? -typed.baseStep : typed.baseStep;
    double f = typed.offset;
    if (n != 0) f += scale.stepFrequency(n);
    const double tonic = scale.getTonicFreq();
    // No ratio of 0 Hz or below: the scale would clamp it silently.
    if (!(f > 0.0) || !std::isfinite(f) || !(tonic > 0.0)) return out;
    out.value = {f / tonic, 1.0};
    out.baseStep = typed.baseStep;
    out.ok = true;
    return out;
}

Fraction product(const Fraction& a, const Fraction& b) {
    if (isWhole64(a.num) && isWhole64(a.den) && isWhole64(b.num) && isWhole64(b.den) && a.den > 0.0 &&
        b.den > 0.0) {
        const double n = a.num * b.num, d = a.den * b.den;
        if (n <= kTwo64 && d <= kTwo64) return reduce(n, d);
    }
    return {(a.num / a.den) * (b.num / b.den), 1.0};
}

Fraction quotient(const Fraction& a, const Fraction& b) { return product(a, {b.den, b.num}); }

Fraction stepRatio(const Scale& scale, int j) {
    if (j < 0) return {1.0, 1.0};
    return {scale.stepNum(j), scale.stepDen(j)};
}

Fraction stepInterval(const Scale& scale, int j) { return quotient(stepRatio(scale, j), stepRatio(scale, j - 1)); }

bool leavesIntervalAsItIs(const Fraction& factor) {
    if (isWhole64(factor.num) && isWhole64(factor.den)) return factor.num == factor.den;
    // A step kept as a value, multiplied and divided again, comes back some
    // ulps away, far below anything a cell shows.
    constexpr double kRoundingNoise = 1e-12;
    return std::fabs(factor.num / factor.den - 1.0) <= kRoundingNoise;
}

} // namespace zirade::typed
