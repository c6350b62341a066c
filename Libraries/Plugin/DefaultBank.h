// The default bank a new instance applies to itself: the file "Default" (else
// "Factory") in the install folder, which is the registry value "Path" or,
// without it, the bundle's Contents/Resources/ folder.
#pragma once

#include <string>
#include <vector>

class GlobalPreferences;
class PlugBaseJSON;

// The folder searched, ending in '/'.
std::string defaultBankFolder(const GlobalPreferences& preferences);

// Finds the bank and applies it through setChunk (bank form). path receives
// the path of "Default" in every case. True when a bank was applied. A bank
// that is there but cannot be read or applied (not a regular file, over
// 64 MiB, empty, damaged) changes nothing and is reported on stderr, in the
// debug log and as an alert. Called while an instance is set up.
bool loadDefaultBank(const GlobalPreferences& preferences, PlugBaseJSON& plug, std::string& path);

// The same search; the file's bytes are handed back instead. Answers their size.
std::size_t readDefaultBank(const GlobalPreferences& preferences, std::string& path, std::vector<char>& bytes);
