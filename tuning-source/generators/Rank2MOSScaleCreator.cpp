/*
 * Builds a scale by stacking one generator inside the period, with the number of steps held to
 * sizes found from the continued fraction of the generator's share of the period. generate first
 * lets findMosSizes snap STEPS and refit the parameters that depend on it, then reads them and
 * builds either the full chain or a smaller secondary scale, which can be rotated to a mode. UP
 * and DOWN are kept adding up to one less than the step count. The size list is shared with the
 * menu under its own mutex.
 */
#include "tuning-source/generators/Rank2MOSScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "platform/os/NumberText.h"
#include "tuning-source/generators/Rank2ScaleCreator.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zirade {

namespace {

CreatorParam mosParam(int row, const char* name, float x, float y, float labelWidth, const char* help) {
    return panelParam("QuexSoundRank2MOS", row, name, x, y, x > 0 ? 288.0f : 256.0f, 20, labelWidth, help);
}

std::vector<CreatorParam> mosParams() {
    CreatorParam g0 = generatorParam("GENERATOR", 11, 256, 20, 0, "Set the generator interval.");
    CreatorParam g1 = generatorParam("GENERATOR", 16, 256, 26, 2, "Set the generator interval.");
    CreatorParam mode = mosParam(4, "MODE", 304, 55, 149, "Set the mode of the secondary MOS scale.");
    // MODE has no effect without a secondary MOS, so setParam and limitSecondaryMos switch this
    // row off while SECONDARY is below 2.
    mode.canDisable = true;
    return {g0,
            g1,
            mosParam(0, "STEPS", 0, 33, 112, "Set the number of scale steps."),
            mosParam(1, "UP", 0, 55, 112, "Set the positive range of the generator chain."),
            mosParam(2, "DOWN", 0, 77, 112, "Set the negative range of the generator chain."),
            mosParam(3, "SECONDARY MOS SIZE", 304, 33, 149, "Define a size for a creating a secondary MOS scale."),
            mode};
}

Ratio mul(const Ratio& x, const Ratio& y) { return Ratio(x.num * y.num, x.den * y.den); }

} // namespace

Rank2MOSScaleCreator::Rank2MOSScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups)
    : ScaleCreator(std::move(activeScale), groups, "Rank 2 MOS", mosParams()) {}

bool Rank2MOSScaleCreator::periodBelowOne(Scale& scale) const {
    std::lock_guard<Scale> lock(scale);
    return scale.periodValue() < 1.0;
}

// STEPS can be stored negative, for a period below 1, so note counts go through its magnitude.
int Rank2MOSScaleCreator::absSteps(Scale& scale) const { return std::abs(intParam(scale, kSteps)); }

// Returns a copy, so a caller can walk the list while findMosSizes replaces it.
std::vector<int32_t> Rank2MOSScaleCreator::mosSizes() const {
    std::lock_guard<std::mutex> lock(sizesMutex_);
    return mosSizes_;
}

// t is the generator's size in periods and g its ratio; the result is ascending and never empty.
// For t = 7/12 the terms after the leading 1 are 1, 1, 2, 2, the last one exact, and the sizes
// come out as 2, 3, 5, 7, 12.
std::vector<int32_t> Rank2MOSScaleCreator::mosSizesFor(double t, double g) {
    std::vector<int32_t> sizes;
    if (!(t > 0.0) || !(t < 1.0) || !std::isfinite(g))
        return {2};
    // Continued fraction of 1/t. A remainder within 1e-9 of a whole number
    // ends it exactly: its last term then stops at the generator's own size.
    std::vector<long long> terms{1};
    bool exact = false;
    double w = 1.0 / t;
    for (int i = 0; i < 12; ++i) {
        const double nearest = std::round(w);
        if (std::fabs(w - nearest) < 1e-9) {
            terms.push_back(static_cast<long long>(nearest));
            exact = true;
            break;
        }
        const double term = std::floor(w);
        // The cap keeps the conversion to an integer in range; the size limit below ends the walk
        // long before such a count is used up.
        terms.push_back(static_cast<long long>(std::min(term, 1e9)));
        w -= term;
        if (w <= 0.001)
            break;
        w = 1.0 / w;
    }
    // d is the current size and c the amount added per step. After each term c becomes the size
    // before the latest: once 2 and 3 are found, c = 2 leads to 5 and 7, then c = 5 leads to 12.
    long long c = 1, d = 1;
    bool stop = false;
    for (size_t i = 1; i < terms.size() && !stop; ++i) {
        // One step fewer on an exact last term: for t = 7/12 the walk ends at 12, where the
        // generator chain closes on itself, instead of going on to 17.
        const long long count = exact && i + 1 == terms.size() ? terms[i] - 1 : terms[i];
        for (long long k = 0; k < count; ++k) {
            d += c;
            const double power = std::pow(g, static_cast<double>(d));
            // The list ends at 2048, or earlier at the first size whose generator power overflows
            // or underflows a double.
            if ((d > 2048 && d != 2) || power == 0.0 || !std::isfinite(power)) {
                stop = true;
                break;
            }
            sizes.push_back(static_cast<int32_t>(d));
        }
        c = sizes.size() >= 2 ? sizes[sizes.size() - 2] : 1;
    }
    // Happens when t is within rounding of 1, so that its one term leaves no steps, or when g
    // squared already overflows.
    if (sizes.empty())
        sizes.push_back(2);
    return sizes;
}

