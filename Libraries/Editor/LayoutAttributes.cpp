/*
 * Looks up names in a flat, null-terminated list of name and value pointers and converts the value
 * texts to numbers or flags. find returns a pointer into the caller's list, so it lives as long as
 * that list; the converters accept its null result directly.
 */
#include "Libraries/Editor/LayoutAttributes.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace layoutattr {

namespace {

bool empty(const char* s) { return !s || !*s; }

// The value of the pair after position i counts as not empty behind the end.
bool nextValueEmpty(XmlAttributes list, int i) { return list[i + 2] && empty(list[i + 3]); }

} // namespace

const char* find(XmlAttributes list, const char* name) {
    if (!list || !name) {
        return nullptr;
    }
    for (int i = 0; list[i];) {
        // For {"w", "", "50", "", null} both values are empty, so find("w") returns "50" and the
        // step is 4, which keeps "50" from being taken as a name.
        const bool unquoted = empty(list[i + 1]) && nextValueEmpty(list, i);
        if (strcasecmp(list[i], name) == 0) {
            return unquoted ? list[i + 2] : (list[i + 1] ? list[i + 1] : "");
        }
        i += unquoted ? 4 : 2;
    }
    return nullptr;
}

int32_t toInt(const char* text) {
    if (!text) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    // No digits were read. Trailing text is accepted: "12px" gives 12.
    if (end == text) {
        return 0;
    }
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(v);
}

uint32_t toHex(const char* text) {
    if (!text) {
        return 0;
    }
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 16);
    if (end == text) {
        return 0;
    }
    // "0xFF" gives 255; "1FFFFFFFF" exceeds 32 bits and gives the maximum.
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

bool toBool(const char* text) {
    if (!text) {
        return false;
    }
    if (strcasecmp(text, "true") == 0) {
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        return false;
    }
    return toInt(text) == 0;
}

} // namespace layoutattr
