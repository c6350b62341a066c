/*
 * Answers each call from the replaceable source, or from the monotonic clock while that is null.
 */
#include "midi-client/engine/TickCount.h"

#include <atomic>
#include <ctime>

namespace midiclient {

namespace {

uint32_t monotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms); // wraps every 49.7 days
}

std::atomic<TickSource> gSource{nullptr};

} // namespace

uint32_t GetTickCount() {
    // Loaded once, so the null test and the call see the same pointer even when another thread
    // swaps it.
    const TickSource source = gSource.load(std::memory_order_acquire);
    return source ? source() : monotonicMilliseconds();
}

void setTickCountSource(TickSource source) {
    gSource.store(source, std::memory_order_release);
}

} // namespace midiclient
