#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

std::string AdjusterRatioEDLEntry::describeText() const {
    std::string text = "AdjusterRatioEDLEntry: scale=" + edltext::number(int64_t(scale)) + "\nsteps: ";
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i)
            text += ", ";
        text += edltext::number(int64_t(steps[i].step)) + ":" + edltext::number(steps[i].num) + "/" +
                edltext::number(steps[i].den);
    }
    return text;
}

std::unique_ptr<AdjusterRatioEDLEntry> makeAdjusterRatioEDLEntry(int32_t scale, uint8_t update) {
    return std::make_unique<AdjusterRatioEDLEntry>(scale, update);
}

std::unique_ptr<FreqMacroResetEDLEntry> makeFreqMacroResetEDLEntry(int32_t scale) {
    return std::make_unique<FreqMacroResetEDLEntry>(scale);
}

} // namespace zirade
