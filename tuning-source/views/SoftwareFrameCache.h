// A view's last software drawing kept as device pixels, put back while what
// it shows is unchanged (a key the view computes), so an idle frame copies
// instead of drawing. Software contexts only. Used by the drawing pass under
// the frame's view lock.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/GuiTypes.h"

namespace VSTGUI {
class CDrawContext;
}

class SoftwareFrameCache {
public:
    // Keeps the rectangle's pixels when the clip shows all of them, else forgets.
    void store(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, uint64_t key);
    // Puts back the part inside the clip; false (nothing done) for another key,
    // target or size.
    bool restore(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, uint64_t key) const;
    void clear() { valid = false; }

private:
    std::vector<uint8_t> pixels; // grows only: a kept frame allocates nothing
    const uint8_t* target = nullptr;
    int stride = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    uint64_t key = 0;
    bool valid = false;
};
