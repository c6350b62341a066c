/*
 * Clamps a copy, so the caller's settings stay untouched; each number is limited on its own,
 * without comparing chanLo to chanHi, and the booleans pass through.
 */
#include "midi-client/engine/SysexSettings.h"

#include <algorithm>

namespace midiclient {

SysexSettings SysexSettings::clamped() const {
    SysexSettings s = *this;
    s.deviceId1 = std::clamp(deviceId1, 1, 128);
    s.bankNum = std::clamp(bankNum, 0, 128);
    s.progNum = std::clamp(progNum, 0, 127);
    s.singleLimit = std::clamp(singleLimit, 1, 127);
    s.chanLo = std::clamp(chanLo, 0, 16);
    s.chanHi = std::clamp(chanHi, 0, 15);
    s.waldorfModel = std::clamp(waldorfModel, 0, 1);
    s.sysexMode = std::clamp(sysexMode, 0, 4);
    return s;
}

} // namespace midiclient
