// Shared part of the two-generator creators: generator ratios, the link
// coefficients and the arithmetic in the scale's interval units.
#pragma once

#include "tuning-source/generators/ScaleCreator.h"

#include <array>
#include <atomic>

namespace zirade {

class LinkedGeneratorCreator : public ScaleCreator {
public:
    // Parameter indices both two-generator creators share.
    static constexpr int kRatio[2] = {0, 1};
    static constexpr int kCoeffA[2] = {6, 7};
    static constexpr int kCoeffB[2] = {8, 9};
    static constexpr int kPeriodCoeff[2] = {10, 11};

    using ScaleCreator::ScaleCreator;

    // Rows 0-11: the generator ratios, the creator's four chain rows (columns
    // 2 and 3, generators 1 and 2) and the link coefficients.
    static std::vector<CreatorParam> linkedParams(const std::array<CreatorParam, 4>& chainRows);

    std::vector<CreatorGenerator> generators(Scale& scale) override;
    std::string paramValueText(int index, bool alt, int precision) override;
    double parseValueText(int index, const char* text) override;
    bool isParamEnabled(int index, bool noRefresh) override;

    // Keeps the link relationship true after generator `edited` (0 or 1)
    // or its row changed; with relink both generators follow the period.
    virtual void applyGeneratorLink(Scale& scale, bool relink, int edited) = 0;

protected:
    struct LinkValues {
        int a[2], b[2], c[2];
        double units[2];
        double period;
    };
    LinkValues readLink(Scale& scale) const;
    // Generator o solved from row r with generator b as it stands; a
    // solution of 0 units or less is a unison.
    void solveOther(Scale& scale, const LinkValues& v, int r, int b);
    void rescale(Scale& scale, const LinkValues& v, int r);
    void lockToPeriod(Scale& scale, const LinkValues& v, int k);
    // Stores a computed generator only when it really differs.
    void storeGenerator(Scale& scale, int k, const Ratio& r);
    void markLinkChanged(Scale& scale);

    std::atomic<bool> linkDirty_{true};
    std::atomic<double> lastPeriodUnits_{1200.0};
};

} // namespace zirade
