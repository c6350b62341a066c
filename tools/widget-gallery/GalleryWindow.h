// The gallery in a real X11 window (--window, under xvfb-run): the fixture's
// frame on the X11 back end, driven through XTest from the script, popups
// through the X11 menu driver, answered by a helper thread on a connection
// of its own. The gallery's thread dispatches the events.
#pragma once

#include <string>

#include "platform/gui/CFrame.h"

namespace gallery {

struct Gallery;

// The frame of the fixture's size in a top-level window at the screen's
// top-left corner; null (with the reason on stderr) without a display.
VSTGUI::CFrame* makeWindowFrame(Gallery& g, float width, float height);
// Runs a script against the window: press, move, release (left or right),
// key, menu PATH|cancel, wait MS, pointer. A popup is photographed into
// shot when one is given. Answers as the headless drive does: 0, 1 with an
// open gesture, 2 for bad input.
int driveWindow(Gallery& g, const std::string& script, const std::string& shot);
// Closes the window and the connection; the frame is gone by then.
void closeWindow();

} // namespace gallery
