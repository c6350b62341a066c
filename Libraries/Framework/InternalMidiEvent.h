/*
 * Stores a run of bytes and picks between two places for it by length. assign and take set up the
 * storage, and heap_ is non-null exactly when more than kInlineBytes are held, so readers find the
 * bytes by testing that pointer alone.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

// The bytes of one MIDI message. Short messages live inline, so copying and
// moving channel messages never touches the heap; longer ones (sysex) are
// held in an owned array.
class InternalMidiEvent {
public:
    static constexpr size_t kInlineBytes = 12;

    InternalMidiEvent() = default;
    InternalMidiEvent(const uint8_t* bytes, size_t size) { assign(bytes, size); }
    InternalMidiEvent(std::initializer_list<uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }

    InternalMidiEvent(const InternalMidiEvent& other) { assign(other.data(), other.size_); }
    InternalMidiEvent& operator=(const InternalMidiEvent& other) {
        if (this != &other)
            assign(other.data(), other.size_);
        return *this;
    }
    InternalMidiEvent(InternalMidiEvent&& other) noexcept { take(other); }
    InternalMidiEvent& operator=(InternalMidiEvent&& other) noexcept {
        if (this != &other)
            take(other);
        return *this;
    }

    // The source must not lie in this event's own heap array, which may be freed before the copy.
    // A null source is fine with size 0.
    void assign(const uint8_t* bytes, size_t size) {
        if (size > kInlineBytes) {
            // A large enough array is reused: 100 bytes followed by 50 keep the array of 100,
            // while 3 bytes next would free it. If the allocation throws, the event is unchanged,
            // because its fields are set afterwards.
            if (size > capacity_) {
                heap_ = std::make_unique<uint8_t[]>(size);
                capacity_ = size;
            }
        } else {
            heap_.reset();
            capacity_ = 0;
        }
        size_ = size;
        // mutableData chooses by heap_, so the storage has to be settled before this copy.
        if (size)
            std::copy_n(bytes, size, mutableData());
    }
    void clear() noexcept {
        heap_.reset();
        capacity_ = 0;
        size_ = 0;
    }

    const uint8_t* data() const noexcept { return heap_ ? heap_.get() : inline_.data(); }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // Not range checked: i must be below size().
    uint8_t operator[](size_t i) const noexcept { return data()[i]; }
    const uint8_t* begin() const noexcept { return data(); }
    const uint8_t* end() const noexcept { return data() + size_; }

    friend bool operator==(const InternalMidiEvent& a, const InternalMidiEvent& b) noexcept {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    uint8_t* mutableData() noexcept { return heap_ ? heap_.get() : inline_.data(); }
    // Steals the heap array, so nothing is allocated and the moves can be noexcept. The source
    // ends up empty and can be assigned again.
    void take(InternalMidiEvent& other) noexcept {
        heap_ = std::move(other.heap_);
        capacity_ = std::exchange(other.capacity_, 0);
        size_ = std::exchange(other.size_, 0);
        // Inline bytes cannot be stolen, so the whole small array is copied.
        if (!heap_)
            inline_ = other.inline_;
    }

    std::array<uint8_t, kInlineBytes> inline_{};
    std::unique_ptr<uint8_t[]> heap_;
    // Bytes allocated in heap_, which can exceed size_; 0 while the bytes are inline.
    size_t capacity_ = 0;
    size_t size_ = 0;
};
