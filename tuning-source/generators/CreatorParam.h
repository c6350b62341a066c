// Rows of the scale-creator parameter table and the parameters as each
// creator presents them.
#pragma once

#include "tuning-source/model/CreatorValue.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zirade {

enum CreatorControl : int32_t { kCreatorControlValue = 0, kCreatorControlItems = 1, kCreatorControlMenu = 3 };

// One row of the shared table.
struct CreatorParamDef {
    int32_t kind = kCreatorParamInt;
    int32_t control = kCreatorControlValue;
    CreatorValue min, max, def;
    std::string name;
    std::string unit;     // appended to a value, or the item list ("\\n" separated)
    std::string altUnit;  // empty in every row
    int32_t precision = 0;
    int32_t altPrecision = 0;
    double step = 1.0;
    double fineStep = 0.1;
    double extraSetting = 0.1;
    int32_t valueLaw = 4;
};

struct CreatorParamGroup {
    std::string key;
    std::vector<CreatorParamDef> rows;
};

enum CreatorParamDisplay : int32_t { kCreatorDisplayPanel = 0, kCreatorDisplayGenerator = 1, kCreatorDisplayCell = 2 };

// One parameter of a creator: which table row holds its value and how the
// editor shows it.
struct CreatorParam {
    std::string groupKey;
    int32_t indexInGroup = 0;
    float x = 0, y = 0, width = 0, height = 0, labelWidth = 0;
    int32_t display = kCreatorDisplayPanel;
    int32_t ratioEntry = 0;  // 0 ratio, 1 units by preference, 2 units
    bool canDisable = false;
    int32_t tableRow = -1;
    int32_t tableColumn = -1;
    std::string name;
    std::string help;
    int32_t group = -1;
};

// One generated interval with its coordinate per generator.
struct CreatorInterval {
    Ratio ratio;
    std::vector<int32_t> coords;
};

// One generator of a generated scale.
struct CreatorGenerator {
    Ratio ratio;
    int32_t maxSpan = 0;
    int32_t maxPrime = 1;
    std::vector<int32_t> stepSpans;
};

struct CreatorTableColumn {
    int32_t kind = 0;  // 0 row label, 4 parameter cell
    float x = 0, width = 0;
    int32_t paramIndex = -1;
    uint32_t textColour = 0, backColour = 0;
    int32_t option1 = 0, option2 = 0;
};

struct CreatorTableLayout {
    int32_t rows = 0;
    std::vector<CreatorTableColumn> columns;
    std::vector<int32_t> headerTags;
    std::vector<std::string> headings;
    float x = 0, y = 0, width = 0, height = 0;
    int32_t option = 0;
};

// Receives the items of a creator's parameter menu.
class CreatorMenuSink {
public:
    virtual ~CreatorMenuSink() = default;
    virtual void clear() = 0;
    virtual void addItem(const std::string& text) = 0;
};

// GUI tag of parameter p of creator c.
constexpr int kCreatorParamTagBase = 100000;
constexpr int creatorParamTag(int creator, int param) { return kCreatorParamTagBase + 1000 * creator + param; }

// Most intervals a creator produces.
constexpr int kMaxCreatorIntervals = 2047;

} // namespace zirade
