// Builds the MIDI Tuning Standard messages the client sends: bulk dump (kind 0),
// single-note change (1), scale/octave dump (3) and scale/octave with channel
// mask (4). Pure functions of their input, any thread, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "midi-client/engine/TuningMessageInput.h"

namespace midiclient {

enum TuningSysexKind : int32_t {
    kTuningBulk = 0,
    kTuningSingleNote = 1,
    kTuningScaleOct = 3,
    kTuningScaleOctMask = 4,
};

// Room for the longest message: 127 single-note entries with a bank byte.
constexpr size_t kTuningSysexMaxBytes = 9 + 4 * 127;

// The 16 name bytes of bulk and scale/octave dumps: each character outside
// printable ASCII (a whole UTF-8 sequence, or one stray byte) becomes '?',
// then the text is cut to 16 bytes and padded with zero bytes.
void sysexName(const char* utf8, uint8_t out[16]);

// Writes one message into out (capacity bytes) and answers its length; 0 when
// a single-note message would carry no key, for an unknown kind, or when the
// message does not fit. startKey (optional) is where a single-note message
// begins and, afterwards, the first key not yet sent; keyMask (optional, 128
// bytes) leaves out keys whose byte is 0. tet12 describes plain 12-TET.
size_t buildTuningSysex(const TuningMessageInput& in, int32_t kind, uint8_t* out, size_t capacity,
                        int32_t* startKey = nullptr, const uint8_t* keyMask = nullptr, bool tet12 = false);

// The message kind a sysex mode sends as a whole dump ("Bulk+Single" gives bulk).
int32_t dumpKindForMode(int32_t sysexMode);

} // namespace midiclient
