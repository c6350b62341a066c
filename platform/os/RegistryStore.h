// File-backed stand-in for the per-user registry. Each key is one JSON file
// holding an object of text values:
//   $XDG_CONFIG_HOME/Sorvane/registry/<key path, lower case, '/' between parts>.json
// ($HOME/.config when XDG_CONFIG_HOME is not set; with neither there is no
// store and every call is refused). Key paths use '\' or '/' and compare
// without letter case, as do value names. The folders are made private
// (0700). Writes take an flock on "<file>.lock" (never through a symbolic
// link), write a temporary file in the same folder and rename it over the
// old one, so readers never see half a file and two processes never lose
// each other's values. A key file that exists but cannot be parsed, is not a
// regular file (a FIFO, a device, a folder) or is over 16 MiB is Unreadable
// and never overwritten. Calls may come from any thread.
#pragma once

#include <string>

namespace sorvane::registry {

enum class Read { Ok, Missing, Unreadable };

// File that holds the key; "" for a key path that is empty or names "." or
// "..", and when there is no folder for the store.
std::string keyFile(const std::string& keyPath);

// Why the last read, write or delete on this thread was refused (no folder
// for the store, a lock file that is a link, a system error); empty when it
// was not.
const std::string& lastError();

Read readValue(const std::string& keyPath, const std::string& name, std::string& value);
bool writeValue(const std::string& keyPath, const std::string& name, const std::string& value);
bool deleteValue(const std::string& keyPath, const std::string& name);

} // namespace sorvane::registry
