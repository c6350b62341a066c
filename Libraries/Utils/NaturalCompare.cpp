#include "Libraries/Utils/NaturalCompare.h"

#include <locale.h>

#include <cstring>
#include <string>

// Each text is read as a sequence of tokens; each token has a class and a key
// inside its class, and texts compare token by token. Classes, smallest
// first: white space and symbols outside the punctuation order, punctuation
// by its position in the order, digit runs, letters and every non-ASCII
// well-formed character (by the collation of "en_US.UTF-8", or by code point when that
// locale is missing), malformed bytes.

namespace {

constexpr char kPunctuation[] = "_-,;!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

enum TokenClass { kOther = 0, kPunct = 1, kDigits = 2, kLetter = 3, kInvalid = 4 };

struct Token {
    TokenClass cls;
    const char* begin;
    std::size_t length;
    bool fraction; // digit run right after a '.'
    int punct;     // position in the punctuation order
};

locale_t collateLocale() {
    static locale_t loc = newlocale(LC_COLLATE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Length of a well-formed UTF-8 character at p; 0 when malformed.
std::size_t utf8Length(const char* p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0xC2 || c > 0xF4) return 0;
    std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(p[k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// Reads the token at p; prev is the byte before p (0 at the start).
Token readToken(const char*& p, char prev) {
    Token t{kOther, p, 1, false, -1};
    if (isSpace(*p)) {
        while (isSpace(*p)) ++p;
        return t;
    }
    if (isDigit(*p)) {
        t.cls = kDigits;
        t.fraction = prev == '.';
        while (isDigit(*p)) ++p;
        t.length = static_cast<std::size_t>(p - t.begin);
        return t;
    }
    if (static_cast<unsigned char>(*p) >= 0x80) {
        t.length = utf8Length(p);
        t.cls = t.length ? kLetter : kInvalid;
        if (!t.length) t.length = 1;
        p += t.length;
        return t;
    }
    if (isAsciiLetter(*p)) {
        t.cls = kLetter;
        ++p;
        return t;
    }
    if (const char* at = std::strchr(kPunctuation, *p)) {
        t.cls = kPunct;
        t.punct = static_cast<int>(at - kPunctuation);
    }
    ++p;
    return t;
}

int sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

int compareDigits(const Token& a, const Token& b) {
    if (a.fraction != b.fraction) return a.fraction ? 1 : -1;
    const char* pa = a.begin;
    const char* pb = b.begin;
    std::size_t la = a.length, lb = b.length;
    if (a.fraction) {
        // Decimal fractions: trailing zeros do not count.
        while (la > 0 && pa[la - 1] == '0') --la;
        while (lb > 0 && pb[lb - 1] == '0') --lb;
        std::size_t n = la < lb ? la : lb;
        if (int c = std::memcmp(pa, pb, n)) return c;
        return sign(static_cast<long long>(la) - static_cast<long long>(lb));
    }
    while (la > 0 && *pa == '0') { ++pa; --la; }
    while (lb > 0 && *pb == '0') { ++pb; --lb; }
    if (la != lb) return la < lb ? -1 : 1;
    return sign(std::memcmp(pa, pb, la));
}

char32_t codePoint(const Token& t) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.begin);
    if (t.length == 1) return s[0];
    char32_t cp = s[0] & (0xFF >> (t.length + 1));
    for (std::size_t k = 1; k < t.length; ++k) cp = (cp << 6) | (s[k] & 0x3F);
    return cp;
}

int compareLetters(const Token& a, const Token& b) {
    const bool asciiA = a.length == 1 && isAsciiLetter(*a.begin);
    const bool asciiB = b.length == 1 && isAsciiLetter(*b.begin);
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (asciiA && asciiB) return sign(lower(*a.begin) - lower(*b.begin));
    locale_t loc = collateLocale();
    if (!loc) {
        char32_t ca = asciiA ? static_cast<char32_t>(lower(*a.begin)) : codePoint(a);
        char32_t cb = asciiB ? static_cast<char32_t>(lower(*b.begin)) : codePoint(b);
        return ca < cb ? -1 : (ca > cb ? 1 : 0);
    }
    std::string sa = asciiA ? std::string(1, lower(*a.begin)) : std::string(a.begin, a.length);
    std::string sb = asciiB ? std::string(1, lower(*b.begin)) : std::string(b.begin, b.length);
    int c = strcoll_l(sa.c_str(), sb.c_str(), loc);
    if (c == 0 && sa != sb) c = sa < sb ? -1 : 1; // distinct characters stay distinct
    return sign(c);
}

int compareTokens(const Token& a, const Token& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    switch (a.cls) {
    case kOther: return 0;
    case kPunct: return sign(a.punct - b.punct);
    case kDigits: return compareDigits(a, b);
    case kLetter: return compareLetters(a, b);
    case kInvalid: return sign(static_cast<unsigned char>(*a.begin) - static_cast<unsigned char>(*b.begin));
    }
    return 0;
}

} // namespace

int naturalCompare(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    char prevA = 0, prevB = 0;
    while (*a && *b) {
        Token ta = readToken(a, prevA);
        Token tb = readToken(b, prevB);
        if (int c = compareTokens(ta, tb)) return c;
        prevA = a[-1];
        prevB = b[-1];
    }
    if (*a) return 1;
    if (*b) return -1;
    return 0;
}

bool naturalLess(const char* a, const char* b) { return naturalCompare(a, b) < 0; }