void Rank2MOSScaleCreator::findMosSizes(Scale& scale) {
    Ratio period;
    Ratio g = ratioParam(scale, kGenerator);
    {
        std::lock_guard<Scale> lock(scale);
        period = scale.scaleDef.period;
    }
    const double p = period.num, q = period.den;
    const bool descending = p / q < 1.0;
    // The search runs on an upward period in either case; the direction is put back through the
    // sign of the sizes further down.
    const double pUp = std::max(p, q) / std::min(p, q);
    // The generator's size in periods, folded into [0, 1): the same as
    // reducing it into the period upwards, whichever way the period goes.
    double t = std::log(g.value()) / std::log(pUp);
    t -= std::floor(t);
    const double gv = std::pow(pUp, t);
    std::vector<int32_t> sizes = mosSizesFor(t, gv);

    const int e = absSteps(scale);
    // Picks the size nearest to STEPS, with ties going down. Among 2, 3, 5, 7, 12 a request for 6
    // gives 5, and 10 gives 12.
    auto upper = std::lower_bound(sizes.begin(), sizes.end(), e);
    int chosen;
    if (upper == sizes.begin())
        chosen = sizes.front();
    else if (upper == sizes.end())
        chosen = sizes.back();
    else {
        const int lower = *(upper - 1);
        chosen = e - lower <= *upper - e ? lower : *upper;
    }
    // Negated only after the search, which needs an ascending list and a positive step count.
    if (descending) {
        for (int32_t& s : sizes)
            s = -s;
        chosen = -chosen;
    }
    {
        std::lock_guard<std::mutex> lock(sizesMutex_);
        mosSizes_ = sizes;
    }
    if (chosen != e) {
        // Has to be stored before the two calls below, since both read the step count back from
        // the scale.
        setParamValue(scale, kSteps, chosen);
        if (isActive(scale))
            markChanged(kSteps);
        fitChainToSize(scale);
        limitSecondaryMos(scale);
    }
}

// Makes UP + DOWN equal the step count less one, keeping DOWN where it fits. With 7 steps, UP 8
// and DOWN 3 become 3 and 3, while UP 5 and DOWN 6 become 0 and 6. A sum that already fits is not
// rewritten.
void Rank2MOSScaleCreator::fitChainToSize(Scale& scale) {
    const int n = absSteps(scale) - 1;
    const int up = intParam(scale, kUp), down = intParam(scale, kDown);
    const int s = std::abs(up + down), d = std::abs(down);
    if (s > n) {
        if (d < n) {
            setParamValue(scale, kUp, n - d);
            setParamValue(scale, kDown, d);
        } else {
            setParamValue(scale, kUp, 0);
            setParamValue(scale, kDown, n);
        }
    } else if (s < n) {
        setParamValue(scale, kUp, n - d);
        setParamValue(scale, kDown, d);
    }
}

void Rank2MOSScaleCreator::limitSecondaryMos(Scale& scale) {
    const int secondary = intParam(scale, kSecondary);
    if (secondary > 1) {
        const int n = absSteps(scale) - 1;
        if (n == 1) {
            setParamValue(scale, kSecondary, 1);
        } else {
            // The secondary size stays below the step count and MODE within the secondary size:
            // with 7 steps, SECONDARY 9 and MODE 8 both become 6.
            const int v = std::min(std::max(2, secondary), n);
            setParamValue(scale, kSecondary, v);
            const int mode = intParam(scale, kMode);
            const int m = std::min(std::max(1, mode), v);
            if (m != mode)
                setParamValue(scale, kMode, m);
        }
    }
    setEnabled(kMode, intParam(scale, kSecondary) >= 2);
    if (isActive(scale))
        markChanged(kMode);
}

