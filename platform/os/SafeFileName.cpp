/*
 * Turns an arbitrary name into a single path component, replacing bytes first and cutting to 255
 * bytes second; the numbered variant runs its joined result through the same steps again.
 */
#include "platform/os/SafeFileName.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr size_t kMaxNameBytes = 255;

// Drops a trailing partial UTF-8 character.
void trimPartialCharacter(std::string& s) {
    size_t cut = s.size();
    size_t back = cut;
    while (back > 0 && (uint8_t(s[back - 1]) & 0xC0) == 0x80) --back;
    if (back == 0) return;
    const uint8_t lead = uint8_t(s[back - 1]);
    if (lead < 0xC0) return; // ASCII or stray continuation bytes: keep
    const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A three-byte character whose lead byte sits at offset 254 of a 255-byte string has 1 of its
    // 3 bytes, so the string shrinks to 254. A complete last character stays.
    if (cut - (back - 1) < want) s.resize(back - 1);
}

} // namespace

std::string safeFileName(const std::string& name, const char* fallback) {
    std::string out;
    out.reserve(std::min(name.size(), kMaxNameBytes + 4));
    for (char c : name) {
        const auto u = uint8_t(c);
        out += (c == '/' || u < 0x20 || u == 0x7F) ? '_' : c;
    }
    if (out.size() > kMaxNameBytes) {
        out.resize(kMaxNameBytes);
        trimPartialCharacter(out);
    }
    if (out.empty() || out == "." || out == "..") out = fallback ? fallback : "item";
    return out;
}

std::string numberedFileName(const std::string& name, int n, const char* fallback) {
    const std::string safe = safeFileName(name, fallback);
    const size_t dot = safe.rfind('.');
    // A dot at position 0 does not start an extension, so ".profile" becomes ".profile (2)".
    const bool ext = dot != std::string::npos && dot > 0;
    std::string stem = ext ? safe.substr(0, dot) : safe;
    std::string tail = " (" + std::to_string(n) + ")" + (ext ? safe.substr(dot) : "");
    if (tail.size() > kMaxNameBytes) tail.resize(kMaxNameBytes);
    if (stem.size() + tail.size() > kMaxNameBytes) {
        // Here the stem gives way, not the number: the 8-byte tail " (2).wav" leaves 247 bytes for
        // it. The tail was capped above, so the subtraction cannot wrap.
        stem.resize(kMaxNameBytes - tail.size());
        trimPartialCharacter(stem);
    }
    return safeFileName(stem + tail, fallback);
}
