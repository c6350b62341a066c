/*
 * Holds the modifier keys and text sizes shared by the widgets, with their starting values.
 */
#include "Libraries/Widgets/WidgetSettings.h"

#include "platform/gui/GuiTypes.h"

namespace widgets {

long resetModifier = VSTGUI::kControl;
long fineModifier = VSTGUI::kShift;
long altModifier = VSTGUI::kAlt;

// Both layouts hand out the same three keys, so no two gestures ever share one.
void setProToolsModifiers(bool on) {
    resetModifier = on ? VSTGUI::kAlt : VSTGUI::kControl;
    fineModifier = on ? VSTGUI::kControl : VSTGUI::kShift;
    altModifier = on ? VSTGUI::kShift : VSTGUI::kAlt;
}

float smallFontSize = 10;
float standardFontSize = 11;
float largeFontSize = 12;
unsigned char bitmapFillByte = 0;

} // namespace widgets
