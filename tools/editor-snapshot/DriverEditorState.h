// Script lines that set the tuning source editor's own state for a test:
// `view KEY=VALUE...` (view settings), `select STEP...` (the tuning table's
// selection by step, 0 the tonic; -1 none), `learn N` (the macro a MIDI learn is for) and
// `lock table` / `unlock table` (another thread holds the table's critical
// section in between). UI thread.
#pragma once

#include <string>
#include <vector>

namespace zdriver {

struct Session;

// True when the line is one of these (done, or false with a reason in error);
// handled false with error empty: not one of these lines.
bool editorStateLine(Session& s, const std::vector<std::string>& words, bool& handled, std::string& error);

} // namespace zdriver
