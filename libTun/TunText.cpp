/*
 * Trims, splits and escapes text and converts numbers to and from text for tuning files. The
 * functions keep no state between calls. The leading-number readers are the base of number input:
 * they report how many bytes they used, and the whole-text parsers compare that count with the
 * text's length. Output goes through to_chars into a local buffer, and a value that is not finite
 * is written as zero.
 */
#include "libTun/TunText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace TUN {

void trim(std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isSpaceByte(s[b]))
        ++b;
    while (e > b && isSpaceByte(s[e - 1]))
        --e;
    if (b == 0 && e == s.size())
        return;
    s = s.substr(b, e - b);
}

// Changes ASCII letters only, so the bytes of UTF-8 characters pass through unchanged.
void toLower(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
}

std::string lowerCopy(std::string_view s)
{
    std::string r(s);
    toLower(r);
    return r;
}

void removeWhiteSpace(std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (!isSpaceByte(c))
            r.push_back(c);
    s.swap(r);
}

bool splitKeyValue(const std::string& line, std::string& key, std::string& value)
{
    if (line.empty())
        return false;
    char c = line[0];
    // The line is tested untrimmed, so a leading blank fails as a "[" does. On false, key and
    // value are left untouched.
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'))
        return false;
    // Only the first "=" splits, so a value may hold more of them. The line is read again after
    // key is written, so key must not be the same string as line.
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = line.substr(0, eq);
    trim(key);
    toLower(key);
    value = line.substr(eq + 1);
    trim(value);
    return true;
}

void splitList(const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        trim(piece);
        if (!piece.empty())
            list.push_back(piece);
        if (comma == std::string::npos)
            break;
        // After a comma at the very end, start equals the text's size, which find and substr
        // accept; the empty last piece is then dropped.
        start = comma + 1;
    }
}

namespace {
// Byte -> escape letter, for the bytes with a one-letter escape.
char escapeLetter(unsigned char b)
{
    switch (b) {
    case 0: return '0';
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    case '"': return '"';
    case '\'': return '\'';
    case '?': return '?';
    case '\\': return '\\';
    default: return 0;
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

std::string escape(std::string_view s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    r.reserve(s.size());
    for (char ch : s) {
        // Where char is signed, bytes from 128 up would be negative and pass the test for control
        // bytes below 32.
        unsigned char b = (unsigned char)ch;
        if (char l = escapeLetter(b); l || b == 0) {
            r.push_back('\\');
            r.push_back(l);
        } else if (b < 32 || b == 255) {
            // Three digits are written each time because unescape() takes up to three. Byte 27
            // followed by "A" becomes "\x01BA", and the "A" is not taken for part of the number.
            r += "\\x";
            r.push_back(hex[(b >> 8) & 15]);
            r.push_back(hex[(b >> 4) & 15]);
            r.push_back(hex[b & 15]);
        } else {
            r.push_back(ch);
        }
    }
    return r;
}

std::string unescape(std::string_view s)
{
    std::string r;
    r.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i++];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i >= s.size()) {
            r.push_back(c);
            continue;
        }
        char e = s[i++];
        switch (e) {
        case '0': r.push_back('\0'); break;
        case 'a': r.push_back('\a'); break;
        case 'b': r.push_back('\b'); break;
        case 't': r.push_back('\t'); break;
        case 'n': r.push_back('\n'); break;
        case 'v': r.push_back('\v'); break;
        case 'f': r.push_back('\f'); break;
        case 'r': r.push_back('\r'); break;
        case 'x': {
            // Up to three characters, read as hexadecimal until a non-digit.
            size_t n = std::min<size_t>(3, s.size() - i);
            int v = 0;
            for (size_t k = 0; k < n; ++k) {
                int h = hexValue(s[i + k]);
                if (h < 0)
                    break;
                v = v * 16 + h;
            }
            // Three digits can exceed a byte, and only the low eight bits count: "\x1FF" is 511
            // and gives 255.
            r.push_back((char)(v & 0xFF));
            i += n;
            break;
        }
        // The character stands for itself, which also covers the escaped quotes, question mark and
        // backslash.
        default: r.push_back(e); break;
        }
    }
    return r;
}

std::string quote(std::string_view s) { return "\"" + escape(s) + "\""; }

std::string bracket(std::string_view name) { return "[" + std::string(name) + "]"; }

std::string intToText(long long v) { return std::to_string(v); }

