// Locale-independent number printing and parsing. Every printer and parser of
// the system goes through these so a host's comma-decimal locale never leaks
// into state, presets or tuning files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::numtext {

// printf "%d" / "%lld".
std::string formatInt(long long value);
// printf "%.<decimals>f".
std::string formatFixed(double value, int decimals);
// printf "%.<precision>e" (at least two exponent digits).
std::string formatScientific(double value, int precision = 6);
// printf "%.<precision>g".
std::string formatGeneral(double value, int precision = 6);
// Shortest text that reads back to the same double.
std::string formatShortest(double value);

// Append forms; return the number of bytes written to out.
std::size_t appendFixed(std::string& out, double value, int decimals);
std::size_t appendScientific(std::string& out, double value, int precision = 6);

// Reads a double like strtod in the "C" locale: skips leading white space,
// takes an optional sign, decimal digits with an optional '.' and exponent,
// or "inf"/"infinity"/"nan". Sets *end to the first unread byte (the start
// of text when nothing was read) and answers 0 then. Overflow gives
// +-infinity, underflow 0.
double parseDouble(const char* text, const char** end = nullptr);
double parseDouble(std::string_view text, std::size_t* used = nullptr);

// atof in the "C" locale: 0 when the text holds no number.
double toDouble(const char* text);

// Reads an integer like "%d": leading white space, optional sign, decimal
// digits. Answers false (value untouched) when no digit follows. Values
// beyond the int32 range saturate.
bool parseInt(const char* text, int32_t& value, const char** end = nullptr);

// Double to int32 truncating toward zero, saturating at the int32 bounds; NaN
// gives 0.
int32_t saturatingInt(double value);

} // namespace sorvane::numtext
