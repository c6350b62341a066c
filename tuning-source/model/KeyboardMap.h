// A Scala keyboard mapping (.kbm) and its reader.
// Threading: plain data and pure readers, any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zirade {

struct KeyboardMap {
    int32_t mapSize = 0;        // keys in the repeating pattern, 1..128
    int32_t mapStart = 0;       // key of the first map entry
    int32_t refKey = 0;         // key sounding at refFreq
    double refFreq = 0.0;       // Hz
    int32_t periodStep = 0;     // scale degree counted as the formal period
    int32_t firstKey = 0;
    int32_t lastKey = 0;
    std::vector<int32_t> entries; // degree per pattern key, -1 unmapped; 128 after reading
};

// Reads a .kbm file for a scale of scaleSize steps (period included).
// Returns false, without a message, for a missing or malformed file and for
// anything but a regular file; a file over the tuning files' size cap is
// refused before it is read, and why (when given) receives the "too large" text.
bool readKbmFile(const std::string& path, KeyboardMap& map, int scaleSize, std::string* why = nullptr);
// The alert for a map that did not read: "Error reading kbm file.", and why
// on a line of its own when there is a reason.
std::string kbmErrorText(const std::string& why);
// The same from .kbm text already in memory.
bool readKbm(std::istream& in, KeyboardMap& map, int scaleSize);

} // namespace zirade
