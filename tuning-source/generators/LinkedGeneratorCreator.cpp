/*
 * Ties two generator intervals to the period through link rows: in row k, A times generator k plus
 * B times the other generator equals C periods, in the scale's interval units. readLink takes one
 * snapshot of these values; solveOther, rescale and lockToPeriod work from it and write the
 * results back as ratios. The text methods translate coefficient A between its stored and shown
 * forms, and a one-shot dirty flag reapplies the link when a parameter's enabled state is queried.
 */
#include "tuning-source/generators/LinkedGeneratorCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"

#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/model/LIMConvert.h"
#include "platform/os/NumberText.h"
#include "tuning-source/model/Scale.h"

#include <cmath>
#include <mutex>

namespace zirade {

using sorvane::numtext::formatInt;

LinkedGeneratorCreator::LinkValues LinkedGeneratorCreator::readLink(Scale& scale) const {
    std::lock_guard<Scale> lock(scale);
    auto conv = scale.getLIMConvert();
    LinkValues v{};
    for (int k = 0; k < 2; ++k) {
        v.a[k] = effectiveCoeffA(intParam(scale, kCoeffA[k]));
        v.b[k] = intParam(scale, kCoeffB[k]);
        v.c[k] = intParam(scale, kPeriodCoeff[k]);
        v.units[k] = conv->ratioToUnits(ratioParam(scale, kRatio[k]).value());
    }
    v.period = conv->ratioToUnits(scale.periodValue());
    return v;
}

void LinkedGeneratorCreator::storeGenerator(Scale& scale, int k, const Ratio& r) {
    const Ratio stored = ratioParam(scale, kRatio[k]);
    // An equal interval keeps its stored spelling: a computed 6/4 leaves a stored 3/2 alone. A NaN
    // value fails the comparison and is not stored either.
    if ((r.num != stored.num || r.den != stored.den) && std::fabs(r.value() - stored.value()) >= kRatioEqualTolerance)
        setParamValue(scale, kRatio[k], r.num, r.den);
}

// When b is the row's own generator, the unknown one carries B, otherwise A. With A 1, B 2, C 1, a
// period of 1200 and the row's own generator at 700, x = (1200 - 700) / 2 = 250.
void LinkedGeneratorCreator::solveOther(Scale& scale, const LinkValues& v, int r, int b) {
    const int o = 1 - b;
    double x = r == b ? (v.c[r] * v.period - v.a[r] * v.units[b]) / v.b[r]
                      : (v.c[r] * v.period - v.b[r] * v.units[b]) / v.a[r];
    // A coefficient B of 0 makes x infinite or NaN; the negated comparison catches NaN as well as
    // 0 and below.
    if (!(x > 0.0) || !std::isfinite(x)) {
        storeGenerator(scale, o, Ratio(1.0, 1.0));
        return;
    }
    storeGenerator(scale, o, scale.getLIMConvert()->ratioFromUnits(x));
}

void LinkedGeneratorCreator::rescale(Scale& scale, const LinkValues& v, int r) {
    const double s = v.a[r] * v.units[r] + v.b[r] * v.units[1 - r];
    const double target = v.c[r] * v.period;
    const double last = lastPeriodUnits_.load();
    // With A, B and C all 1, generators of 700 and 400 and a period of 1200, both are scaled by
    // 1200 / 1100. A zero sum or target yields no factor, so the generators then follow the
    // period's change since lastPeriodUnits_, which is read here but not updated.
    const double f = (s == 0.0 || target == 0.0) ? (last != 0.0 ? v.period / last : 1.0) : target / s;
    if (f == 1.0 || !std::isfinite(f))
        return;
    auto conv = scale.getLIMConvert();
    for (int k = 0; k < 2; ++k) {
        const Ratio g = conv->ratioFromUnits(f * v.units[k]);
        setParamValue(scale, kRatio[k], g.num, g.den);
    }
}

void LinkedGeneratorCreator::lockToPeriod(Scale& scale, const LinkValues& v, int k) {
    // C of 0 would collapse the generator to a unison, so it is left as it is. Otherwise B is
    // ignored: A 2 and C 1 give half a period.
    if (v.c[k] == 0)
        return;
    storeGenerator(scale, k, scale.getLIMConvert()->ratioFromUnits(v.c[k] * v.period / v.a[k]));
}

void LinkedGeneratorCreator::markLinkChanged(Scale& scale) {
    if (!isActive(scale))
        return;
    for (int k = 0; k < 2; ++k) {
        markChanged(kRatio[k]);
        markChanged(kCoeffA[k]);
        markChanged(kCoeffB[k]);
        markChanged(kPeriodCoeff[k]);
    }
}

std::vector<CreatorGenerator> LinkedGeneratorCreator::generators(Scale& scale) {
    std::vector<CreatorGenerator> out(2);
    for (int k = 0; k < 2; ++k) {
        out[k].ratio = ratioParam(scale, kRatio[k]);
        out[k].maxPrime = out[k].ratio.primeLimit();
    }
    return out;
}

std::string LinkedGeneratorCreator::paramValueText(int index, bool alt, int precision) {
    if (index < kCoeffA[0] || index > kPeriodCoeff[1])
        return baseText(index, alt, precision);
    Scale* scale = activeScale_ ? activeScale_() : nullptr;
    if (!scale)
        return {};
    if (!ScaleCreator::isParamEnabled(index, true))
        return "-";
    const int v = intParam(*scale, index);
    if (index == kCoeffA[0] || index == kCoeffA[1])
        return formatInt(effectiveCoeffA(v));
    if (index == kCoeffB[0])
        return formatInt(v) + " (g2)";
    if (index == kCoeffB[1])
        return formatInt(v) + " (g1)";
    return formatInt(v);
}

double LinkedGeneratorCreator::parseValueText(int index, const char* text) {
    const double x = text ? parseNumber(text) : 0.0;
    if (index != kCoeffA[0] && index != kCoeffA[1])
        return x;
    // Entries at or below 0 move up by one: -1 is stored as 0, 2 stays 2, and both 0 and null text
    // become 1.
    const int b = sorvane::numtext::saturatingInt(x);
    return b <= 0 ? b + 1.0 : b;
}

bool LinkedGeneratorCreator::isParamEnabled(int index, bool noRefresh) {
    // The exchange lets a single caller take the refresh; with noRefresh the flag stays set for a
    // later query.
    if (!noRefresh && linkDirty_.exchange(false))
        if (Scale* scale = activeScale_ ? activeScale_() : nullptr)
            applyGeneratorLink(*scale, false, 0);
    return ScaleCreator::isParamEnabled(index, noRefresh);
}

std::vector<CreatorParam> LinkedGeneratorCreator::linkedParams(const std::array<CreatorParam, 4>& chainRows) {
    constexpr const char* kGen = "QuexSoundGenerators";
    std::vector<CreatorParam> rows{
        cellParam(kGen, 0, "GENERATOR 1 RATIO", 0, 1, 1, true, "Set the interval for generator 1."),
        cellParam(kGen, 7, "GENERATOR 2 RATIO", 1, 1, 1, true, "Set the interval for generator 2."),
    };
    rows.insert(rows.end(), chainRows.begin(), chainRows.end());
    // Positions must match kCoeffA, kCoeffB and kPeriodCoeff; these rows start at index 6 because
    // exactly four chain rows precede them.
    rows.insert(rows.end(), {
        cellParam(kGen, 3, "COEFF A 1", 0, 4, 0, true, "Set the number of generators for the link relationship."),
        cellParam(kGen, 10, "COEFF A 2", 1, 4, 0, true, "Set the number of generators for the link relationship."),
        cellParam(kGen, 5, "COEFF B 1", 0, 5, 0, true,
                  "Set the number of alternate generators for the link relationship."),
        cellParam(kGen, 12, "COEFF B 2", 1, 5, 0, true,
                  "Set the number of alternate generators for the link relationship."),
        cellParam(kGen, 4, "PERIOD COEFF 1", 0, 6, 0, true,
                  "Set the number of periods equal to the combination of generators."),
        cellParam(kGen, 11, "PERIOD COEFF 2", 1, 6, 0, true,
                  "Set the number of periods equal to the combination of generators."),
    });
    return rows;
}

} // namespace zirade
