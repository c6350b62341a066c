// Builds the Waldorf tuning-table messages: the 264-byte full dump and the
// 11-byte single-key message. Pure functions, any thread, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midi-client/engine/TuningMessageInput.h"

namespace midiclient {

constexpr size_t kWaldorfDumpBytes = 264;
constexpr size_t kWaldorfKeyBytes = 11;

// Fine value of a key for "Microwave I" (0..64 below the semitone, 64..127 above)
// and for "Wave" (cents + 64).
uint8_t waldorfFineMicrowave(double f);
uint8_t waldorfFineWave(double f);

// Answers 264, or 0 when out holds fewer bytes.
size_t buildWaldorfDump(const TuningMessageInput& in, uint8_t* out, size_t capacity, bool tet12 = false);
// part 0: the key's semitone, 1: its "Microwave I" fine value. Answers 11, or 0.
size_t buildWaldorfKeyMessage(const TuningMessageInput& in, uint8_t* out, size_t capacity, int key, int part);

} // namespace midiclient
