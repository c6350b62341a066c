// GetTickCount: milliseconds of the monotonic clock, wrapping at 32 bits like
// the system the throttles were written for. Tests may replace the source.
// Any thread.
#pragma once

#include <cstdint>

namespace midiclient {

uint32_t GetTickCount();

using TickSource = uint32_t (*)();
// A null source restores the monotonic clock.
void setTickCountSource(TickSource source);

} // namespace midiclient
