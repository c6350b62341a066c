// A bounded multi-producer, multi-consumer ring of trivially copyable records
// (sequence-numbered cells), reserved at construction: push and pop never
// allocate, lock or wait. A full ring refuses the record and counts it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

// Producers and consumers claim a position by advancing head_ or tail_, then hand the cell over
// through its sequence number. A sequence equal to the position means the cell is free for that
// push; one more means it is filled and ready to pop. Positions keep counting up and only the cell
// index is masked, which is why the capacity must be a power of two.
template <class T>
class MpmcRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // capacity: a power of two.
    explicit MpmcRing(std::size_t capacity) : mask_(capacity - 1), cells_(new Cell[capacity]) {
        for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    MpmcRing(const MpmcRing&) = delete;
    MpmcRing& operator=(const MpmcRing&) = delete;

    bool tryPush(const T& value) {
        std::size_t pos = head_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
            if (diff == 0) {
                // Relaxed order is enough for the claim, since the release store of the sequence
                // publishes the record. A failed exchange reloads pos for the next round.
                if (head_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    cell.value = value;
                    cell.sequence.store(pos + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                // The cell still belongs to the push one lap back: its record is not yet popped or
                // is still being copied out.
                dropped_.fetch_add(1, std::memory_order_relaxed);
                return false;
            } else {
                pos = head_.load(std::memory_order_relaxed);
            }
        }
    }

    bool tryPop(T& out) {
        std::size_t pos = tail_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[pos & mask_];
            const std::size_t seq = cell.sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
            if (diff == 0) {
                if (tail_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    out = cell.value;
                    // Frees the cell for the push one lap later: with capacity 4, a push at
                    // position 1 takes cell 1 from 1 to 2, and the pop sets it to 1 + 3 + 1 = 5,
                    // the next position that maps to it.
                    cell.sequence.store(pos + mask_ + 1, std::memory_order_release);
                    return true;
                }
            } else if (diff < 0) {
                // Empty, or the producer that claimed this position has not yet published its
                // record; later records wait behind it.
                return false;
            } else {
                pos = tail_.load(std::memory_order_relaxed);
            }
        }
    }

    // The oldest record without taking it (single consumer only); false when empty.
    bool peek(T& out) const {
        const std::size_t pos = tail_.load(std::memory_order_relaxed);
        const Cell& cell = cells_[pos & mask_];
        if (cell.sequence.load(std::memory_order_acquire) != pos + 1) return false;
        out = cell.value;
        return true;
    }

    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        T value;
    };
    const std::size_t mask_;
    std::unique_ptr<Cell[]> cells_;
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
};
