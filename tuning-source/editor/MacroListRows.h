// Rows of the selected macro's step list and discrete list: the entries whose
// step lies inside the active scale. Callers hold the macro list's lock.
#pragma once

#include "tuning-source/macros/Macro.h"

#include <algorithm>

namespace zirade {

inline int stepListRows(const Macro& macro, int stepCount) {
    int rows = 0;
    for (const auto& e : macro.stepMods)
        if (e && std::any_of(e->steps.begin(), e->steps.end(), [&](int st) { return st < stepCount; }))
            ++rows;
    return rows;
}

inline int discreteListRows(const Macro& macro, int stepCount) {
    int rows = 0;
    for (const auto& e : macro.discreteStepMods)
        if (e && e->discreteStep < stepCount)
            ++rows;
    return rows;
}

} // namespace zirade
