// Text functions shared by the tuning-file readers and writers. Numbers are
// read and written without the C locale (a host's comma locale never leaks in).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TUN {

void trim(std::string& s);
void toLower(std::string& s);
std::string lowerCopy(std::string_view s);
void removeWhiteSpace(std::string& s);

// "key = value": false without "=" or when the first byte is not a letter or
// "_". The key is trimmed and lower-cased, the value trimmed (quotes kept).
bool splitKeyValue(const std::string& line, std::string& key, std::string& value);
// Splits at ",", trims the pieces and keeps the non-empty ones.
void splitList(const std::string& text, std::vector<std::string>& list);

std::string escape(std::string_view s);
std::string unescape(std::string_view s);
std::string quote(std::string_view s);
std::string bracket(std::string_view name);

std::string intToText(long long v);
// 20 significant digits, trailing fraction zeros removed, point kept.
std::string realToText(double v);
// Fixed notation with the given number of decimals; never "nan" or "inf".
std::string fixedText(double v, int decimals);
// Shortest text that reads back to the same double.
std::string shortText(double v);

// Leading-number readers in the manner of strtol/strtod: leading white space
// and a sign are allowed, reading stops at the first byte that does not fit.
// They return the number of bytes used (0 when no digits were found, value
// then 0). Integers saturate; reals never accept "inf" or "nan".
size_t readLeadingInt(std::string_view s, long long& value);
size_t readLeadingReal(std::string_view s, double& value, bool allowExponent = true);

// The whole text must be the number (no white space around it).
bool parseWholeInt(std::string_view s, long long& value);
bool parseWholeReal(std::string_view s, double& value);

inline bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace TUN
