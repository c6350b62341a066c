// libFuzzer target: .scl reader. A read that succeeds holds only usable pitches.
#include "libTun/CSCL_Import.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TUN::CStringParser parser(TUN::CStringParser::FromBytes{}, std::string((const char*)data, size));
    TUN::CSCL_Import scl;
    // A failed read must leave an error text; its pitches are not checked.
    if (!scl.readScl(parser)) {
        if (scl.errorText().empty())
            std::abort();
        return 0;
    }
    if (scl.noteCount < 1 || scl.noteCount > 2047)
        std::abort();
    // Index 0 counts as well, so there are noteCount + 1 pitches. The quotient needs its own
    // check, as two finite numbers can still overflow when divided.
    for (int k = 0; k <= scl.noteCount; ++k) {
        double r = scl.numerators[k] / scl.denominators[k];
        if (!std::isfinite(scl.numerators[k]) || !(scl.numerators[k] > 0) || !(scl.denominators[k] > 0) ||
            !std::isfinite(r))
            std::abort();
    }
    return 0;
}
