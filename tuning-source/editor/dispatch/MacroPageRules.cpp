// The value rules of the macro page's controls.
#include "tuning-source/editor/dispatch/MacroPageRules.h"

#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zirade::macropage {

// Holds the calculations behind the macro page's controls: a macro's rest value, a scaled ratio,
// prime exponent bounds, and the drift scale's menu position and title. Nothing is kept between
// calls, and only editExponent() changes what it is given. The rest value is at64 itself for two
// kinds; for five others it is 0.5 when op is 2 and otherwise 0, as for unlisted kinds.
double restValue(int kind, int op, double at64) {
    switch (kind) {
    case kMacroKindTranspose:
    case kMacroKindRefFreqStep:
        return at64;
    case kMacroKindBend:
    case kMacroKindRandomise:
    case kMacroKindRefFreqBend:
    case kMacroKindExpandContract:
    case kMacroKindPriorityAdjuster:
        return op == 2 ? 0.5 : 0.0;
    default:
        return 0.0;
    }
}

// Keeps the denominator while the scaled numerator is whole: 3/2 times 2 gives 6/2, not reduced.
// Otherwise the quotient goes over 1, so 3/2 times 1.5 gives 2.25/1. There den must not be 0.
MovedRatio movedRatio(double num, double den, double factor) {
    const double n = num * factor;
    if (!isIntegerValue(n)) return {n / den, 1.0};
    return {n, den};
}

int editExponent(std::vector<PrimeExponentRange>& rows, int row, int value, bool maximum,
                 const std::vector<std::pair<int, double>>& captured) {
    const int size = int(rows.size());
    if (row < 0 || row >= size) return value;
    auto bound = [maximum](PrimeExponentRange& r, int v) {
        v = std::clamp(v, -2048, 2048);
        if (maximum) {
            // A 0 on either side means no bound, so the two are compared only when both are set.
            // With minimum 3, a maximum of 1 becomes 3, but 0 is stored as 0.
            r.maxExponent = (v != 0 && r.minExponent != 0) ? std::max(v, r.minExponent) : v;
        } else {
            r.minExponent = (v != 0 && r.maxExponent != 0) ? std::min(v, r.maxExponent) : v;
        }
    };
    bound(rows[std::size_t(row)], value);
    const int stored = maximum ? rows[std::size_t(row)].maxExponent : rows[std::size_t(row)].minExponent;
    const auto clicked = std::find_if(captured.begin(), captured.end(), [row](const auto& c) { return c.first == row; });
    if (captured.size() < 2 || clicked == captured.end()) return stored;
    // The distance comes from the stored value, after clamping, and is added to the captured
    // starts, so repeated calls in one drag don't add up. A clicked row going from 4 to 7 takes
    // one that started at 1 to 4.
    const int d = stored - int(clicked->second);
    for (const auto& [r, start] : captured) {
        if (r == row || r < 0 || r >= size) continue;
        PrimeExponentRange& other = rows[std::size_t(r)];
        const int v = std::clamp(int(start) + d, -2048, 2048);
        // The others keep their own bound; 0 there is no bound.
        if (maximum) other.maxExponent = other.minExponent != 0 ? std::max(v, other.minExponent) : v;
        else other.minExponent = other.maxExponent != 0 ? std::min(v, other.maxExponent) : v;
    }
    return stored;
}

int driftMenuPosition(int d, bool withMorph) {
    // Scale 0 lands on position 4, and no d from -3 up gives 3. Without the morph item, later
    // positions move up one, so scale 0 is at 3.
    int position = d == -3 ? 0 : d == -2 ? 1 : d == -1 ? 2 : d + 4;
    if (!withMorph && position > 0) --position;
    return position;
}

int driftScaleFromTitle(const std::string& title) {
    if (title.rfind("Active", 0) == 0) return -3;
    if (title.rfind("Morph", 0) == 0) return -2;
    if (title.rfind("Graph", 0) == 0) return -1;
    char* end = nullptr;
    // Titles count scales from 1, and parsing stops at the first non-digit: "12. x" gives 11. No
    // number, or one below 1, gives -4, apart from the three special codes.
    const long n = std::strtol(title.c_str(), &end, 10);
    if (end == title.c_str() || n < 1) return -4;
    return int(n) - 1;
}

} // namespace zirade::macropage
