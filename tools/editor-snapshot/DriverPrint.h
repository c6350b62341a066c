// The `print` lines of a driver script: edl, host, scale JSONPATH, tag T,
// menu T, views, window, and the editor's idle work: flags, commands,
// harmonics and calls. UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {
class COptionMenu;
}

namespace zdriver {

struct Session;

// A popup's entries as the menu driver records them ("A|-|*B|C>"), a disabled
// entry marked "(x)"; valueOf, when given, adds what follows an entry's title.
std::string menuEntries(const VSTGUI::COptionMenu& menu, const std::function<std::string(long)>& valueOf = {});

// Adds the lines asked for to the transcript; false with a reason for a
// `print` line that names nothing printable.
bool printLine(Session& s, const std::vector<std::string>& words, std::string& error);
// From now on `print flags` and `print commands` show what the idle ticks did
// since they were last printed.
void watchIdleTicks(Session& s);

} // namespace zdriver
