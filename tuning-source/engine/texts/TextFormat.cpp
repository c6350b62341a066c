/*
 * Turns numbers into display text and copies the result into a caller's buffer. Interval texts go
 * through decimals, and ratio texts fall back on it when a side is not a whole number that fits,
 * so a division by zero ends as "-". writeText comes last and needs room for kMaxTextBytes plus
 * the terminator.
 */
#include "tuning-source/engine/texts/TextFormat.h"

#include <cmath>
#include <cstring>

#include "platform/os/NumberText.h"
#include "tuning-source/model/LIMConvert.h"

namespace zirade::textformat {

using sorvane::numtext::formatFixed;

void trimTrailingZeros(std::string& text) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return;
    // "1.500" becomes "1.5" and "2.00" becomes "2"; removing the point ends the loop, so the zeros
    // of "100.0" before it survive.
    while (text.size() > point) {
        const char c = text.back();
        if (c != '0' && c != '.') break;
        text.pop_back();
        if (c == '.') break;
    }
}

void trimTrailingZeros(char* text) {
    std::string s(text);
    trimTrailingZeros(s);
    std::memcpy(text, s.c_str(), s.size() + 1);
}

std::string decimals(double value, int precision, int autoDecimals) {
    if (!std::isfinite(value)) return "-";  // no value to show, never "inf" or "nan"
    if (precision < 0) return formatFixed(value, autoDecimals);
    std::string out = formatFixed(value, precision > 64 ? 64 : precision);
    trimTrailingZeros(out);
    return out;
}

// For 432.5 this compares 43300 with 43250 and gives 2; for 440 both sides are 44000.
int hundredthsRule(double value) { return std::round(value) * 100.0 != std::round(value * 100.0) ? 2 : 0; }

int tenthsRule(double value) { return std::round(value) * 10.0 != std::round(value * 10.0) ? 1 : 0; }

bool fitsUnsigned64(double value) {
    // 2^64 itself does not fit; converting it would be undefined.
    return value >= 0.0 && value < 18446744073709551616.0 && std::floor(value) == value;
}

std::string ratioText(double num, double den, int precision) {
    if (fitsUnsigned64(num) && fitsUnsigned64(den) && den != 0.0)
        return std::to_string(static_cast<unsigned long long>(num)) + "/" +
               std::to_string(static_cast<unsigned long long>(den));
    return decimals(num / den, precision, 3);
}

std::string intervalText(const LIMConvert& converter, double ratio, int precision, bool withUnit, int autoDecimals) {
    std::string out = decimals(converter.ratioToUnits(ratio), precision, autoDecimals);
    if (withUnit) out += " " + converter.unitName;
    return out;
}

void writeText(char* text, std::string_view value) {
    std::size_t n = value.size();
    if (n > kMaxTextBytes) {
        // From here value[n] is the first byte left out, and it exists because n is below the
        // size.
        n = kMaxTextBytes;
        // Step back over continuation bytes to the start of the cut character.
        while (n > 0 && (static_cast<unsigned char>(value[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(text, value.data(), n);
    text[n] = 0;
}

} // namespace zirade::textformat
