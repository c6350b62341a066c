// What the relayout gives the controls of the selected macro's settings: per
// tag the value, the default and whether every control of the tag or only
// the first takes it; without a selected macro the documented stand-ins.
// Pure; any thread (the caller holds the macro list's lock while it reads).
#pragma once

#include <vector>

namespace zirade {

class Macro;

struct MacroSettingValue {
    int tag;
    float value;
    float defaultValue; // < 0: the default is left as it is
    bool everyControl;
    bool oldValueToo; // the old value takes the value as well
    bool ratioControl; // split-number entry and drag speeds follow the value display
};

// The ratio law of a ratio control, 0.5 for an unset or missing ratio.
double ratioControlLaw(double num, double den);
// The cents law of the snap-error control.
double centsLaw(double ratio);
inline constexpr double kNoMacroSnapError = 1.029302236643492;
inline constexpr double kUnsetSnapError = 1.000288853;
inline constexpr int kNoMacroPrimeLimit = 5;

std::vector<MacroSettingValue> macroSettingValues(const Macro* selected);

} // namespace zirade
