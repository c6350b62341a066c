/*
 * Chooses a wheel axis by testing the fine modifier's bits; other buttons are ignored.
 */
#include "tuning-source/views/WheelAxis.h"

#include "Libraries/Widgets/WidgetSettings.h"

namespace zirade {

VSTGUI::CMouseWheelAxis wheelAxisFor(long buttons) {
    return (buttons & widgets::fineModifier) ? VSTGUI::kMouseWheelAxisX : VSTGUI::kMouseWheelAxisY;
}

} // namespace zirade
