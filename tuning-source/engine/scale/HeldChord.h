// The chord of the held keys as the editor shows it: ratios to the lowest
// key (or successive intervals), and an inverted form when it is simpler.
// A value object; the engine replaces its copy whole.
#pragma once

#include <utility>
#include <vector>

namespace zirade {

using RatioPairs = std::vector<std::pair<double, double>>;

struct HeldChord {
    RatioPairs chord;
    RatioPairs inverted;  // may be empty
};

// Rewrites the numerators as whole numbers over a common denominator, divided
// by their greatest common divisor; the denominators are left as they were.
void toCommonIntegerForm(RatioPairs& list);

} // namespace zirade
