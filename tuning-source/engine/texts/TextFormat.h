// Number and text conventions shared by the tuning source's value texts:
// decimals with trimming, ratio texts, interval sizes, note labels of any key
// and the 255-byte cut. Locale independent; pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace zirade {

class LIMConvert;

namespace textformat {

constexpr std::size_t kMaxTextBytes = 255;

// Removes trailing zeros (and then the point) after the first '.'.
void trimTrailingZeros(std::string& text);
void trimTrailingZeros(char* text);
// precision >= 0: that many decimals, trimmed; negative: autoDecimals, untrimmed.
// A value that is not finite reads "-".
std::string decimals(double value, int precision, int autoDecimals);
// 2 when round(v) x 100 differs from round(v x 100), else 0.
int hundredthsRule(double value);
int tenthsRule(double value);
// "num/den" when both are whole and below 2^64, else the value with ratio decimals (3).
std::string ratioText(double num, double den, int precision);
// The interval size of a ratio value in the converter's units (2 decimals by
// default); withUnit appends " " and the unit name.
std::string intervalText(const LIMConvert& converter, double ratio, int precision, bool withUnit,
                         int autoDecimals = 2);
// True when a and b are whole and fit unsigned 64-bit integers.
bool fitsUnsigned64(double value);
// Copies at most 255 bytes, cut at a UTF-8 character boundary, and terminates.
void writeText(char* text, std::string_view value);

} // namespace textformat
} // namespace zirade
