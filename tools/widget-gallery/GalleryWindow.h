// The gallery in a real X11 window (--window, under xvfb-run): the fixture's
// frame on the X11 back end, driven through XTest from the script, popups
// through the X11 menu driver, answered by a helper thread on a connection
// of its own. The gallery's thread dispatches the events.
#pragma once

#include <string>

#include "platform/gui/CFrame.h"

namespace gallery {

struct Gallery;

// The frame of the fixture's size in a top-level window near the screen's
// top-left corner, at the gallery's pixel scale (the window is the size times
// the scale; script points stay in view units); null (with the reason on
// stderr) without a display.
VSTGUI::CFrame* makeWindowFrame(Gallery& g, float width, float height);
// Runs a headless drive script against the window: input through XTest on
// the real clock (wait sleeps), popups answered with keys (Down, Right into a
// sub-menu, Return; Escape for a cancel; an answer the menu refuses is a
// click on that row, which the popup ignores, then Escape), and `pointer` for
// where the pointer is. The transcript takes the same lines as headless. The
// first popup is photographed into shot when one is given. Answers 0, 1 with
// an open gesture, 2 for bad input, 3 for a command a window cannot run
// (scroll and text hand-overs from a second thread, menu ... after, a refused
// answer on a row of a popup that scrolls).
int driveWindow(Gallery& g, const std::string& script, const std::string& shot);
// Lets the window settle (mapped, exposed, drawn), then writes its pixels as
// the X server holds them to path. False (with the reason on stderr) when
// they cannot be read; the window must lie wholly on the screen.
bool grabWindow(Gallery& g, const std::string& path);
// Closes the window and the connection; the frame is gone by then.
void closeWindow();

} // namespace gallery
