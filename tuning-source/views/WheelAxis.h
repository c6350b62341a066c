// The wheel axis of an axis-less wheel turn: horizontal while the fine
// modifier is held, else vertical. Pure; any thread.
#pragma once

#include "platform/gui/GuiTypes.h"

namespace zirade {

VSTGUI::CMouseWheelAxis wheelAxisFor(long buttons);

} // namespace zirade
