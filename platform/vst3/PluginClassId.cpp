/*
 * Derives a 16-byte class id from a numeric code and a name, by way of its hexadecimal text, so
 * the same inputs give the same id.
 */
#include "platform/vst3/PluginClassId.h"

#include <cstdio>
#include <cstring>

namespace sorvane {

std::string pluginClassIdText(uint32_t code, const char* name) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%06X%08X", 0x565345u, unsigned(code));
    std::string text = buf;
    const size_t len = name ? std::strlen(name) : 0;
    for (size_t i = 0; i < 9; ++i) {
        // Nine bytes of the name are used, padded with zeros: "Ab" gives 4162 and then seven times
        // 00. With the 14 digits above, that makes 32.
        const signed char c = i < len ? static_cast<signed char>(name[i]) : 0;
        std::snprintf(buf, sizeof buf, "%02X", unsigned(int(c)));
        text += buf;
    }
    return text;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void makePluginClassId(uint32_t code, const char* name, char out[16]) {
    std::memset(out, 0, 16);
    const std::string text = pluginClassIdText(code, name);
    if (text.size() != 32) return;
    // Collected apart from out, so that a failure halfway leaves the id all zero, not half
    // written.
    char bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = hexDigit(text[2 * i]), lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        bytes[i] = static_cast<char>(hi * 16 + lo);
    }
    std::memcpy(out, bytes, 16);
}

} // namespace sorvane
