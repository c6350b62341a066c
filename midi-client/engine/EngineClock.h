// The engine's clocks: milliseconds for the throttles (GetTickCount, wrapping
// at 32 bits) and seconds for note times and glides, both from the monotonic
// clock so that a wall-clock step cannot stall or end a glide. Injected per
// engine; tests replace them. Any thread.
#pragma once

#include <cstdint>

namespace midiclient {

struct EngineClock {
    using Ticks = uint32_t (*)();
    using Seconds = double (*)();
    Ticks ticks;
    Seconds seconds;
};

double monotonicSeconds();
EngineClock systemEngineClock();

} // namespace midiclient
