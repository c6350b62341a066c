/*
 * Builds a scale from the powers of one generator, taken upward and downward and folded into the
 * period. generate reads the stored parameters, addChains turns them into raw intervals, and
 * finishIntervals sorts these and drops repeats. The generator has two parameter slots, 0 and 1;
 * the scale is computed from slot 0, while slot 1 is displayed in units.
 */
#include "tuning-source/generators/Rank2ScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "tuning-source/model/Scale.h"

#include <mutex>

namespace zirade {

Rank2ScaleCreator::Rank2ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups)
    : ScaleCreator(std::move(activeScale), groups, "Rank 2",
                   {generatorParam("GENERATOR", 11, 288, 20, 0, "Set the generator interval."),
                    generatorParam("GENERATOR", 16, 288, 26, 2, "Set the generator interval."),
                    panelParam("QuexSoundGenerators", 1, "UP", 0, 33, 288, 20, 112,
                               "Set the positive range of the generator chain."),
                    panelParam("QuexSoundGenerators", 2, "DOWN", 0, 55, 288, 20, 112,
                               "Set the negative range of the generator chain.")}) {}

// Alternates one step up and one step down, so both sides are represented if the cap cuts the list
// short. Generator 3/2 with up 2, down 1 and period 2/1 gives 3/2 at coordinate 1, 4/3 at -1 and
// 9/8 at 2. A generator with a zero on either side adds nothing.
void Rank2ScaleCreator::addChains(Scale& scale, std::vector<CreatorInterval>& out, Ratio g, int up, int down) {
    const double a = g.num, b = g.den;
    Ratio u(a, b), d(b, a);
    bool upAlive = a != 0.0 && b != 0.0, downAlive = upAlive;
    for (int i = 0; (i < up || i < down) && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++i) {
        if (upAlive && i < up) {
            // The fold works on a copy, because u has to stay the plain power that advancePower
            // multiplies next.
            Ratio r = u;
            {
                std::lock_guard<Scale> lock(scale);
                scale.reduceToPeriod(r);
            }
            out.push_back({r, {i + 1}});
            upAlive = advancePower(u, a, b);
        }
        if (downAlive && i < down && static_cast<int>(out.size()) < kMaxCreatorIntervals) {
            Ratio r = d;
            {
                std::lock_guard<Scale> lock(scale);
                scale.reduceToPeriod(r);
            }
            out.push_back({r, {-(i + 1)}});
            downAlive = advancePower(d, b, a);
        }
        if (!upAlive && !downAlive)
            break;
    }
}

std::vector<CreatorInterval> Rank2ScaleCreator::generate(Scale& scale, bool) {
    std::vector<CreatorInterval> out;
    addChains(scale, out, ratioParam(scale, 0), intParam(scale, 2), intParam(scale, 3));
    finishIntervals(scale, out);
    return out;
}

std::vector<CreatorGenerator> Rank2ScaleCreator::generators(Scale& scale) {
    CreatorGenerator g;
    g.ratio = ratioParam(scale, 0);
    g.maxPrime = g.ratio.primeLimit();
    return {g};
}

void Rank2ScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    setParamValue(scale, index, value, den);
    // setParamValue flags only the edited slot, so the other generator display is flagged here: 0
    // flags 1 and 1 flags 0.
    if ((index == 0 || index == 1) && isActive(scale))
        markChanged(1 - index);
}

std::string Rank2ScaleCreator::paramValueText(int index, bool alt, int precision) {
    return index == 1 ? unitsText(index, precision) : baseText(index, alt, precision);
}

} // namespace zirade
