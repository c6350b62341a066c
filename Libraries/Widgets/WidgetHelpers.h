// Small helpers of the widget library: file extensions, layout colours and
// texts cut to fixed buffers. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// True when the text after the last '.' of path equals extension (no case).
bool hasFileExtension(const char* path, const char* extension);
// 0xRRGGBB to the GUI colour value: red and blue exchanged, top byte 0xFF.
uint32_t toGuiColour(uint32_t rgb);
// Copies at most capacity - 1 bytes of source into destination, never cutting
// a UTF-8 character; always terminates (capacity > 0). Returns the length.
size_t copyTextCut(char* destination, size_t capacity, const char* source);
// Length of the longest prefix of text within maxBytes that ends on a
// character boundary.
size_t cutAtCharacter(const char* text, size_t length, size_t maxBytes);
