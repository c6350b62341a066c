/*
 * Builds a scale from the products of two generator chains, each running upward and downward.
 * generate first calls applyGeneratorLink, so that the ratios it reads agree with the
 * coefficients, then pairs the chains of one generator with those of the other and lets
 * addLatticeProduct add the folded products. finishIntervals settles order and repeats at the end.
 * The Scale lock is taken again inside calls made while generate holds it, so it must be
 * re-entrant.
 */
#include "tuning-source/generators/Rank3ScaleCreator.h"

#include "tuning-source/generators/CreatorParamBuilders.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

constexpr const char* kGen = "QuexSoundGenerators";

// The cells alternate between generator 1 and 2 to match kUp1, kUp2, kDown1 and kDown2.
std::vector<CreatorParam> rank3Params() {
    return Rank3ScaleCreator::linkedParams({
        cellParam(kGen, 1, "UP 1", 0, 2, 0, false, "Set the positive range of the chain for generator 1."),
        cellParam(kGen, 8, "UP 2", 1, 2, 0, false, "Set the positive range of the chain for generator 2."),
        cellParam(kGen, 2, "DOWN 1", 0, 3, 0, false, "Set the negative range of the chain for generator 1."),
        cellParam(kGen, 9, "DOWN 2", 1, 3, 0, false, "Set the negative range of the chain for generator 2."),
    });
}

// Coordinate of a chain element: its index, negative below 1/1.
int32_t chainCoord(const std::vector<Ratio>& list, size_t i) {
    // Element 2 of the downward chain of 3/2 is 4/9, so its coordinate is -2; element 0 is 1/1 and
    // gives 0.
    return list[i].value() < 1.0 ? -static_cast<int32_t>(i) : static_cast<int32_t>(i);
}

std::vector<Ratio> upChain(int count, const Ratio& g) { return ScaleCreator::generatorChain(count, false, g); }

} // namespace

CreatorTableLayout makeGeneratorTableLayout(const std::vector<std::string>& headings) {
    CreatorTableLayout t;
    t.rows = 2;
    CreatorTableColumn label;
    label.kind = 0;
    label.x = 0;
    label.width = 132;
    label.paramIndex = -1;
    label.textColour = label.backColour = 0xff808080u;
    label.option1 = label.option2 = 1;
    t.columns.push_back(label);
    // Column c points at parameter 2 * c, the first generator's value, and the second generator's
    // value has the next index. The column for c = 1 thus covers parameters 2 and 3, so the
    // parameters must stay in such pairs. With the label column there are seven columns, and
    // headings needs as many entries.
    for (int c = 0; c < 6; ++c) {
        CreatorTableColumn col;
        col.kind = 4;
        col.x = 132.0f * (c + 1);
        col.width = 132;
        col.paramIndex = 2 * c;
        col.textColour = 0xff8bafc6u;
        col.backColour = 0xff4ca0dfu;
        col.option1 = 0;
        col.option2 = 1;
        t.columns.push_back(col);
    }
    // The ratio heading switches the value display.
    t.headerTags = {-1, tags::kGUIScaleCreatorValueDisplay, -1, -1, -1, -1, -1};
    t.headings = headings;
    t.width = 960;
    t.height = 77;
    return t;
}

Rank3ScaleCreator::Rank3ScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups)
    : LinkedGeneratorCreator(std::move(activeScale), groups, "Rank 3", rank3Params()) {
    layout_ = std::make_unique<CreatorTableLayout>(
        makeGeneratorTableLayout({"GENERATOR", "RATIO", "UP", "DOWN", "COEFF A", "COEFF B", "PERIOD COEFF"}));
}

void Rank3ScaleCreator::applyGeneratorLink(Scale& scale, bool relink, int edited) {
    std::lock_guard<Scale> lock(scale);
    const int b = edited == 1 ? 1 : 0;
    const int o = 1 - b;
    const LinkValues v = readLink(scale);
    // The edited row leads if its v.b is nonzero, otherwise the other row does. Only the leading
    // row keeps its coefficients open, so one relation at a time governs both ratios.
    if (v.b[b] != 0 || v.b[o] != 0) {
        const int r = v.b[b] != 0 ? b : o;
        setEnabled(kRatio[0], true);
        setEnabled(kRatio[1], true);
        for (int k = 0; k < 2; ++k) {
            setEnabled(kCoeffA[k], k == r);
            setEnabled(kCoeffB[k], k == r);
            setEnabled(kPeriodCoeff[k], k == r);
        }
        // An edit passes b along so that solveOther knows which row was just set; a relink has no
        // edited row to respect.
        if (relink)
            rescale(scale, v, r);
        else
            solveOther(scale, v, r, b);
    } else {
        for (int k = 0; k < 2; ++k) {
            setEnabled(kRatio[k], v.c[k] == 0);
            setEnabled(kCoeffA[k], v.c[k] != 0);
            setEnabled(kCoeffB[k], true);
            setEnabled(kPeriodCoeff[k], true);
        }
        lockToPeriod(scale, v, b);
        lockToPeriod(scale, v, o);
    }
    markLinkChanged(scale);
    // This is the period readLink saw, so it belongs to the values just linked.
    lastPeriodUnits_.store(v.period);
}

