/*
 * Builds a scale from the lattice points of two generators that fall inside a block spanned by two
 * vectors. An edit goes through setParam, which stores the value and, where the generator relation
 * is touched, lets applyGeneratorLink adjust both rows and their controls. generate runs the same
 * link first, hands coefficients, multipliers and position to a PeriodicityBlockCell, and turns
 * the exponent pairs it accepts into folded ratios. The link takes the Scale lock while generate
 * already holds it, so that lock must be re-entrant.
 */
#include "tuning-source/generators/Rank3PBScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "tuning-source/generators/PeriodicityBlockCell.h"
#include "platform/os/NumberText.h"
#include "tuning-source/generators/Rank3ScaleCreator.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

constexpr const char* kGen = "QuexSoundGenerators";
constexpr const char* kPB = "QuexSoundRank3PB";

// The place in this list is the parameter index, so the order must follow enum Param: the four
// cells sit at 2 to 5 and the controls added below at 12 to 15. That holds only while linkedParams
// returns exactly twelve rows.
std::vector<CreatorParam> pbParams() {
    std::vector<CreatorParam> rows = Rank3PBScaleCreator::linkedParams({
        cellParam(kPB, 0, "POS 1", 0, 2, 0, false, "Transpose the periodicity block by generator 1."),
        cellParam(kPB, 1, "POS 2", 1, 2, 0, false, "Transpose the periodicity block by generator 2."),
        cellParam(kPB, 2, "MULT 1", 0, 3, 0, false, "Transpose the periodicity block by generator 1."),
        cellParam(kPB, 3, "MULT 2", 1, 3, 0, false, "Transpose the periodicity block by generator 2."),
    });
    rows.insert(rows.end(), {
        panelParam(kPB, 4, "SHAPE", 0, 79, 228, 20, 112, "Set the shape pf the periodicity block."),
        panelParam(kPB, 5, "TEMPER", 0, 101, 256, 20, 112, "Enable tempering for either or both generators."),
        panelParam(kPB, 6, "SKEW", 228, 79, 96, 20, 60,
                   "Skew the shape of the periodicity block if shape set to hexagon."),
        panelParam(kPB, 7, "HEX POSITION", 320, 79, 288, 20, 129,
                   "Further position adjustment for a hexagonal periodicity block."),
    });
    return rows;
}

} // namespace

Rank3PBScaleCreator::Rank3PBScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups)
    : LinkedGeneratorCreator(std::move(activeScale), groups, "Rank 3 PB", pbParams()) {
    layout_ = std::make_unique<CreatorTableLayout>(makeGeneratorTableLayout(
        {"GENERATOR", "RATIO", "POSITION", "MULTIPLY", "COEFF A", "COEFF B", "PERIOD COEFF"}));
}

// Skew and hex position are open only for a nonzero shape. Both are flagged as changed because
// their text switches between a value and a dash.
void Rank3PBScaleCreator::updateShapeControls(int shape) {
    setEnabled(kHexPosition, shape != 0);
    setEnabled(kSkew, shape != 0);
    markChanged(kHexPosition);
    markChanged(kSkew);
}

void Rank3PBScaleCreator::applyGeneratorLink(Scale& scale, bool relink, int edited) {
    std::lock_guard<Scale> lock(scale);
    const int b = edited == 1 ? 1 : 0;
    const int o = 1 - b;
    const int t = intParam(scale, kTemper);
    const LinkValues v = readLink(scale);
    auto tempered = [t](int k) { return t == k + 1; };
    // Temper 1 picks row 0 and temper 2 picks row 1. If v.b is nonzero in that row, both
    // generators are adjusted through it; otherwise a tempered row is locked to the period by
    // itself.
    if (t >= 1 && t <= 2 && v.b[t - 1] != 0) {
        const int r = t - 1;
        setEnabled(kRatio[0], true);
        setEnabled(kRatio[1], true);
        for (int k = 0; k < 2; ++k) {
            setEnabled(kCoeffA[k], true);
            setEnabled(kCoeffB[k], true);
            setEnabled(kPeriodCoeff[k], k == r);
        }
        if (relink)
            rescale(scale, v, r);
        else
            solveOther(scale, v, r, b);
    } else {
        // A tempered row with a nonzero v.c has its ratio closed to input, since lockToPeriod
        // handles that row below. With temper 1 and v.c[0] = 5, the first ratio closes and the
        // second stays open.
        setEnabled(kRatio[b], !(tempered(b) && v.c[b] != 0));
        setEnabled(kRatio[o], !(tempered(o) && v.c[o] != 0));
        setEnabled(kPeriodCoeff[0], t == 1);
        setEnabled(kPeriodCoeff[1], t == 2);
        for (int k = 0; k < 2; ++k) {
            setEnabled(kCoeffA[k], true);
            setEnabled(kCoeffB[k], true);
            if (tempered(k))
                lockToPeriod(scale, v, k);
        }
    }
    markLinkChanged(scale);
    lastPeriodUnits_.store(v.period);
    updateShapeControls(intParam(scale, kShape));
}

