// Step arithmetic of a Scale: folding into the period, harmonics, changes
// against the saved definition, period stretching, row counts.
#include "tuning-source/model/Scale.h"

#include "platform/os/SafeFileName.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

constexpr int kMaxFoldSteps = 4096;
// Doubles hold every whole number below 2^53.
constexpr double kExactBits = 53.0;
constexpr double kExactLimit = 9007199254740992.0;

bool nearlyEqual(const Ratio& a, const Ratio& b) { return a == b; }

// v folded by value into [1, q]; q > 1.
double foldByValue(double v, double q) {
    // Past 4096 divisions a power does most of the work, leaving about 4096 for the loop, whose
    // doubled bound absorbs rounding in the logarithms.
    if (v > q) {
        double k = std::floor(std::log(v) / std::log(q));
        if (k > kMaxFoldSteps)
            v /= std::pow(q, k - kMaxFoldSteps);
    }
    for (int i = 0; v > q && i <= 2 * kMaxFoldSteps; ++i) {
        v /= q;
        // A value that reaches q stays q instead of folding on to 1: with q = 2, 8 goes to 4, then
        // 2, and stops.
        if (std::fabs(v - q) < kRatioEqualTolerance)
            break;
    }
    return v;
}

} // namespace

// Folds r in place, keeping whole-number parts while they stay exact and falling back to a plain
// value over 1 otherwise. Both ends of the fold are kept: over 2/1, 4/1 becomes 2/1 but 1/2
// becomes 1/1. A period of 1, or one that is not positive and finite, leaves r untouched.
void Scale::reduceToPeriod(Ratio& r) const {
    const double p = scaleDef.period.value();
    if (p == 1.0 || !(p > 0.0) || !std::isfinite(p))
        return;
    if (!(r.value() > 0.0) || !std::isfinite(r.value()) || !std::isfinite(r.num) || !std::isfinite(r.den))
        r.set(r.num, r.den);
    // A period below 1 is folded as its reciprocal, with r turned over too and the result turned
    // back: over 1/2, 3/1 is folded as 1/3 to 4/3 and ends as 3/4.
    const bool inverted = p < 1.0;
    Ratio q = scaleDef.period;
    if (inverted) {
        q.invert();
        r.invert();
    }
    const double qv = q.value();

    if (r.value() < 1.0) {
        const double k = std::ceil(-std::log(r.value()) / std::log(qv));
        // Whole-number parts stay exact only below 2^53: a narrow period needs
        // many folds (1/8 into 81/80 takes 168), whose parts would overflow.
        const bool exact = k <= kMaxFoldSteps && r.isIntegral() && q.isIntegral() &&
                           std::log2(r.num) + k * std::log2(q.num) < kExactBits &&
                           std::log2(r.den) + k * std::log2(q.den) < kExactBits;
        if (exact) {
            while (r.value() < 1.0) {
                r.num *= q.num;
                r.den *= q.den;
            }
        } else {
            double v = r.value() * std::pow(qv, k);
            // Rounding can leave v a hair off the fold's ends.
            if (std::fabs(v - 1.0) < kRatioEqualTolerance)
                v = 1.0;
            for (int i = 0; v < 1.0 && i < 2; ++i)
                v *= qv;
            r = Ratio(v, 1.0);
        }
    }
    reduceRatio(r.num, r.den);

    bool done = false;
    if (nearlyEqual(r, q)) {
        r = q;
        done = true;
    } else if (r.isIntegral()) {
        for (int i = 0; r.value() > qv && i < kMaxFoldSteps; ++i) {
            r.num *= q.den;
            r.den *= q.num;
            reduceRatio(r.num, r.den);
            if (nearlyEqual(r, q)) {
                r = q;
                done = true;
                break;
            }
            if (!r.isIntegral() || r.num >= kExactLimit || r.den >= kExactLimit)
                break;
        }
        if (!done && r.isIntegral() && !(r.value() > qv))
            done = true;
    }
    if (!done)
        r = Ratio(foldByValue(r.value(), qv), 1.0);
    if (inverted)
        r.invert();
    Ratio out;
    out.set(r.num, r.den);
    r = out;
}

