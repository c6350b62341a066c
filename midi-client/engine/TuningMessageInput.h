// What every tuning-message builder reads: the wanted key frequencies, the
// inverse 12-TET table, the scale name and the parameter values. Non-owning
// views; the caller keeps them alive and unchanged for the call.
#pragma once

#include "midi-client/engine/SysexSettings.h"

namespace midiclient {

struct TuningMessageInput {
    const double* targetHz = nullptr;   // 128 entries, Hz
    const double* inv12TetHz = nullptr; // 128 entries, 1 / Hz
    const char* scaleName = nullptr;    // UTF-8, null counts as empty
    SysexSettings settings;
};

} // namespace midiclient
