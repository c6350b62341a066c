/*
 * Supplies the two default clock functions, the seconds being CLOCK_MONOTONIC's whole seconds plus
 * its nanoseconds scaled by 1e-9.
 */
#include "midi-client/engine/EngineClock.h"

#include <ctime>

#include "midi-client/engine/TickCount.h"

namespace midiclient {

double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

EngineClock systemEngineClock() {
    return {&GetTickCount, &monotonicSeconds};
}

} // namespace midiclient
