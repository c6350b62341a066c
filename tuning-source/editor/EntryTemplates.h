// The edit-log entries an edit gesture fills in and copies for its undo image:
// one of each kind, and one ratio entry per step so that a drag on any ratio
// cell keeps its own. UI thread.
#pragma once

#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"

#include <memory>
#include <vector>

namespace zirade {

struct EntryTemplates {
    EntryTemplates();

    static constexpr int kRatioTemplates = 2048;

    RefFreqEDLEntry refFreq{-1, 440.0, 0};
    RefKeyEDLEntry refKey{-1, 69, 0};
    MapEDLEntry map{-1, -1, -1, 0};
    PeriodEDLEntry period{-1, 1.0, 1.0, 0};
    StepsEDLEntry steps{-1, 12, 0};
    std::vector<std::unique_ptr<RatioEDLEntry>> ratios; // entry i carries step i
    KeyboardMenuEDLEntry keyboardMenu{0, -1, -1, -1, -1, -1, -1, -1.0};
    MacroEDLEntry macro{0, 0, 0, 0.0, 0.0, -1, 0, 0};
    MacroParamEDLEntry macroParam{-1, 0, -1, 0.0};
    PrimeTableParamEDLEntry primeTable{-1, -1, -1, 0};
    MacroIntervalParamEDLEntry macroInterval{-1, 0, -1, 1.0, 1.0};
    ScaleCreatorEDLEntry scaleCreator{0, -1, -1, 0.0, 0.0, 0};
};

} // namespace zirade
