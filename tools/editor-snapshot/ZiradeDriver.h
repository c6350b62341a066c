// editor_snapshot --editor zirade: the tuning source's Plug and its editor,
// headless, driven by a script (see Usage.cpp). UI thread.
#pragma once

#include "tools/editor-snapshot/WindowMode.h"

// Whether the arguments ask for the zirade driver.
bool wantsZiradeDriver(int argc, char** argv);
// Exit 0 done, 1 a transcript that differs, an unbalanced script or an I/O
// error, 2 a usage error or a bad script line.
int ziradeDriverMain(int argc, char** argv, const WindowOptions& window);
