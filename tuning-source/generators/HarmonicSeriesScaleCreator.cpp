/*
 * Builds scale intervals from a run of harmonics and subharmonics over a divisor, and handles the
 * editing of the run's bounds. Both bounds are stored one step nearer zero than they are shown, so
 * 12 is stored as 11 and -3 as -2. The generator, the text output and the parser all depend on
 * this offset and must change together.
 */
#include "tuning-source/generators/HarmonicSeriesScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/os/NumberText.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

HarmonicSeriesScaleCreator::HarmonicSeriesScaleCreator(ActiveScaleFn activeScale,
                                                       const std::vector<CreatorParamGroup>& groups)
    : ScaleCreator(std::move(activeScale), groups, "Harmonic Series",
                   {panelParam("QuexSoundHarmonicSeries", 0, "UPPER", 0, 11, 288, 20, 112,
                               "Set the upper harmonic from which to generate scale steps."),
                    panelParam("QuexSoundHarmonicSeries", 1, "LOWER", 0, 33, 288, 20, 112,
                               "Set the lower harmonic from which to generate scale steps."),
                    panelParam("QuexSoundHarmonicSeries", 2, "DIVISOR", 0, 55, 288, 20, 112,
                               "Set the harmonic divisor. The numbers in the range set by UPPER and LOWER will "
                               "be divided by this.")}) {}

std::vector<CreatorInterval> HarmonicSeriesScaleCreator::generate(Scale& scale, bool) {
    const int h = intParam(scale, 0), l = intParam(scale, 1);
    const double m = intParam(scale, 2);
    Ratio period;
    {
        std::lock_guard<Scale> lock(scale);
        period = scale.scaleDef.period;
    }
    std::vector<CreatorInterval> out;
    // Taking the minimum and maximum lets the run work with bounds in either order. The cap counts
    // kept intervals, not harmonics visited.
    for (int i = std::min(h, l); i <= std::max(h, l) && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++i) {
        if (i == 0)
            continue;
        // With a divisor of 8, a stored 11 gives 12/8 and a stored -2 gives 8/3, before reduction
        // to the period.
        Ratio r = i >= 1 ? Ratio(i + 1.0, m) : Ratio(m, 1.0 - i);
        {
            std::lock_guard<Scale> lock(scale);
            scale.reduceToPeriod(r);
        }
        // Checked after reduction, so harmonics that land on the unison or the period add no step:
        // with divisor 4 and period 2, 8/4 is dropped.
        if (r.value() == 1.0 || sameInterval(r, period))
            continue;
        out.push_back({r, {}});
    }
    finishIntervals(scale, out);
    return out;
}

// A bound that crosses the other pushes it along first. With lower at 7, setting upper to 4 moves
// both to 4.
void HarmonicSeriesScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    if (index == 0 && value < intParam(scale, 1))
        setParamValue(scale, 1, value);
    else if (index == 1 && value > intParam(scale, 0))
        setParamValue(scale, 0, value);
    setParamValue(scale, index, value, den);
}

std::string HarmonicSeriesScaleCreator::paramValueText(int index, bool alt, int precision) {
    if (index != 0 && index != 1)
        return baseText(index, alt, precision);
    Scale* scale = activeScale_ ? activeScale_() : nullptr;
    if (!scale)
        return {};
    const int s = intParam(*scale, index);
    return sorvane::numtext::formatInt(s > 0 ? s + 1 : (s < 0 ? s - 1 : 1));
}

// The inverse of paramValueText for the bounds: 12 gives 11 and -3 gives -2, while 1, 0, -1 and
// null text all give 0.
double HarmonicSeriesScaleCreator::parseValueText(int index, const char* text) {
    const double x = text ? parseNumber(text) : 0.0;
    if (index != 0 && index != 1)
        return x;
    const int b = sorvane::numtext::saturatingInt(x);
    return b > 0 ? b - 1 : (b < -1 ? b + 1 : 0);
}

} // namespace zirade
