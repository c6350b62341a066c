/*
 * Feeds raw bytes to the .kbm reader with a scale size of 1 to 200 taken from the first byte, and
 * traps if an accepted map breaks its bounds.
 */
#include "tests/tuning-source/model/fuzz/FuzzFile.h"
#include "tuning-source/model/KeyboardMap.h"

using namespace zirade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzScratchPath("map.kbm");
    const int scaleSize = size ? 1 + data[0] % 200 : 12;
    fuzzWriteFile(path, data, size);
    KeyboardMap map;
    if (readKbmFile(path, map, scaleSize)) {
        if (map.entries.size() != 128 || map.mapSize < 1 || map.mapSize > 128 || map.refKey < 0 || map.refKey > 127)
            __builtin_trap();
    }
    return 0;
}
