// Debug log: off unless the environment variable SORVANE_DEBUG_LOG is set to
// a non-empty value other than "0"; then each call appends one line to
// $XDG_STATE_HOME/Sorvane/brontal_log.txt. Numbers are printed in the "C"
// locale. Outside text is passed as an argument ("%s"), never as the format.
#pragma once

#include <string>

void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool debugLogEnabled();
// The file the log writes to.
std::string debugLogPath();
