// File-backed stand-in for the per-user registry. Each key is one JSON file
// holding an object of text values:
//   $XDG_CONFIG_HOME/Sorvane/registry/<key path, lower case, '/' between parts>.json
// Key paths use '\' or '/' and compare without letter case, as do value
// names. Writes take an flock on "<file>.lock", write a temporary file in the
// same folder and rename it over the old one, so readers never see half a
// file and two processes never lose each other's values. A key file that
// exists but cannot be parsed is never overwritten.
#pragma once

#include <string>

namespace sorvane::registry {

enum class Read { Ok, Missing, Unreadable };

// File that holds the key; "" for a key path that is empty or names "." or "..".
std::string keyFile(const std::string& keyPath);

Read readValue(const std::string& keyPath, const std::string& name, std::string& value);
bool writeValue(const std::string& keyPath, const std::string& name, const std::string& value);
bool deleteValue(const std::string& keyPath, const std::string& name);

} // namespace sorvane::registry
