// The drag amounts of interval fields by the preference "Default Tuning
// Adjust": "Fine" (any case) swaps the coarse and fine amounts. Any thread
// (the preference store has its own lock).
#pragma once

#include <optional>
#include <string>

namespace zirade {

struct TuningDragAmounts {
    double coarse, fine;
};

// From a preference value (none: the usual amounts).
TuningDragAmounts tuningDragAmounts(const std::optional<std::string>& preference);
// From the current preference.
TuningDragAmounts currentTuningDragAmounts();

} // namespace zirade
