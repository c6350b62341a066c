#include "platform/gui/DrawWake.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

namespace VSTGUI {

namespace {
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the wake count is the futex word");

uint32_t* futexWord() { return reinterpret_cast<uint32_t*>(&detail::drawWakes); }
} // namespace

void detail::wakeDrawSleepers() {
    // Marks come from anywhere, between a failed call and its errno too.
    const int saved = errno;
    syscall(SYS_futex, futexWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    errno = saved;
}

bool sleepUntilDrawWake(uint32_t ticket, const timespec& until) {
    detail::drawSleepers.fetch_add(1, std::memory_order_seq_cst);
    bool woken = false;
    for (;;) {
        if (detail::drawWakes.load(std::memory_order_seq_cst) != ticket) {
            woken = true;
            break;
        }
        // The kernel sleeps only while the word still holds the ticket; the
        // bitset form takes an absolute time on the monotonic clock.
        const long r = syscall(SYS_futex, futexWord(), FUTEX_WAIT_BITSET_PRIVATE, ticket, &until, nullptr,
                               FUTEX_BITSET_MATCH_ANY);
        if (r == -1 && errno == ETIMEDOUT) break;
        if (r == -1 && errno != EAGAIN && errno != EINTR) {
            // No futex to be had: a plain sleep to the end, woken or not.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
            }
            break;
        }
        // Woken, the word moved meanwhile, a signal or a spurious return: look again.
    }
    detail::drawSleepers.fetch_sub(1, std::memory_order_seq_cst);
    return woken;
}

} // namespace VSTGUI
