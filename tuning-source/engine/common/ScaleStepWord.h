// The step word of a scale selected by MIDI: increment controller and value
// in the high half (bits 24-31, 16-23), decrement controller and value in the
// low half (bits 8-15, 0-7). A half counts only while its value byte has its
// top bit clear; a number byte above 127 never equals a controller number.
// Pure functions; any thread.
#pragma once

#include <cstdint>

namespace zirade::stepword {

inline bool highSet(int32_t w) { return (static_cast<uint32_t>(w) & 0x800000u) == 0; }
inline bool lowSet(int32_t w) { return (static_cast<uint32_t>(w) & 0x80u) == 0; }
inline int highNumber(int32_t w) { return static_cast<int>((static_cast<uint32_t>(w) >> 24) & 0xff); }
inline int highValue(int32_t w) { return static_cast<int>((static_cast<uint32_t>(w) >> 16) & 0xff); }
inline int lowNumber(int32_t w) { return static_cast<int>((static_cast<uint32_t>(w) >> 8) & 0xff); }
inline int lowValue(int32_t w) { return static_cast<int>(static_cast<uint32_t>(w) & 0xff); }

} // namespace zirade::stepword
