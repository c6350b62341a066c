// Wakes one waiting thread without taking a lock: post() may be called from
// the audio thread (sem_post is a futex wake); a post made between the
// waiter's last test and its wait is never lost, because the semaphore counts.
// One waiter; any number of posters.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <semaphore.h>

class WakeSignal {
public:
    WakeSignal() { sem_init(&sem_, 0, 0); }
    ~WakeSignal() { sem_destroy(&sem_); }
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Posts at most once until the waiter takes it, so the count stays small.
    void post() {
        if (!posted_.exchange(true, std::memory_order_acq_rel)) sem_post(&sem_);
    }

    // Waits for a post or the timeout. The flag is cleared before the caller
    // tests its work again, so a post after that test wakes the next wait.
    void wait(std::chrono::milliseconds timeout) {
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        const long long ns = deadline.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
        deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
        deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
        while (sem_timedwait(&sem_, &deadline) != 0 && errno == EINTR) {
        }
        posted_.store(false, std::memory_order_release);
    }

private:
    sem_t sem_;
    std::atomic<bool> posted_{false};
};
