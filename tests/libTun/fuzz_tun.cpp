// libFuzzer target: .tun reader. A read that succeeds gives a usable table,
// and what the writer makes of it reads back to the same table.
#include "libTun/CSingleScale.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TUN::CStringParser parser(TUN::CStringParser::FromBytes{}, std::string((const char*)data, size));
    TUN::CSingleScale tun;
    int result = tun.read(parser);
    if (result <= 0) {
        if (tun.errorText().empty())
            std::abort();
        return 0;
    }
    for (double f : tun.frequencies)
        if (!std::isfinite(f) || !(f > 0))
            std::abort();
    std::ostringstream out;
    if (!tun.write(out))
        std::abort();
    // Fixed 17 decimals keep the InitEqual frequency only within this span.
    if (!(tun.equalBaseFrequency >= 1e-3 && tun.equalBaseFrequency <= 1e12))
        return 0;
    TUN::CStringParser again(TUN::CStringParser::FromBytes{}, out.str());
    TUN::CSingleScale back;
    if (back.read(again) != 1)
        std::abort();
    for (int k = 0; k < 128; ++k) {
        double a = tun.frequencies[tun.mappedNote(k)], b = back.frequencies[back.mappedNote(k)];
        if (std::fabs(a - b) > a * 1e-9)
            std::abort();
    }
    return 0;
}
