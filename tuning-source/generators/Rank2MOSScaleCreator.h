// Moment-of-symmetry scales: generator chains cut at the sizes where the
// folded chain has two step sizes, with a secondary MOS and its modes.
#pragma once

#include "tuning-source/generators/ScaleCreator.h"

#include <atomic>
#include <mutex>

namespace zirade {

class Rank2MOSScaleCreator : public ScaleCreator {
public:
    enum Param { kGenerator = 0, kGeneratorUnits, kSteps, kUp, kDown, kSecondary, kMode };

    Rank2MOSScaleCreator(ActiveScaleFn activeScale, const std::vector<CreatorParamGroup>& groups);
    std::vector<CreatorInterval> generate(Scale& scale, bool relink) override;
    std::vector<CreatorGenerator> generators(Scale& scale) override;
    void setParam(Scale& scale, int index, double value, double den = 1.0) override;
    std::string paramValueText(int index, bool alt, int precision) override;
    void buildParamMenu(int index, CreatorMenuSink* menu) override;
    bool isParamEnabled(int index, bool noRefresh) override;

    // Fills the list of valid chain sizes and moves STEPS to the nearest one.
    void findMosSizes(Scale& scale);
    void fitChainToSize(Scale& scale);
    void limitSecondaryMos(Scale& scale);
    std::vector<int32_t> mosSizes() const;

    // The sizes for a generator of t periods (0 < t < 1), each at most 2048,
    // cut where g^size would overflow; [2] when t is degenerate.
    static std::vector<int32_t> mosSizesFor(double t, double generatorValue);

private:
    bool periodBelowOne(Scale& scale) const;
    int absSteps(Scale& scale) const;

    mutable std::mutex sizesMutex_;
    std::vector<int32_t> mosSizes_;
    std::atomic<bool> limitsDirty_{true};
};

} // namespace zirade
