/*
 * Turns typed text into a numerator and denominator. A leading H or S takes a whole number and
 * returns early; other text is read as one number, a/b or a:b, clamped, and then raised to a power
 * if a caret follows. Only the H/S and power results are folded into the scale's period, so a
 * plain 3/1 stays 3/1.
 */
#include "tuning-source/editor/RatioText.h"

#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/model/Ratio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zirade {

namespace {

constexpr double kPowerLimit = 1048576.0; // 2^20

void foldIntoPeriod(Ratio& r, const ScaleRef& scale) {
    if (scale)
        scale.lock()->reduceToPeriod(r);
}

// NaN counts as too small: a typed ratio never leaves here unclamped.
double clampRatioValue(double v) {
    if (!(v >= kRatioMin))
        return kRatioMin;
    return v > kRatioMax ? kRatioMax : v;
}

// Copies the part because the text does not end at the separator; characters past the 31st are
// ignored.
double parsePart(const char* begin, std::size_t length) {
    return parseNumber(std::string(begin, std::min<std::size_t>(length, 31)).c_str());
}

} // namespace

bool parseRatioText(const char* text, double& num, double& den, const ScaleRef& scale) {
    if (!text)
        return false;
    const char first = text[0];
    if (first == 'H' || first == 'h' || first == 'S' || first == 's') {
        // H5 gives 5/1, while S5 and H-5 both give 1/5. A number too long for strtol saturates and
        // fails the limit; on failure num and den stay untouched.
        const long n = std::strtol(text + 1, nullptr, 10);
        if (n == 0 || std::labs(n) > static_cast<long>(kPowerLimit))
            return false;
        Ratio r = ((first == 'H' || first == 'h') && n > 0) ? Ratio(static_cast<double>(n), 1.0)
                                                             : Ratio(1.0, static_cast<double>(std::labs(n)));
        foldIntoPeriod(r, scale);
        num = r.num;
        den = r.den;
        return true;
    }

    const char* separator = std::strchr(text, '/');
    const bool colon = !separator && (separator = std::strchr(text, ':')) != nullptr;
    if (!separator) {
        num = clampRatioValue(parseNumber(text));
        den = 1.0;
    } else {
        double a = parsePart(text, static_cast<std::size_t>(separator - text));
        double b = parsePart(separator + 1, std::strlen(separator + 1));
        // Runs before the swap, so 3:0 becomes 1/3, while 3:4 becomes 4/3.
        if (b == 0.0)
            b = 1.0;
        if (colon)
            std::swap(a, b);
        const double q = a / b;
        if (!(q >= kRatioMin)) {
            num = kRatioMin;
            den = 1.0;
        } else if (q > kRatioMax) {
            num = kRatioMax;
            den = 1.0;
        } else {
            num = a;
            den = b;
        }
    }

    const char* caret = std::strchr(text, '^');
    if (!caret || caret[1] == '\0')
        return true;
    long power = std::strtol(caret + 1, nullptr, 10);
    // A zero or unreadable power keeps the ratio already stored, not 1/1.
    if (power == 0)
        return true;
    double n = num, d = den;
    if (power < 0) {
        std::swap(n, d);
        power = -power;
    }
    const double p = static_cast<double>(power);
    double rn = std::pow(n, p);
    double rd = std::pow(d, p);
    // A part too large (or small) for a double: the quotient's power in the
    // log domain, clamped like any typed ratio, so inf/inf never becomes NaN.
    if (!std::isfinite(rn) || !std::isfinite(rd) || rn == 0.0 || rd == 0.0) {
        // For 1001/1000^200 both powers overflow, but e is about 0.288, giving about 1.221/1.
        const double e = std::fmin(20.0, std::fmax(-20.0, p * (std::log2(n) - std::log2(d))));
        rn = e >= 0.0 ? std::exp2(e) : 1.0;
        rd = e >= 0.0 ? 1.0 : std::exp2(-e);
    }
    Ratio r;
    r.set(rn, rd);
    foldIntoPeriod(r, scale);
    num = r.num;
    den = r.den;
    return true;
}

} // namespace zirade
