// Appends bytes to a caller's buffer and refuses to pass its end: once a write
// would overflow, nothing more is written and the writer reports failure.
// Not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace midiclient {

class ByteWriter {
public:
    ByteWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(buffer ? capacity : 0) {}

    void put(uint8_t byte) {
        if (size_ < capacity_ && !overflow_)
            buffer_[size_++] = byte;
        else
            overflow_ = true;
    }
    // Byte at an index already written (for checksums and patched counts).
    uint8_t& at(size_t index) { return buffer_[index]; }

    size_t size() const { return size_; }
    bool ok() const { return !overflow_; }
    // The written length, or 0 after an overflow.
    size_t result() const { return overflow_ ? 0 : size_; }

private:
    uint8_t* buffer_;
    size_t capacity_;
    size_t size_ = 0;
    bool overflow_ = false;
};

} // namespace midiclient
