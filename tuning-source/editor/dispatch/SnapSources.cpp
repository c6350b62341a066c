// Snap sources of a dragged graph marker.
#include "tuning-source/editor/dispatch/SnapSources.h"

#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>

namespace zirade {

namespace {

// Whether v lies past the middle (in units) between lower and upper.
bool nearerUpper(double v, double lower, double upper, const LIMConvert& units) {
    // The middle is measured in units, not in ratio values: between 1/1 and 2/1 with 1200 units it
    // lies at 600, so 1.45 (about 643) is nearer the upper although 1.5 is the arithmetic middle.
    // An exact tie goes to the lower.
    return units.ratioToUnits(v) > units.ratioToUnits(lower) + units.ratioToUnits(upper / lower) / 2.0;
}

} // namespace

// The walk keeps the last unselected harmonic not above v and stops at the first one above it;
// then the upper neighbour wins if v is past the middle. With 5/4 and 3/2 unselected, 1.4 lies
// past their middle of about 1.369 and gives 3/2.
std::optional<Fraction> snapToHarmonics(const std::vector<Harmonic>& harmonics, double v, int editedRow,
                                        const std::function<bool(int row)>& rowSelected, const LIMConvert& units) {
    if (harmonics.empty()) return std::nullopt;
    std::optional<Fraction> candidate;
    std::size_t u = 0, lo = 0;
    for (; u < harmonics.size(); ++u) {
        const Harmonic& h = harmonics[u];
        if (!rowSelected(h.step)) {
            if (v < h.num / h.den) break;
            candidate = Fraction{h.num, h.den};
        }
        if (h.step != editedRow) lo = u;
    }
    std::size_t up = u;
    while (up < harmonics.size() && harmonics[up].step == editedRow) ++up;
    // When v is below the first harmonic and the walk stopped there, l and h are the same entry,
    // so the test fails and the result stays empty.
    if (up < harmonics.size()) {
        const Harmonic &l = harmonics[lo], &h = harmonics[up];
        if (nearerUpper(v, l.num / l.den, h.num / h.den, units)) candidate = Fraction{h.num, h.den};
    }
    return candidate;
}

Fraction snapToGrid(double v, double grid, const LIMConvert& units) {
    // Halves round away from zero.
    const double u = std::round(units.ratioToUnits(v) / grid) * grid;
    const double num = units.periodNum, den = units.periodDen;
    if (units.unitsPerPeriod == 1.0 && isIntegerValue(u) && isIntegerValue(num) && isIntegerValue(den)) {
        // Below 1/1 the powers swap, so both parts stay whole.
        const double n = std::pow(u < 0 ? den : num, std::fabs(u)), d = std::pow(u < 0 ? num : den, std::fabs(u));
        // Powers too large for a double become infinite and fall through to the decimal form
        // below.
        if (std::isfinite(n) && std::isfinite(d) && n > 0.0 && d > 0.0) return {n, d};
    }
    Ratio r;
    // With 1200 units, a 2/1 period and a grid of 100, 3/2 is about 702 units, rounds to 700 and
    // gives 2^(7/12), about 1.4983.
    r.set(std::pow(units.periodRatio, u / units.unitsPerPeriod), 1.0);
    return {r.num, r.den};
}

Fraction snapToReference(double v, const Scale& reference, const LIMConvert& units) {
    const int n = std::max(1, reference.getSize());
    std::vector<double> a;
    a.reserve(std::size_t(n) + 1);
    a.push_back(1.0);
    for (int k = 0; k < n; ++k) a.push_back(reference.stepValue(k));
    std::sort(a.begin(), a.end());
    double chosen;
    if (v < a.front()) {
        chosen = a.front();
    } else if (!(v < a.back())) {
        chosen = a.back();
    } else {
        // The two tests above leave v at or above the first value and below the last, so both i -
        // 1 and i are valid.
        const std::size_t i = std::size_t(std::upper_bound(a.begin(), a.end(), v) - a.begin());
        chosen = nearerUpper(v, a[i - 1], a[i], units) ? a[i] : a[i - 1];
    }
    if (std::fabs(chosen - 1.0) < 1e-6) return {1.0, 1.0};
    // The sorted list holds values only, so the step is looked up again to return its stored
    // numerator and denominator.
    for (int k = 0; k < n; ++k)
        if (std::fabs(chosen - reference.stepValue(k)) < 1e-6) return {reference.stepNum(k), reference.stepDen(k)};
    return {v, 1.0};
}

} // namespace zirade
