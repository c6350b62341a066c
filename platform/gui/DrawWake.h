// Wakes the threads that draw a frame by themselves (an OpenGL frame's render
// thread) when something may need drawing: a dirty mark, an invalidation, a
// requested pass, a new size, a stop. Process-wide, as dirty marks are; a
// woken thread that finds nothing of its own goes back to sleep.
// Threading: wakeDrawThreads() from any thread, the audio thread included: an
// atomic increment, plus a futex wake only while a thread sleeps here; it
// never blocks or allocates. Tickets and sleeps belong to the drawing threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace VSTGUI {

namespace detail {
inline std::atomic<uint32_t> drawWakes{0};
inline std::atomic<uint32_t> drawSleepers{0};
void wakeDrawSleepers();
} // namespace detail

// Sequentially consistent with the sleepers' count: either a sleeper about to
// sleep sees the new count, or the waker sees the sleeper and wakes it.
inline void wakeDrawThreads() {
    detail::drawWakes.fetch_add(1, std::memory_order_seq_cst);
    if (detail::drawSleepers.load(std::memory_order_seq_cst) != 0) detail::wakeDrawSleepers();
}

// Taken before a thread reads what may need drawing: a wake after it ends the
// next sleep on it.
inline uint32_t drawWakeTicket() { return detail::drawWakes.load(std::memory_order_seq_cst); }

// Sleeps until a wake later than ticket, or until the absolute time until
// (CLOCK_MONOTONIC), whichever comes first; true when woken.
bool sleepUntilDrawWake(uint32_t ticket, const timespec& until);

// Threads asleep in sleepUntilDrawWake now (tests wait for one to sleep).
inline uint32_t drawThreadsAsleep() { return detail::drawSleepers.load(std::memory_order_seq_cst); }

} // namespace VSTGUI
