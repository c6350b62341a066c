// editor_snapshot --editor client: the MIDI client's Plug and its editor,
// headless or in an X window (--window), with a tuning master in this process and the in-memory MIDI
// system, driven by a script (see Usage.cpp). UI thread.
#pragma once

#include "tools/editor-snapshot/WindowMode.h"

// Whether the arguments ask for the client driver.
bool wantsClientDriver(int argc, char** argv);
// Exit 0 done, 1 a transcript that differs, a failed expectation or an I/O
// error, 2 a usage error or a bad script line.
int clientDriverMain(int argc, char** argv, const WindowOptions& window);
