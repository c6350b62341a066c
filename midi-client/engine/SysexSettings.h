// The parameter values the tuning-message builders read, as whole numbers.
// A plain value object: copy it where the builder runs.
#pragma once

#include <cstdint>

namespace midiclient {

// Sysex modes of the "Sysex Mode" parameter.
enum SysexMode : int32_t {
    kSysexModeBulk = 0,
    kSysexModeSingle = 1,
    kSysexModeBulkSingle = 2,
    kSysexModeScaleOct = 3,
    kSysexModeScaleOctExt = 4,
};

struct SysexSettings {
    int32_t deviceId1 = 1;      // 1..128; the message carries deviceId1 - 1
    int32_t bankNum = 0;        // 0 = no bank byte, else bank bankNum - 1
    int32_t progNum = 0;        // 0..127
    bool realTime = false;
    bool twoByteScaleOct = false;
    int32_t singleLimit = 1;    // keys per single-note message, 1..127
    bool fixedChecksum = false; // "7Fh" instead of "Calculate"
    int32_t chanLo = 0;         // 0..16; above 15 means "KEEP CHAN"
    int32_t chanHi = 15;        // 0..15
    int32_t waldorfModel = 0;   // 0 "Wave", 1 "Microwave I"
    int32_t sysexMode = kSysexModeBulk;

    // Every field brought into its parameter's range.
    SysexSettings clamped() const;
};

} // namespace midiclient
