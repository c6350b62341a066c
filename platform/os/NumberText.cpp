/*
 * Prints and parses numbers with std::to_chars and std::from_chars, which ignore the locale. The
 * fixed, scientific and general printers share appendWith, which formats into a stack buffer and
 * appends the result. The parsers handle white space, signs and out-of-range values themselves,
 * because from_chars skips no spaces, takes no '+' and leaves the value alone on overflow.
 */
#include "platform/os/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace sorvane::numtext {

namespace {

// Big enough for "%.Nf" of any finite double with N up to 40.
constexpr std::size_t kBufSize = 400;

// Leaves out unchanged and answers 0 when the text does not fit. The largest double has 309 digits
// before the point, so with sign, point and 40 decimals it needs 351 bytes.
std::size_t appendWith(std::string& out, double value, std::chars_format fmt, int precision) {
    char buf[kBufSize];
    auto r = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
    if (r.ec != std::errc()) {
        return 0;
    }
    out.append(buf, r.ptr);
    return static_cast<std::size_t>(r.ptr - buf);
}

int clampPrecision(int p) { return p < 0 ? 0 : (p > 40 ? 40 : p); }

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The word must be given in lower case. A shorter s is fine: its terminating zero differs from the
// word's next letter and ends the loop.
bool startsWithNoCase(const char* s, const char* word) {
    for (; *word; ++s, ++word) {
        char c = *s;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

} // namespace

std::string formatInt(long long value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::size_t appendFixed(std::string& out, double value, int decimals) {
    return appendWith(out, value, std::chars_format::fixed, clampPrecision(decimals));
}

std::size_t appendScientific(std::string& out, double value, int precision) {
    return appendWith(out, value, std::chars_format::scientific, clampPrecision(precision));
}

std::string formatFixed(double value, int decimals) {
    std::string s;
    appendFixed(s, value, decimals);
    return s;
}

std::string formatScientific(double value, int precision) {
    std::string s;
    appendScientific(s, value, precision);
    return s;
}

// A precision of 0 counts as 1, as with printf's %g.
std::string formatGeneral(double value, int precision) {
    std::string s;
    appendWith(s, value, std::chars_format::general, precision <= 0 ? 1 : clampPrecision(precision));
    return s;
}

std::string formatShortest(double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

double parseDouble(const char* text, const char** end) {
    // Set first, so each return that reads nothing leaves *end at the start of text, before any
    // skipped space or sign.
    if (end) *end = text;
    if (!text) return 0.0;
    const char* p = text;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (startsWithNoCase(p, "inf")) {
        // The longer word is tried first; "infin" reads just the three letters of "inf".
        const char* q = p + (startsWithNoCase(p, "infinity") ? 8 : 3);
        if (end) *end = q;
        double inf = std::numeric_limits<double>::infinity();
        return negative ? -inf : inf;
    }
    if (startsWithNoCase(p, "nan")) {
        if (end) *end = p + 3;
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Find the extent of digits [. digits] [e [sign] digits].
    const char* q = p;
    // A digit on either side of the point is enough: "5." and ".5" are numbers, "." is not.
    bool any = false;
    while (*q >= '0' && *q <= '9') { ++q; any = true; }
    if (*q == '.') {
        ++q;
        while (*q >= '0' && *q <= '9') { ++q; any = true; }
    }
    if (!any) return 0.0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        // An exponent counts when a digit follows. In "1e+" the number is "1" and *end points at
        // the 'e'.
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') ++e;
            q = e;
        }
    }
    double value = 0.0;
    auto r = std::from_chars(p, q, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow from the decimal magnitude.
        long long magnitude = 0;
        // The magnitude is roughly the power of ten of the first nonzero digit. "123e400" gives 3
        // + 400 = 403, so infinity; "0.001e-400" gives -2 - 400 = -402, so 0.
        const char* s = p;
        while (*s == '0') ++s;
        if (*s == '.') {
            ++s;
            while (*s == '0') { ++s; --magnitude; }
        } else {
            while (*s >= '0' && *s <= '9') { ++s; ++magnitude; }
        }
        const char* e = p;
        while (e < q && *e != 'e' && *e != 'E') ++e;
        if (e < q) {
            ++e;
            bool eneg = false;
            if (*e == '+' || *e == '-') { eneg = (*e == '-'); ++e; }
            long long ev = 0;
            for (; e < q; ++e) {
                // Further digits are dropped once the exponent is this large, which keeps ev from
                // overflowing and doesn't change the sign of the outcome for ordinary text.
                if (ev < 100000000) ev = ev * 10 + (*e - '0');
            }
            magnitude += eneg ? -ev : ev;
        }
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        r.ptr = q;
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    if (end) *end = r.ptr;
    return negative ? -value : value;
}

double parseDouble(std::string_view text, std::size_t* used) {
    // The pointer form reads up to a terminating zero, which a string_view need not have.
    std::string copy(text);
    const char* end = nullptr;
    double v = parseDouble(copy.c_str(), &end);
    if (used) *used = static_cast<std::size_t>(end - copy.c_str());
    return v;
}

double toDouble(const char* text) { return parseDouble(text, nullptr); }

bool parseInt(const char* text, int32_t& value, const char** end) {
    if (end) *end = text;
    if (!text) return false;
    const char* p = text;
    while (isSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
    }
    if (!(*p >= '0' && *p <= '9')) return false;
    long long v = 0;
    const long long cap = static_cast<long long>(std::numeric_limits<int32_t>::max()) + 1;
    while (*p >= '0' && *p <= '9') {
        // Growth stops at 2147483648, one above the int32 maximum, so that "-2147483648" is still
        // exact. Digits past that are read but not added, and *end lands after the last one.
        if (v < cap) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) v = std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) v = std::numeric_limits<int32_t>::min();
    value = static_cast<int32_t>(v);
    if (end) *end = p;
    return true;
}

int32_t saturatingInt(double value) {
    if (std::isnan(value)) return 0;
    // The bounds are tested first because casting a double outside the int32 range is undefined
    // behaviour.
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

} // namespace sorvane::numtext
