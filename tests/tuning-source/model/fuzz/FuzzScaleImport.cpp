// Bytes before the first 0xFF are the scale file, the rest the .kbm beside it.
#include "tests/tuning-source/model/fuzz/FuzzFile.h"
#include "tuning-source/model/ScaleDefinition.h"

#include <cmath>
#include <sstream>

using namespace zirade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the format; that byte is then dropped.
    const bool tun = data[0] & 1;
    ++data, --size;
    size_t split = 0;
    while (split < size && data[split] != 0xFF)
        ++split;
    const std::string scale = fuzzScratchPath(tun ? "s.tun" : "s.scl");
    const std::string kbm = fuzzScratchPath("s.kbm");
    // Inputs share these paths, so a map left by an earlier run would join this one and make a
    // crash impossible to reproduce.
    std::remove(fuzzScratchPath("s.tun").c_str());
    std::remove(fuzzScratchPath("s.scl").c_str());
    std::remove(kbm.c_str());
    fuzzWriteFile(scale, data, split);
    // Without a 0xFF there is no map; the separator itself goes to neither file.
    if (split < size)
        fuzzWriteFile(kbm, data + split + 1, size - split - 1);
    ScaleDefinition def;
    if (def.importFile(scale)) {
        if (def.octsize < 1 || def.octsize > 2048 || def.mapsize < 1 || def.mapsize > 128)
            __builtin_trap();
        // Unmapped slots are negative and pass. The writers below then run on whatever was
        // accepted.
        for (int m = 0; m < def.mapsize; ++m)
            if (def.mapping[m] >= def.octsize)
                __builtin_trap();
        std::ostringstream out;
        def.writeScl(out);
        def.writeKbm(out);
        def.writeTun(out);
    }
    return 0;
}
