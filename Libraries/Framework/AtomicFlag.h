#pragma once

#include <atomic>
#include <cstdint>

// One-word spin flag taken by compare-and-swap (0 free, 1 taken).
class AtomicFlag {
public:
    AtomicFlag() = default;
    AtomicFlag(const AtomicFlag&) = delete;
    AtomicFlag& operator=(const AtomicFlag&) = delete;

    // Swaps 0 -> 1; answers the previous value, so 0 means this call took the flag.
    int32_t tryLock() noexcept {
        int32_t expected = 0;
        value_.compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
        return expected;
    }

    // Swaps 1 -> 0; true when the flag was taken.
    bool unlock() noexcept {
        int32_t expected = 1;
        return value_.compare_exchange_strong(expected, 0, std::memory_order_seq_cst);
    }

    // Compare-and-swap 1 -> 1: true when the flag is taken, with a full barrier.
    bool isSet() const noexcept {
        int32_t expected = 1;
        return value_.compare_exchange_strong(expected, 1, std::memory_order_seq_cst);
    }

private:
    mutable std::atomic<int32_t> value_{0};
};
