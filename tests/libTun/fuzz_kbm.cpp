// libFuzzer target: .kbm reader, after a .scl of 1..255 notes (first byte).
#include "libTun/CSCL_Import.h"

#include <cstdlib>
#include <string>

// The first byte sets the size of the scale, and the rest is the .kbm text. Empty input tests the
// .kbm reader without a scale.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TUN::CSCL_Import kbm;
    if (size > 0) {
        int notes = data[0] ? data[0] : 1;
        std::string scl = "fuzz\n" + std::to_string(notes) + "\n";
        for (int k = 1; k <= notes; ++k)
            scl += std::to_string(k) + ".5\n";
        TUN::CStringParser sp(TUN::CStringParser::FromBytes{}, scl);
        // This .scl text is well formed for every count, so a failed read is a finding.
        if (!kbm.readScl(sp))
            std::abort();
        ++data;
        --size;
    }
    TUN::CStringParser parser(TUN::CStringParser::FromBytes{}, std::string((const char*)data, size));
    bool ok = kbm.readKbm(parser);
    if (ok != kbm.errorText().empty())
        std::abort();
    // These limits must hold after a failed read too. The negated form also catches NaN.
    if (kbm.mapSize < 0 || kbm.mapSize > 128 || kbm.octaveDegree < 0 || kbm.octaveDegree > 2047 ||
        !(kbm.referenceFrequency >= 0.001 && kbm.referenceFrequency <= 100000))
        std::abort();
    for (int j = 0; j < 128; ++j)
        if (kbm.mapping[j] < -1 || kbm.mapping[j] > 2047)
            std::abort();
    return 0;
}
