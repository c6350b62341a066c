/*
 * Compares file extensions, converts layout colours and cuts UTF-8 text to a byte limit.
 */
#include "Libraries/Widgets/WidgetHelpers.h"

#include <cctype>
#include <cstring>

bool hasFileExtension(const char* path, const char* extension) {
    if (!path || !extension) return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot) return false;
    const char* a = dot + 1;
    const char* b = extension;
    while (*a && *b && std::tolower(static_cast<unsigned char>(*a)) == std::tolower(static_cast<unsigned char>(*b))) {
        ++a;
        ++b;
    }
    // Both must end together, so "wav" does not match "wave".
    return *a == 0 && *b == 0;
}

// 0x112233 becomes 0xFF332211.
uint32_t toGuiColour(uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// "é" takes two bytes: cutting "aé" (3 bytes) to 2 lands on its second byte and steps back to 1,
// leaving "a".
size_t cutAtCharacter(const char* text, size_t length, size_t maxBytes) {
    if (length <= maxBytes) return length;
    size_t n = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

size_t copyTextCut(char* destination, size_t capacity, const char* source) {
    if (!destination || capacity == 0) return 0;
    if (!source) {
        *destination = 0;
        return 0;
    }
    // One byte is held back for the terminator.
    size_t n = cutAtCharacter(source, std::strlen(source), capacity - 1);
    std::memcpy(destination, source, n);
    destination[n] = 0;
    return n;
}
