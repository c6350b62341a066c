/*
 * Turns the tuning adjust preference into a pair of drag amounts, 0.05 and 0.0005, reading the
 * stored value afresh whenever the current pair is asked for.
 */
#include "tuning-source/views/TuningDragAmounts.h"

#include <strings.h>

#include "Libraries/Framework/QuexGlobalPreferences.h"

namespace zirade {

TuningDragAmounts tuningDragAmounts(const std::optional<std::string>& preference) {
    if (preference && strcasecmp(preference->c_str(), "Fine") == 0) return {0.0005, 0.05};
    return {0.05, 0.0005};
}

TuningDragAmounts currentTuningDragAmounts() {
    return tuningDragAmounts(QuexGlobalPreferences::instance().getString("Default Tuning Adjust"));
}

} // namespace zirade
