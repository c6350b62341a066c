// UTF-8 decoding for text drawing. Stops at NUL; a malformed or stray byte
// (Latin-1 text, lead bytes F8-FF, missing continuation) becomes U+FFFD and
// never makes the decoder read past the terminator. Pure function.
#pragma once

#include <cstdint>
#include <vector>

namespace sorvane::text {

// Decodes one code point at s (not at NUL); advances s. Returns 0 at NUL.
uint32_t nextCodePoint(const char*& s);
std::vector<uint32_t> decodeUtf8(const char* text);

} // namespace sorvane::text
