// The layout modes of editor_snapshot (a layout file built by a plain editor).
#pragma once

#include "tools/editor-snapshot/WindowMode.h"

bool wantsLayoutMode(int argc, char** argv);
int layoutMain(int argc, char** argv, const WindowOptions& window);