std::string fixedText(double v, int decimals)
{
    if (!std::isfinite(v))
        v = 0;
    // The largest double has 309 digits before the point, so up to 200 decimals fit with any
    // value; a text that does not fit gives "0".
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

std::string shortText(double v)
{
    if (!std::isfinite(v))
        v = 0;
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

std::string realToText(double v)
{
    if (!std::isfinite(v))
        v = 0;
    char buf[512];
    std::string r;
    double a = std::fabs(v);
    if (v == 0 || (a >= 0.1 && a < 1e20)) {
        int d = 0;
        if (a >= 1) {
            // Digits before the point after rounding to 20 significant digits.
            auto s = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 19);
            std::string t(buf, s.ptr);
            // The exponent plus one is the digit count before the point: 12.5 prints as
            // "1.25...e+01", so d is 2 and 18 decimals follow. Below 1, d stays 0 and all 20
            // digits are decimals.
            d = std::atoi(t.c_str() + t.find('e') + 1) + 1;
        }
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 20 - d);
        r.assign(buf, res.ptr);
        // With d at 20 no decimals are printed. The added point stops the loop below from eating
        // zeros of the whole number: 1e19 keeps them all, and 2 ends as "2.".
        if (r.find('.') == std::string::npos)
            r.push_back('.');
        while (r.back() == '0')
            r.pop_back();
    } else {
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 19);
        r.assign(buf, res.ptr);
        size_t e = r.find('e');
        // The exponent is split off so that only zeros of the mantissa are removed: 1e20 gives
        // "1.e+20".
        std::string mant = r.substr(0, e), exp = r.substr(e);
        while (mant.back() == '0')
            mant.pop_back();
        r = mant + exp;
    }
    return r;
}

namespace {
// Rough decimal exponent of a number text (digits, point, exponent), used to
// tell overflow from underflow.
long decimalMagnitude(std::string_view num)
{
    size_t ePos = num.find_first_of("eE");
    std::string_view mant = num.substr(0, ePos);
    long exp = 0;
    if (ePos != std::string_view::npos) {
        long long e = 0;
        readLeadingInt(num.substr(ePos + 1), e);
        // The clamp keeps a saturated exponent within long and the sum below from overflowing.
        exp = (long)std::clamp<long long>(e, -100000, 100000);
    }
    size_t point = mant.find('.');
    if (point == std::string_view::npos)
        point = mant.size();
    size_t nz = mant.find_first_of("123456789");
    if (nz == std::string_view::npos)
        return -100000;
    // Power of ten of the first nonzero digit: "123.4" gives 2, "0.005" gives -3.
    long pos = nz < point ? (long)(point - nz - 1) : -(long)(nz - point);
    return pos + exp;
}
} // namespace

size_t readLeadingInt(std::string_view s, long long& value)
{
    value = 0;
    size_t i = 0;
    while (i < s.size() && isSpaceByte(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    size_t digits = i;
    long long v = 0;
    bool sat = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        int dgt = s[i++] - '0';
        // The test comes before the multiplication, so v never overflows. Once saturated, the
        // remaining digits are still consumed and counted.
        if (!sat && v > (LLONG_MAX - dgt) / 10)
            sat = true;
        if (!sat)
            v = v * 10 + dgt;
    }
    if (i == digits)
        return 0;
    if (sat)
        v = LLONG_MAX;
    // A saturated negative becomes -LLONG_MAX, so the negation cannot overflow.
    value = neg ? -v : v;
    return i;
}

size_t readLeadingReal(std::string_view s, double& value, bool allowExponent)
{
    value = 0;
    size_t i = 0;
    while (i < s.size() && isSpaceByte(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    // Only digits or a point may start the number: no "inf" or "nan".
    if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
        return 0;
    double v = 0;
    // Without exponents "2e3" reads as 2 and uses one byte; with them it is 2000 and uses three.
    auto fmt = allowExponent ? std::chars_format::general : std::chars_format::fixed;
    const char* first = s.data() + i;
    auto res = std::from_chars(first, s.data() + s.size(), v, fmt);
    if (res.ptr == first)
        return 0;
    // from_chars leaves v unset here but has moved past the number. "1e999" becomes infinity and
    // "1e-999" zero; the byte count is not 0 either way, so callers must test for a finite value.
    if (res.ec == std::errc::result_out_of_range)
        v = decimalMagnitude(std::string_view(first, res.ptr - first)) >= 0 ? HUGE_VAL : 0.0;
    value = neg ? -v : v;
    return (size_t)(res.ptr - s.data());
}

bool parseWholeInt(std::string_view s, long long& value)
{
    if (s.empty() || isSpaceByte(s[0]))
        return false;
    size_t n = readLeadingInt(s, value);
    if (n == 0 || n != s.size())
        return false;
    // These two values mark saturation, so the exact limits are refused as well.
    return value != LLONG_MAX && value != -LLONG_MAX;
}

bool parseWholeReal(std::string_view s, double& value)
{
    if (s.empty() || isSpaceByte(s[0]))
        return false;
    size_t n = readLeadingReal(s, value);
    return n != 0 && n == s.size() && std::isfinite(value);
}

} // namespace TUN