void Rank3PBScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    setParamValue(scale, index, value, den);
    // Only values that enter the generator relation start a link, and the last argument names the
    // edited row. A new temper value counts as an edit of the row it selects: 2 gives row 1, other
    // values give row 0.
    if (index == kRatio[0] || index == kCoeffA[0] || index == kCoeffB[0] || index == kPeriodCoeff[0])
        applyGeneratorLink(scale, false, 0);
    else if (index == kRatio[1] || index == kCoeffA[1] || index == kCoeffB[1] || index == kPeriodCoeff[1])
        applyGeneratorLink(scale, false, 1);
    else if (index == kShape)
        updateShapeControls(intParam(scale, kShape));
    else if (index == kTemper)
        applyGeneratorLink(scale, false, intParam(scale, kTemper) == 2 ? 1 : 0);
}

std::string Rank3PBScaleCreator::paramValueText(int index, bool alt, int precision) {
    if (index == kSkew || index == kHexPosition) {
        Scale* scale = activeScale_ ? activeScale_() : nullptr;
        if (!scale)
            return {};
        if (!ScaleCreator::isParamEnabled(index, true))
            return "-";
        if (index == kHexPosition)
            return baseText(index, alt, precision);
        // Skew is stored as a fraction, so 0.25 reads as 25 %; the cast drops any decimals.
        return sorvane::numtext::formatInt(static_cast<int>(floatParam(*scale, kSkew) * 100.0)) + " %";
    }
    return LinkedGeneratorCreator::paramValueText(index, alt, precision);
}

std::vector<CreatorInterval> Rank3PBScaleCreator::generate(Scale& scale, bool relink) {
    std::lock_guard<Scale> lock(scale);
    // The link has to run before the reads below, because it may change the ratios and
    // coefficients they fetch.
    applyGeneratorLink(scale, relink, 0);
    const long long a1 = effectiveCoeffA(intParam(scale, kCoeffA[0]));
    const long long a2 = effectiveCoeffA(intParam(scale, kCoeffA[1]));
    const long long b1 = intParam(scale, kCoeffB[0]), b2 = intParam(scale, kCoeffB[1]);
    const long long m1 = intParam(scale, kMult1), m2 = intParam(scale, kMult2);
    // Row 1 gives the first unison vector, row 2 the second.
    PeriodicityBlockCell::Params block;
    // A comes first in the first vector but second in the second one. Effective A 4, B -1 and
    // multiplier 2 give (8, -2) for row one and (-2, 8) for row two. The long long factors keep
    // the products from overflowing int.
    block.first[0] = m1 * a1;
    block.first[1] = m1 * b1;
    block.second[0] = m2 * b2;
    block.second[1] = m2 * a2;
    block.shape = intParam(scale, kShape);
    block.pos1 = floatParam(scale, kPos1);
    block.pos2 = floatParam(scale, kPos2);
    block.skew = floatParam(scale, kSkew);
    block.hexPosition = floatParam(scale, kHexPosition);
    const PeriodicityBlockCell cell(block);
    std::vector<CreatorInterval> out;
    if (cell.size() == 0)
        return out;
    const int r1 = cell.window1(kMaxCreatorIntervals), r2 = cell.window2(kMaxCreatorIntervals);

    const Ratio g1 = ratioParam(scale, kRatio[0]), g2 = ratioParam(scale, kRatio[1]);
    const std::vector<Ratio> up1 = generatorChain(r1, false, g1), down1 = generatorChain(r1, true, g1);
    const std::vector<Ratio> up2 = generatorChain(r2, false, g2), down2 = generatorChain(r2, true, g2);
    // Picks a generator power from the prepared chains, where element 0 is 1/1: exponent 3 reads
    // up[3] and exponent -2 reads down[2].
    auto power = [](const std::vector<Ratio>& up, const std::vector<Ratio>& down, int e, Ratio& r) {
        const auto& list = e >= 0 ? up : down;
        const size_t i = static_cast<size_t>(std::abs(e));
        if (i >= list.size())
            return false;
        r = list[i];
        return true;
    };

    for (int j = -r1; j <= r1 && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++j) {
        for (int k = -r2; k <= r2 && static_cast<int>(out.size()) < kMaxCreatorIntervals; ++k) {
            if (!cell.contains(j, k))
                continue;
            Ratio x, y;
            // A power beyond its chain has no ratio.
            if (!power(up1, down1, j, x) || !power(up2, down2, k, y))
                continue;
            Ratio r(x.num * y.num, x.den * y.den);
            // Two finite powers can still multiply to infinity or underflow to 0, and such a point
            // is left out.
            if (!std::isfinite(r.num) || !std::isfinite(r.den) || r.num == 0.0 || r.den == 0.0)
                continue;
            reduceRatio(r.num, r.den);
            scale.reduceToPeriod(r);
            out.push_back({r, {j, k}});
        }
    }
    // If the block contains the pair (0, 0), it yields 1/1, which is removed here.
    finishIntervals(scale, out);
    return out;
}

} // namespace zirade