void Rank2MOSScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    switch (index) {
    case kSteps:
        // The size is shown without its sign, so a positive entry is negated for a period below 1.
        // It is not snapped to a listed size here; findMosSizes does that when the scale is
        // generated.
        if (periodBelowOne(scale))
            value = -value;
        setParamValue(scale, kSteps, value);
        fitChainToSize(scale);
        limitSecondaryMos(scale);
        break;
    case kUp:
    case kDown: {
        const int n = absSteps(scale) - 1;
        // The other end of the chain takes what is left: with 7 steps, UP 4 sets DOWN to 2, and UP
        // 9 is cut to 6 with DOWN 0.
        const double v = std::min(std::max(0.0, value), static_cast<double>(std::max(n, 0)));
        setParamValue(scale, index, v);
        setParamValue(scale, index == kUp ? kDown : kUp, n - static_cast<int>(v));
        break;
    }
    case kSecondary: {
        const double v = std::min(std::max(1.0, value), static_cast<double>(std::max(absSteps(scale) - 1, 1)));
        setParamValue(scale, kSecondary, v);
        const int sv = intParam(scale, kSecondary);
        // At size 1 the secondary MOS is off and MODE keeps its stored value; it is brought back
        // into range once a larger size is set.
        if (sv > 1) {
            const int mode = intParam(scale, kMode);
            if (sv < mode)
                setParamValue(scale, kMode, sv);
            else if (mode < 1)
                setParamValue(scale, kMode, 1);
        }
        setEnabled(kMode, sv >= 2);
        if (isActive(scale))
            markChanged(kMode);
        break;
    }
    case kMode:
        setParamValue(scale, kMode,
                      std::min(std::max(1.0, value), static_cast<double>(std::abs(intParam(scale, kSecondary)))));
        break;
    case kGenerator:
    case kGeneratorUnits:
        setParamValue(scale, index, value, den);
        // The generator has two rows, so an edit in one marks the other as changed too.
        if (isActive(scale))
            markChanged(index == kGenerator ? kGeneratorUnits : kGenerator);
        break;
    default:
        setParamValue(scale, index, value, den);
        break;
    }
}

std::string Rank2MOSScaleCreator::paramValueText(int index, bool alt, int precision) {
    Scale* scale = activeScale_ ? activeScale_() : nullptr;
    switch (index) {
    case kGeneratorUnits:
        return unitsText(index, precision);
    case kSteps:
        return scale ? sorvane::numtext::formatInt(absSteps(*scale)) : std::string();
    case kSecondary:
        if (!scale)
            return {};
        // Uses the same below-2 test as generate, so the text agrees with the scale that is built.
        return intParam(*scale, kSecondary) < 2 ? "OFF" : sorvane::numtext::formatInt(intParam(*scale, kSecondary));
    case kMode:
        if (!scale)
            return {};
        return intParam(*scale, kSecondary) < 2 ? "-" : baseText(index, alt, precision);
    default:
        return baseText(index, alt, precision);
    }
}

void Rank2MOSScaleCreator::buildParamMenu(int index, CreatorMenuSink* menu) {
    if (index != kSteps || !menu)
        return;
    // No sizes exist until findMosSizes has run. That call can also change STEPS and its dependent
    // parameters, so opening the menu may edit the scale.
    if (mosSizes().empty())
        if (Scale* scale = activeScale_ ? activeScale_() : nullptr)
            findMosSizes(*scale);
    menu->clear();
    for (int32_t s : mosSizes())
        menu->addItem(sorvane::numtext::formatInt(std::abs(s)));
}

bool Rank2MOSScaleCreator::isParamEnabled(int index, bool noRefresh) {
    // With noRefresh the flag is left set; otherwise the exchange makes one caller apply the
    // limits once.
    if (!noRefresh && limitsDirty_.exchange(false))
        if (Scale* scale = activeScale_ ? activeScale_() : nullptr)
            limitSecondaryMos(*scale);
    return ScaleCreator::isParamEnabled(index, noRefresh);
}

std::vector<CreatorGenerator> Rank2MOSScaleCreator::generators(Scale& scale) {
    CreatorGenerator g;
    g.ratio = ratioParam(scale, kGenerator);
    g.maxPrime = g.ratio.primeLimit();
    return {g};
}

