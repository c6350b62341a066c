// Face of frames that show their views zoomed (the OpenGL frame): their own
// rectangle is in window pixels, the views' coordinates are not. Widgets that
// keep the pointer inside the frame compare against frameRectInViewUnits.
// UI thread, under the view lock.
#pragma once

#include "platform/gui/GuiTypes.h"

namespace VSTGUI {
class CFrame;
}

class iZoomedFrame {
public:
    virtual ~iZoomedFrame() = default;
    // Window pixels per view unit.
    virtual float getViewZoom() const = 0;
};

// The frame's rectangle in view units: divided by the zoom of a zoomed frame,
// as it is for any other frame.
VSTGUI::CRect frameRectInViewUnits(const VSTGUI::CFrame& frame);
