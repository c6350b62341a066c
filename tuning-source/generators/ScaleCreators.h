// The tuning source's scale creators with their shared parameter table. The
// values live in each Scale, one list per table group.
#pragma once

#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreator.h"
#include "tuning-source/model/ScaleCreatorTable.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

enum ScaleCreatorIndex : int {
    kCreatorRank1 = 0,
    kCreatorRank2 = 1,
    kCreatorRank2MOS = 2,
    kCreatorRank3 = 3,
    kCreatorRank3PB = 4,
    kCreatorHarmonicSeries = 5,
    kNumScaleCreators = 6
};

enum CreatorGroupIndex : int {
    kGroupRank1 = 0,
    kGroupRank2MOS = 1,
    kGroupGenerators = 2,
    kGroupRank3PB = 3,
    kGroupHarmonicSeries = 4
};

class ScaleCreators : public ScaleCreatorTable {
public:
    explicit ScaleCreators(ActiveScaleFn activeScale = {}, void* plug = nullptr);
    ~ScaleCreators() override;

    // ScaleCreatorTable
    int creatorCount() const override { return static_cast<int>(creators.size()); }
    int groupCount() const override { return static_cast<int>(groups.size()); }
    std::string groupName(int group) const override;
    int paramCount(int group) const override;
    int paramKind(int group, int index) const override;
    CreatorValue defaultValue(int group, int index) const override;
    void clampValue(int group, int index, CreatorValue& value) const override;
    void buildScale(std::vector<Ratio>& steps, Scale& scale, int creator, bool generate, bool reset) override;

    // Runs a creator: the chosen steps (the mode list applied) and its generators.
    std::vector<Ratio> buildScale(Scale& scale, int creator, std::vector<CreatorGenerator>& generatorsOut, bool relink,
                                  bool reset);

    int findGroup(const std::string& key) const;
    // Indices taken modulo the group and row counts.
    CreatorParamDef tableEntry(int group, int index) const;
    std::string getCreatorName(int creator) const;
    int numParams(int creator) const;
    // Indices taken modulo the creator and parameter counts.
    CreatorParam param(int creator, int index) const;
    int paramGroup(int creator, int index) const;
    int paramIndexInGroup(int creator, int index) const;
    bool takeParamChanged(int creator, int index);
    void setParam(Scale& scale, int creator, int index, double value, double den = 1.0);
    void setParamValue(Scale& scale, int creator, int index, double value, double den = 1.0);
    double parseValueText(int creator, int index, const char* text);
    std::string paramValueText(int creator, int index, bool alt, int precision);
    void buildParamMenu(int creator, int index, CreatorMenuSink* menu);
    bool isParamEnabled(int creator, int index, bool noRefresh);
    ScaleCreator* creator(int index) const;

    std::vector<CreatorParamGroup> groups;
    std::vector<std::unique_ptr<ScaleCreator>> creators;
    ActiveScaleFn activeScale;
    void* plug;
};

} // namespace zirade
