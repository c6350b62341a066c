// Runs a driver script against a session, line by line, into its transcript.
// UI thread.
#pragma once

#include <string>

namespace zdriver {

struct Session;

// 0 ran and ended balanced, 1 a gesture left open, 2 a line that cannot be
// read or run ("FILE:N: reason" on stderr).
int runScript(Session& s, const std::string& path);

} // namespace zdriver
