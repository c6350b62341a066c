// What script words name: a tag (an enum name or a number), the control that
// carries a tag, and a point (X Y, or @NAME[:ROW[:COL]] [DX DY] where NAME is
// a tag name or number, or a view's class name, and ROW and COL a row and
// cell of a table, a key of the keyboard or a step of a tuning line). UI
// thread, under the frame's view lock.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/CFrame.h"

namespace VSTGUI {
class CControl;
}

namespace zdriver {

// The frame's own views (the OpenGL drawing view), which scripts never address.
bool isFrameInternal(const VSTGUI::CView* view);
// The view tree as --dump-tree prints it, without the frame's own views.
std::string dumpViews(VSTGUI::CFrame* frame);
// The tag a word names; false when it names none.
bool tagOf(const std::string& word, long& tag);
// The first control in the tree carrying the tag (visible ones first); null when none.
VSTGUI::CControl* controlWithTag(VSTGUI::CFrame* frame, long tag);
// The view's rectangle in frame (view unit) coordinates.
VSTGUI::CRect frameRect(const VSTGUI::CView* view);
// Reads a point from words[at] on into view units; next is the first word after it.
bool readPoint(VSTGUI::CFrame* frame, const std::vector<std::string>& words, size_t at, VSTGUI::CPoint& point,
               size_t& next, std::string& error);
// View units to the frame's event units (the OpenGL frame takes window pixels).
VSTGUI::CPoint toEvent(VSTGUI::CFrame* frame, const VSTGUI::CPoint& view);

} // namespace zdriver
