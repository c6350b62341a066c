/*
 * Turns bytes into arguments for the two ratio searches and looks only for crashes, since results
 * are ignored.
 */
#include "tuning-source/model/SnapToRatio.h"

#include <cstring>

using namespace zirade;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 * sizeof(double) + 4)
        return 0;
    double value, error;
    // Any bit pattern is allowed, so NaN and infinities reach the searches.
    std::memcpy(&value, data, sizeof value);
    std::memcpy(&error, data + sizeof value, sizeof error);
    const uint8_t* p = data + 2 * sizeof(double);
    // Gives -20 to 1279, so negative limits are tried too.
    const int limit = (p[0] | (p[1] << 8)) % 1300 - 20;
    const double tenney = p[2] % 2 ? p[2] / 8.0 : 0;
    const int compound = p[3] % 4;
    std::vector<PrimeExponentRange> rows;
    for (size_t i = 2 * sizeof(double) + 4; i + 2 < size && rows.size() < 40; i += 3) {
        if (rows.empty())
            rows.assign(kPrimeRowCount, PrimeExponentRange{});
        PrimeExponentRange& r = rows[data[i] % 40];
        // Exponents run from -4 to 4, and the minimum may exceed the maximum.
        r.minExponent = static_cast<int8_t>(data[i + 1]) % 5;
        r.maxExponent = static_cast<int8_t>(data[i + 2]) % 5;
        // This bit is also the sign above, so enabled rows have minimums of -4 to 0.
        r.enabled = data[i + 1] & 0x80;
    }
    LIMConvert cents;
    double n = 1, d = 1;
    snapToRatio(value, limit, error, tenney, compound, cents, n, d, rows, Ratio(2, 1), false, 1);
    findRatioApproximations(value, limit, error, tenney, compound, cents, rows, Ratio(3, 2));
    return 0;
}
