// The value rules of the macro page's controls, as pure functions: the rest
// value of a macro parameter, a step ratio moved by a macro factor, the
// exponent bounds of prime-table rows and the drift-scale menu positions.
// Any thread; no state.
#pragma once

#include <string>
#include <vector>

namespace zirade {

struct PrimeExponentRange;

namespace macropage {

// The normalised value a reset gives a macro's parameter: kind and operator
// are the macro's stored ones (a bypassed macro's too); at64 is the
// parameter's normalised value of the plain value 64.
double restValue(int kind, int op, double at64);

// Step ratio num/den moved by a macro factor: (num * factor) / den, or the
// value over 1 when that numerator is not whole.
struct MovedRatio {
    double num, den;
};
MovedRatio movedRatio(double num, double den, double factor);

// A minimum (or maximum) exponent typed or dragged on the clicked row of a
// prime table, and the rows moved along with it. captured: {row, value} at the
// gesture's start (the clicked row and every selected row). A bound of 0 is
// no bound. Answers the stored value of the clicked row.
int editExponent(std::vector<PrimeExponentRange>& rows, int row, int value, bool maximum,
                 const std::vector<std::pair<int, double>>& captured);

// The drift-scale menu's marked position for a drift scale d (-3 active,
// -2 morph, -1 graph reference, n scale n); the menu lacks "Morph scale"
// without a morph macro.
int driftMenuPosition(int d, bool withMorph);
// The drift scale a menu title names ("Active...", "Morph...", "Graph...",
// else "%d : name" numbered from 1); -4 for a title that names none.
int driftScaleFromTitle(const std::string& title);

} // namespace macropage
} // namespace zirade