// Multiplies step i by n + 1 and folds the product, so n = 0 is the step itself. Step i lives in
// slot i - 1, i = size is the period, and other i count as 1/1. Over 2/1, step 5/4 with n = 2
// gives 15/4, folded to 15/8.
Ratio Scale::stepHarmonic(int i, int n) const {
    const int size = scaleDef.octsize;
    Ratio r(1.0, 1.0);
    if (i == size)
        r = scaleDef.period;
    else if (i >= 1 && i < size && i <= kMaxScaleSize)
        r = Ratio(scaleDef.steps[i - 1].num, scaleDef.steps[i - 1].den);
    r.num *= n + 1;
    reduceToPeriod(r);
    return r;
}

// Divides where stepHarmonic multiplies: over 2/1, step 5/4 with n = 2 gives 5/12, lifted two
// periods to 5/3.
Ratio Scale::stepSubharmonic(int i, int n) const {
    const int size = scaleDef.octsize;
    Ratio r(1.0, 1.0);
    if (i == size)
        r = scaleDef.period;
    else if (i >= 1 && i < size && i <= kMaxScaleSize)
        r = Ratio(scaleDef.steps[i - 1].num, scaleDef.steps[i - 1].den);
    r.den *= n + 1;
    reduceToPeriod(r);
    return r;
}

// Divides the current ratio of slot j, counted from 0, by the saved one; slot octsize - 1 stands
// for the period. Now 3/2, saved 5/4 gives 12/10, reduced to 6/5. With j out of range, num and den
// stay as passed in.
void Scale::stepChangeFromSaved(int j, double& num, double& den) const {
    if (j < 0 || j >= kMaxScaleSize)
        return;
    Ratio cur, sav;
    if (j == scaleDef.octsize - 1) {
        cur = scaleDef.period;
        sav = saved_.period;
    } else {
        auto at = [j](const ScaleDefinition& d) {
            return j < static_cast<int>(d.steps.size()) ? Ratio(d.steps[j].num, d.steps[j].den) : Ratio(1.0, 1.0);
        };
        cur = at(scaleDef);
        sav = at(saved_);
    }
    double n = cur.num * sav.den;
    double d = cur.den * sav.num;
    if (isIntegerValue(n) && isIntegerValue(d)) {
        reduceRatio(n, d);
    } else {
        n = n / d;
        d = 1.0;
    }
    num = n;
    den = d;
}

void Scale::setPeriodNormalized(double x, bool stretch, bool recompute) {
    // std::clamp would let a NaN through into the period.
    if (std::isnan(x))
        return;
    const double c = ratioValueFromNormalized(std::clamp(x, 0.0, 1.0));
    const double pOld = scaleDef.period.value();
    const int size = scaleDef.octsize;
    // A 1/1 period has no logarithmic size to stretch from.
    if (stretch && size >= 2 && pOld != 1.0 && pOld > 0.0) {
        // Raising each step to e keeps its logarithmic place within the period: from 2/1 to 4/1, e
        // is 2 and 3/2 becomes 2.25.
        const double e = std::log(c) / std::log(pOld);
        for (int s = 0; s < size - 1; ++s) {
            ScaleStep& st = slot(s);
            Ratio r;
            r.set(std::pow(st.value(), e), 1.0);
            st.num = r.num;
            st.den = r.den;
        }
    }
    scaleDef.period.set(c, 1.0);
    if (recompute)
        refresh(kStepsEdited);
}

int Scale::rowCount() const {
    const int size = scaleDef.octsize;
    if (sortMode_ != kSortKeyboard)
        return size + 1;
    // Keyboard order counts each mapped slot, so a step mapped twice counts twice, then each step
    // no slot names, plus one. Size 3 with map 0, 1, 1 gives 3 + 1 + 1 = 5.
    std::vector<bool> named(size, false);
    int mapped = 0;
    for (int s = 0; s < scaleDef.mapsize; ++s) {
        int e = scaleDef.mapping[s];
        if (e < 0)
            continue;
        ++mapped;
        if (e < size)
            named[e] = true;
    }
    int unnamed = static_cast<int>(std::count(named.begin(), named.end(), false));
    return std::min(mapped + unnamed + 1, kDisplayOrderRows);
}

std::string Scale::getFileSafeName() const {
    std::string out = scaleDef.name;
    std::replace(out.begin(), out.end(), '\\', '_');
    return safeFileName(out, "Untitled");
}

} // namespace zirade
