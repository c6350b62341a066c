#pragma once
// Writes the pixels of a window wholly on the screen to a PNG file, for test
// hosts and snapshot tools, or compares them with a render. Any thread that
// owns the display connection.

#include <X11/Xlib.h>

#include <string>

namespace VSTGUI {
class CBitmap;
}

namespace sorvane::testing {

// How many of the render's pixels the window at its origin shows in another
// colour (alpha is left out: a window has none); -1 when the window's pixels
// cannot be read.
long windowPixelsDiffering(Display* display, Window window, const VSTGUI::CBitmap& render);

// width x height from the window's origin; false with *error set on failure.
bool grabWindowPng(Display* display, Window window, int width, int height, const std::string& path,
                   std::string* error);

} // namespace sorvane::testing
