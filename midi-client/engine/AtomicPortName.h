// A port name (up to 255 bytes) handed between threads without a lock: one
// writer at a time, any number of readers, readers retry while a write runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace midiclient {

class AtomicPortName {
public:
    static constexpr size_t kMaxBytes = 255;

    void store(std::string_view name) {
        const size_t n = name.size() < kMaxBytes ? name.size() : kMaxBytes;
        uint64_t buffer[kWords] = {};
        std::memcpy(buffer, name.data(), n);
        sequence.fetch_add(1, std::memory_order_acq_rel); // odd: writing
        length.store(static_cast<uint32_t>(n), std::memory_order_relaxed);
        for (size_t i = 0; i < kWords; ++i) words[i].store(buffer[i], std::memory_order_relaxed);
        sequence.fetch_add(1, std::memory_order_release);
    }

    std::string load() const {
        uint64_t buffer[kWords];
        uint32_t n;
        for (;;) {
            const uint32_t before = sequence.load(std::memory_order_acquire);
            if (before & 1) continue;
            n = length.load(std::memory_order_relaxed);
            for (size_t i = 0; i < kWords; ++i) buffer[i] = words[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) == before) break;
        }
        return std::string(reinterpret_cast<const char*>(buffer), n);
    }

    // Moves on with every store: a reader that saw the same stamp before has
    // nothing new to load (no allocation needed to tell).
    uint32_t stamp() const { return sequence.load(std::memory_order_acquire); }

private:
    static constexpr size_t kWords = (kMaxBytes + 7) / 8;
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> length{0};
    std::atomic<uint64_t> words[kWords] = {};
};

} // namespace midiclient