std::vector<CreatorInterval> Rank2MOSScaleCreator::generate(Scale& scale, bool) {
    // Held for the whole build. findMosSizes locks the scale again on the same thread, so Scale's
    // lock must be recursive.
    std::lock_guard<Scale> lock(scale);
    // Must come before the reads below, because it can rewrite STEPS, UP, DOWN, SECONDARY and
    // MODE.
    findMosSizes(scale);
    const int up = intParam(scale, kUp), down = intParam(scale, kDown), steps = intParam(scale, kSteps);
    const Ratio gen = ratioParam(scale, kGenerator);
    const int secondary = intParam(scale, kSecondary);
    const int mode = intParam(scale, kMode);
    const double a = gen.num, b = gen.den;
    const bool neg = steps < 0;
    const Ratio gPrime = neg ? Ratio(b, a) : Ratio(a, b);
    const Ratio period = scale.scaleDef.period;
    const bool periodBelow = period.value() < 1.0;

    std::vector<CreatorInterval> out;
    if (secondary < 2) {
        Rank2ScaleCreator::addChains(scale, out, gPrime, up, down);
    } else {
        const int n = std::abs(steps);
        // The generator or its inverse, whichever runs in the same direction as the period.
        const Ratio h = ((a / b < 1.0) == periodBelow) ? Ratio(a, b) : Ratio(b, a);
        // h^(n-1) folded into the period.
        Ratio r(std::pow(h.num, n - 1), std::pow(h.den, n - 1));
        // When the direct power overflows, it is built up by folding after every factor: starting
        // from h, n - 2 products also reach h^(n-1).
        if (!std::isfinite(r.num) || !std::isfinite(r.den)) {
            r = h;
            scale.reduceToPeriod(r);
            for (int i = 0; i < n - 2; ++i) {
                r = mul(r, h);
                scale.reduceToPeriod(r);
            }
        } else {
            scale.reduceToPeriod(r);
        }
        // c is the jump from the top of the chain to its bottom: n - 1 generators down, give or
        // take whole periods. For 3/2 in 2/1 with 7 steps, r is 729/512 and c is 1024/729.
        Ratio c = ((a / b < 1.0) != periodBelow) ? Ratio(r.num * period.den, r.den * period.num)
                                                 : Ratio(period.num * r.den, period.den * r.num);
        reduceRatio(c.num, c.den);
        const int u = (n - 1) - down;
        Ratio current = u != 0 ? gPrime : (neg ? Ratio(c.den, c.num) : c);
        // The unison is implied, so SECONDARY 5 adds at most four notes. With 7 steps and DOWN 2,
        // u is 4: positions run 1, 2, 3, 4, then c wraps the chain to -2 and -1. When u is 0 the
        // walk starts from c itself.
        for (int j = 0; j <= secondary - 2 && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++j) {
            Ratio folded = current;
            scale.reduceToPeriod(folded);
            out.push_back({folded, {j < u ? j + 1 : j + 1 - steps}});
            const Ratio m = j + 1 == u ? c : Ratio(a, b);
            const bool alive = neg ? advancePower(current, m.den, m.num) : advancePower(current, m.num, m.den);
            if (!alive)
                break;
        }
    }

    if (secondary > 1 && mode > 1 && !out.empty()) {
        // Sorting first puts equal notes side by side, so comparing with the last kept one is
        // enough to drop duplicates.
        std::stable_sort(out.begin(), out.end(), [](const CreatorInterval& x, const CreatorInterval& y) {
            return x.ratio.value() < y.ratio.value();
        });
        std::vector<CreatorInterval> kept;
        for (auto& iv : out)
            if (kept.empty() || !sameInterval(kept.back().ratio, iv.ratio))
                kept.push_back(std::move(iv));
        // The implied unison has to be in the list while modes are counted, since it is a possible
        // note of the rotated scale.
        kept.insert(kept.begin(), CreatorInterval{Ratio(1.0, 1.0), {0}});
        // A mode beyond the distinct elements takes the last one.
        const size_t rootIndex = std::min(static_cast<size_t>(mode - 1), kept.size() - 1);
        // Copied, because the loop below overwrites the element it comes from.
        const Ratio root = kept[rootIndex].ratio;
        const int32_t shift = kept[rootIndex].coords.empty() ? 0 : kept[rootIndex].coords[0];
        // Measures every note from the new root. With 3/2 in 2/1, SECONDARY 5 and MODE 2, the root
        // is 9/8 at position 2, so 3/2 becomes 4/3 at -1 and the old unison 16/9 at -2.
        for (auto& iv : kept) {
            Ratio x(iv.ratio.num * root.den, iv.ratio.den * root.num);
            // If the cross product overflows, the decimal quotient over 1 stands in for the
            // fraction.
            if (!std::isfinite(x.num) || !std::isfinite(x.den))
                x = Ratio(iv.ratio.value() / root.value(), 1.0);
            scale.reduceToPeriod(x);
            iv.ratio = x;
            for (auto& c0 : iv.coords)
                c0 -= shift;
        }
        // The root is now the unison, which the result leaves implied, as in the unrotated scale.
        kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(rootIndex));
        out = std::move(kept);
    }
    finishIntervals(scale, out);
    return out;
}

} // namespace zirade