void Rank3ScaleCreator::setParam(Scale& scale, int index, double value, double den) {
    setParamValue(scale, index, value, den);
    // Chain lengths play no part in the relation, so they are stored without a link.
    if (index == kRatio[0] || index == kCoeffA[0] || index == kCoeffB[0] || index == kPeriodCoeff[0])
        applyGeneratorLink(scale, false, 0);
    else if (index == kRatio[1] || index == kCoeffA[1] || index == kCoeffB[1] || index == kPeriodCoeff[1])
        applyGeneratorLink(scale, false, 1);
}

// Adds the point (i, j) and its mirror (j, i). The caller must ensure that i is inside first and j
// inside second; first[j] is then valid too, because the mirror needs j < i. At j == i the mirror
// would be the same point, so it is skipped.
void Rank3ScaleCreator::addLatticeProduct(Scale& scale, std::vector<CreatorInterval>& intervals,
                                          const std::vector<Ratio>& first, const std::vector<Ratio>& second, size_t i,
                                          size_t j, bool swapped) {
    // Coordinates list generator 1 first even when the pair was swapped: for upward chains of
    // generators above 1/1, fi = 3 and si = 1 then give (1, 3).
    auto coords = [&](size_t fi, size_t si) {
        const int32_t a = chainCoord(first, fi), b = chainCoord(second, si);
        return swapped ? std::vector<int32_t>{b, a} : std::vector<int32_t>{a, b};
    };
    if (static_cast<int>(intervals.size()) < kMaxCreatorIntervals) {
        Ratio p(first[i].num * second[j].num, first[i].den * second[j].den);
        if (std::isfinite(p.num) && std::isfinite(p.den) && p.num != 0.0 && p.den != 0.0) {
            {
                std::lock_guard<Scale> lock(scale);
                scale.reduceToPeriod(p);
            }
            intervals.push_back({p, coords(i, j)});
        }
    }
    if (j < i && i < second.size()) {
        Ratio q(first[j].num * second[i].num, first[j].den * second[i].den);
        addPeriodReducedInterval(scale, intervals, q, coords(j, i));
    }
}

std::vector<CreatorInterval> Rank3ScaleCreator::generate(Scale& scale, bool relink) {
    std::lock_guard<Scale> lock(scale);
    applyGeneratorLink(scale, relink, 0);
    std::vector<Ratio> up[2], down[2];
    for (int k = 0; k < 2; ++k) {
        const Ratio g = ratioParam(scale, kRatio[k]);
        up[k] = upChain(intParam(scale, k == 0 ? kUp1 : kUp2), g);
        down[k] = generatorChain(intParam(scale, k == 0 ? kDown1 : kDown2), true, g);
    }
    struct Pair {
        const std::vector<Ratio>* first;
        const std::vector<Ratio>* second;
        bool swapped;
    };
    auto makePair = [](const std::vector<Ratio>& g1, const std::vector<Ratio>& g2) {
        // The longer chain must come first, because i runs over first and j never passes i. With
        // lengths 2 and 4 unswapped, i would stop at 1 and elements 2 and 3 of the longer chain
        // would be lost.
        return g2.size() > g1.size() ? Pair{&g2, &g1, true} : Pair{&g1, &g2, false};
    };
    const Pair pairs[4] = {makePair(up[0], up[1]), makePair(down[0], up[1]), makePair(up[0], down[1]),
                           makePair(down[0], down[1])};
    // Each chain holds at least 1/1, so c ends up at 1 or more and c - 1 below cannot wrap around.
    size_t h = 0, c = 0;
    for (const Pair& p : pairs) {
        h = std::max(h, p.first->size());
        c = std::max(c, p.second->size());
    }
    std::vector<CreatorInterval> out;
    auto full = [&] { return static_cast<int>(out.size()) >= kMaxCreatorIntervals; };
    if (h > 1) {
        // Starting at 1 leaves out 1/1 itself. Small exponents are added first, so the cap cuts
        // off the outermost points. Points on an axis arrive through two pairs, and
        // finishIntervals drops the second copy.
        for (size_t i = 1; i < h && !full(); ++i)
            for (size_t j = 0; j <= std::min(i, c - 1) && !full(); ++j)
                for (const Pair& p : pairs)
                    if (i < p.first->size() && j < p.second->size())
                        addLatticeProduct(scale, out, *p.first, *p.second, i, j, p.swapped);
    }
    finishIntervals(scale, out);
    return out;
}

} // namespace zirade
