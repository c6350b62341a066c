/*
 * Decides what one press on the circle graph does from a PressInput alone, keeping no state. The
 * tests in pressAction run in a fixed order and the first match wins, so moving one changes the
 * outcome. labelEntryTag serves typed entry separately.
 */
#include "tuning-source/views/CirclePress.h"

#include "tuning-source/model/TagNumbers.h"

#include <cmath>

namespace zirade::circle {

namespace {
constexpr long kLeft = 2, kRight = 8, kContext = 128, kDouble = 1024;
}

PressAction pressAction(const PressInput& in) {
    const bool left = in.buttons & kLeft, doubleClick = in.buttons & kDouble;
    const bool menuClick = (in.buttons & kRight) || (left && (in.buttons & kContext));
    // This comes before the caption words, or a double click on the name would switch to the
    // reference instead.
    if (doubleClick && in.onName) return PressAction::OpenInnerMenu;
    // The caption words switch the inner circle whatever is selected.
    if (!menuClick) {
        if (in.onHarmonics) return PressAction::ShowHarmonics;
        if (in.onUnits) return PressAction::ShowRuler;
        if (in.onName) return PressAction::ShowReference;
    }
    if ((menuClick || (left && in.inBottomStrip)) && !in.dotUnderPointer) return PressAction::OpenInnerMenu;
    if (doubleClick) {
        // With a dotSize of 6, a double click inserts only within 3 of the rim.
        if (in.generatorDriven || std::fabs(in.distance - kRadius) > in.dotSize / 2) return PressAction::Consumed;
        return PressAction::InsertStep;
    }
    if (in.innerMode == 0 && in.distance < innerRing(in.dotSize)) {
        if (left && in.resetHeld) return PressAction::ClearHarmonics;
        if (inHarmonicBand(in.distance, in.dotSize)) return PressAction::ToggleHarmonics;
    }
    return in.generatorDriven ? PressAction::Consumed : PressAction::StepPress;
}

long labelEntryTag(int labelMode, int step, bool asUnits) {
    if (labelMode != 1 || step <= 0) return -1;
    return (asUnits ? tags::kTonicLog : tags::kTonicRatio) + step;
}

} // namespace zirade::circle
