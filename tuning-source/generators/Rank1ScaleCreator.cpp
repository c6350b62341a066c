/*
 * Splits the period into equal steps on a logarithmic scale and turns each step back into a
 * decimal ratio over 1. The scale lock is held just while log2Period reads the period.
 */
#include "tuning-source/generators/Rank1ScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "tuning-source/model/Scale.h"

#include <cmath>
#include <mutex>

namespace zirade {

Rank1ScaleCreator::Rank1ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups)
    : ScaleCreator(std::move(activeScale), groups, "Rank 1 ET",
                   {panelParam("QuexSoundRank1", 0, "DIVISIONS", 0, 11, 288, 20, 112,
                               "Set the number of divisions of the period.")}) {}

namespace {

double log2Period(Scale& scale) {
    std::lock_guard<Scale> lock(scale);
    return std::log2(scale.periodValue());
}

} // namespace

std::vector<CreatorInterval> Rank1ScaleCreator::generate(Scale& scale, bool) {
    const int n = intParam(scale, 0);
    const double l = log2Period(scale);
    std::vector<CreatorInterval> out;
    // Unison and period are left out: 12 divisions of 2/1 give 11 intervals, with h = 7 at
    // 2^(7/12), about 1.498. Fewer than 2 divisions give none.
    for (int h = 1; h < n && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++h)
        out.push_back({Ratio(std::exp2(h * l / n), 1.0), {h}});
    return out;
}

std::vector<CreatorGenerator> Rank1ScaleCreator::generators(Scale& scale) {
    const int n = intParam(scale, 0);
    CreatorGenerator g;
    // Zero or negative divisions report a unison instead of dividing by n.
    g.ratio = Ratio(n > 0 ? std::exp2(log2Period(scale) / n) : 1.0, 1.0);
    g.maxPrime = -1;
    return {g};
}

} // namespace zirade
