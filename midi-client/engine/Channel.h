// One output channel of the voice manager: the note it sounds, its retune,
// its own wheel bend and its glide. Audio thread only.
#pragma once

#include <cstdint>

#include "midi-client/engine/Glide.h"

namespace midiclient {

struct Channel {
    bool sounding = false;
    int8_t inputKey = -1;
    uint8_t outputKey = 255;
    double retune = 0.0;
    double wheelBend = 0.0;
    double noteHz = 0.0;
    Glide glide;

    virtual ~Channel() = default;
    virtual void reset() {
        sounding = false;
        inputKey = -1;
        outputKey = 255;
        retune = 0.0;
        wheelBend = 0.0;
        noteHz = 0.0;
        glide.reset();
    }
};

} // namespace midiclient
