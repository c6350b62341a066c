// Hands the newest settings record from any thread to the audio thread without
// locks: writers fill a free preallocated slot and publish it; the reader takes
// the newest published slot. Each slot index is owned by one party at a time.
// Threads: publish from any thread (a few at once), take from one reader.
#pragma once

#include <atomic>
#include <cstdint>

namespace midiclient {

template <typename Record>
class SettingsExchange {
public:
    static constexpr int kSlots = 6;

    // Any thread: fill(record) writes the new record into a free slot.
    template <typename Fill>
    void publish(Fill&& fill) {
        int slot = -1;
        for (;;) {
            for (int i = 0; i < kSlots && slot < 0; ++i) {
                uint8_t expected = kFree;
                if (state[i].compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) slot = i;
            }
            if (slot >= 0) break;
        }
        fill(slots[slot]);
        state[slot].store(kPublished, std::memory_order_release);
        const int old = latest.exchange(slot, std::memory_order_acq_rel);
        if (old >= 0) state[old].store(kFree, std::memory_order_release);
    }

    // Reader: the newest record published since the last take, or null.
    const Record* take() {
        const int slot = latest.exchange(-1, std::memory_order_acq_rel);
        if (slot < 0) return nullptr;
        if (reading >= 0) state[reading].store(kFree, std::memory_order_release);
        reading = slot;
        return &slots[slot];
    }

private:
    enum : uint8_t { kFree = 0, kWriting = 1, kPublished = 2 };
    Record slots[kSlots];
    std::atomic<uint8_t> state[kSlots] = {};
    std::atomic<int> latest{-1};
    int reading = -1; // reader only
};

} // namespace midiclient
