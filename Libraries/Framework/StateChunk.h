// State and preset bytes: formatted JSON text with its NUL, either plain or
// compressed with zlib behind the marker "ZIP ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace StateChunk {

constexpr char kMarker[4] = {'Z', 'I', 'P', ' '};
// Largest text a compressed chunk may inflate to.
constexpr std::size_t kInflateCap = 64u << 20;

bool isCompressed(const void* data, std::size_t size);

// The chunk for a JSON text (without its NUL): text + NUL when level <= 0,
// else "ZIP " + a zlib stream of text + NUL at that level (1..9). Falls back
// to the plain form when compression fails.
std::vector<char> make(std::string_view text, int level);

// The text of a chunk, cut at its first NUL. A compressed chunk must hold
// one complete zlib stream that inflates to at most kInflateCap bytes; on
// failure answers false and leaves text untouched.
bool decode(const void* data, std::size_t size, std::string& text);

} // namespace StateChunk

// When the bytes begin with "ZIP ": replaces data by a new malloc'd buffer
// with the inflated bytes, sets owned (the caller frees it) and answers the
// inflated size. Plain bytes: data and owned untouched, answers size. A
// damaged stream: data untouched, owned false, answers -1.
int64_t inflateStateChunk(const void*& data, int64_t size, bool& owned);
