/*
 * Decodes UTF-8 strictly, one code point at a time. Bad input yields U+FFFD, and decoding resumes
 * at the first byte not yet consumed.
 */
#include "Libraries/TrueType/Utf8.h"

namespace sorvane::text {

uint32_t nextCodePoint(const char*& s) {
    auto b = static_cast<unsigned char>(*s);
    if (b == 0) return 0;
    ++s;
    if (b < 0x80) return b;
    int n;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) { n = 1; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 2; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 3; cp = b & 0x07; }
    else return 0xFFFD; // continuation byte, overlong lead C0/C1, or F5-FF
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(*s);
        if ((c & 0xC0) != 0x80) return 0xFFFD; // includes the terminator: not consumed
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = cp << 6 | (c & 0x3F);
        ++s;
    }
    // Refuses overlong forms, surrogates and values past U+10FFFF: E0 80 AF would decode to 0x2F.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

std::vector<uint32_t> decodeUtf8(const char* text) {
    std::vector<uint32_t> out;
    if (!text) return out;
    while (uint32_t cp = nextCodePoint(text)) out.push_back(cp);
    return out;
}

} // namespace sorvane::text
