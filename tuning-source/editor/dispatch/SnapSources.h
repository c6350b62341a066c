// What a dragged graph marker snaps to: the harmonics shown in the graph, the
// interval-measure grid or the reference scale. Pure functions of their
// inputs; the caller holds whatever lock its inputs need.
#pragma once

#include "tuning-source/editor/dispatch/DispatchMath.h"
#include "tuning-source/views/Harmonic.h"

#include <functional>
#include <optional>
#include <vector>

namespace zirade {

class LIMConvert;
class Scale;

// The nearest harmonic (ascending list, steps counted from 1) of a step whose
// row is not selected; editedRow is the dragged step's row. None: no change.
std::optional<Fraction> snapToHarmonics(const std::vector<Harmonic>& harmonics, double v, int editedRow,
                                        const std::function<bool(int row)>& rowSelected, const LIMConvert& units);
// The period raised to v's units rounded to a multiple of grid, over the
// units per period.
Fraction snapToGrid(double v, double grid, const LIMConvert& units);
// The nearest step of the reference scale, as that scale stores it.
Fraction snapToReference(double v, const Scale& reference, const LIMConvert& units);

} // namespace zirade
