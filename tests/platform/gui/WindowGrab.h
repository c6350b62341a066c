#pragma once
// Writes the pixels of a window wholly on the screen to a PNG file, for test
// hosts and snapshot tools. Any thread that owns the display connection.

#include <X11/Xlib.h>

#include <string>

namespace sorvane::testing {

// width x height from the window's origin; false with *error set on failure.
bool grabWindowPng(Display* display, Window window, int width, int height, const std::string& path,
                   std::string* error);

} // namespace sorvane::testing
