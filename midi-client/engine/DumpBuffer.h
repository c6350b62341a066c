// One whole tuning dump in fixed storage, so that building, storing and
// sending dumps allocates nothing on the audio thread. Plain data; one thread
// at a time (the owner's lock or thread says which).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace midiclient {

class DumpBuffer {
public:
    // The largest dump: 128 single-note messages at limit 1 (13 bytes each), or
    // two at limit 127 (517 + 13 bytes), or one bulk dump (408 bytes).
    static constexpr size_t kMaxMessages = 128;
    static constexpr size_t kMaxBytes = 4096;

    void clear() { count = 0; }
    // False (and nothing added) when the dump is full.
    bool add(const uint8_t* bytes, size_t n) {
        const size_t used = count ? ends[count - 1] : 0;
        if (count >= kMaxMessages || n > kMaxBytes - used) return false;
        std::memcpy(storage + used, bytes, n);
        ends[count++] = static_cast<uint16_t>(used + n);
        return true;
    }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const uint8_t* data(size_t i) const { return storage + (i ? ends[i - 1] : 0); }
    size_t length(size_t i) const { return ends[i] - (i ? ends[i - 1] : 0); }

    // Copies, for the editor and tests (allocates).
    std::vector<std::vector<uint8_t>> toVector() const {
        std::vector<std::vector<uint8_t>> v;
        for (size_t i = 0; i < count; ++i) v.emplace_back(data(i), data(i) + length(i));
        return v;
    }
    void assign(const std::vector<std::vector<uint8_t>>& messages) {
        clear();
        for (const auto& m : messages) add(m.data(), m.size());
    }

private:
    uint8_t storage[kMaxBytes];
    uint16_t ends[kMaxMessages];
    size_t count = 0;
};

} // namespace midiclient
