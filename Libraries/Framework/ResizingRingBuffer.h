#pragma once

#include "Libraries/Framework/AtomicFlag.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Single-writer ring that never drops a message (unless pushed with a bound):
// when full, the writer waits until no reader is attached and grows the ring
// by 32 slots, keeping the waiting messages in order. One reader is attached at a time; it drains
// without locks. A reader that attaches while a growth is pending reads
// nothing, so the writer can go on.
template <class T>
class ResizingRingBuffer {
    // Shared with every reader so that a reader outliving its ring reads nothing.
    struct Link {
        std::atomic<ResizingRingBuffer*> ring;
    };

public:
    static constexpr uint32_t kGrowth = 32;

    class Reader {
    public:
        Reader() = default;
        Reader(Reader&& other) noexcept
            : link_(std::move(other.link_)), attached_(std::exchange(other.attached_, false)) {}
        Reader& operator=(Reader&& other) noexcept {
            if (this != &other) {
                detach();
                link_ = std::move(other.link_);
                attached_ = std::exchange(other.attached_, false);
            }
            return *this;
        }
        ~Reader() { detach(); }

        // The oldest message, or nothing when detached, held or empty.
        std::optional<T> read() {
            if (!attached_)
                return std::nullopt;
            ResizingRingBuffer* ring = link_->ring.load(std::memory_order_acquire);
            return ring ? ring->readOne() : std::nullopt;
        }

        void detach() {
            if (!std::exchange(attached_, false))
                return;
            if (ResizingRingBuffer* ring = link_->ring.load(std::memory_order_acquire))
                ring->detachReader();
            link_.reset();
        }

        bool isAttached() const noexcept { return attached_; }

    private:
        friend class ResizingRingBuffer;
        Reader(std::shared_ptr<Link> link, bool attached) : link_(std::move(link)), attached_(attached) {}

        std::shared_ptr<Link> link_;
        bool attached_ = false;
    };

    // Detaches its reader when it goes away.
    class ReaderProxy {
    public:
        ReaderProxy() = default;
        explicit ReaderProxy(Reader reader) : reader_(std::move(reader)) {}
        ReaderProxy(ReaderProxy&&) noexcept = default;
        ReaderProxy& operator=(ReaderProxy&&) noexcept = default;

        Reader* operator->() noexcept { return &reader_; }
        Reader& operator*() noexcept { return reader_; }
        std::optional<T> read() { return reader_.read(); }
        void detach() { reader_.detach(); }
        bool isAttached() const noexcept { return reader_.isAttached(); }

    private:
        Reader reader_;
    };

    ResizingRingBuffer() : slots_(kGrowth), link_(std::make_shared<Link>()) { link_->ring.store(this); }

    ~ResizingRingBuffer() {
        link_->ring.store(nullptr, std::memory_order_release);
        readerAttached_.store(false);
        readerAttached_.notify_all();
    }

    ResizingRingBuffer(const ResizingRingBuffer&) = delete;
    ResizingRingBuffer& operator=(const ResizingRingBuffer&) = delete;

    // Writes one message; only one thread writes a given ring.
    void push(const T& message) {
        T copy(message);
        push(std::move(copy));
    }
    void push(T&& message) {
        for (;;) {
            const uint32_t size = static_cast<uint32_t>(slots_.size());
            if (static_cast<uint32_t>(count_.load(std::memory_order_acquire)) != size - 1) {
                slots_[writeIndex_] = std::move(message);
                count_.fetch_add(1, std::memory_order_acq_rel);
                writeIndex_ = (writeIndex_ + 1 == size) ? 0 : writeIndex_ + 1;
                return;
            }
            growthRequest_.tryLock();
            while (readerAttached_.load(std::memory_order_seq_cst))
                readerAttached_.wait(true, std::memory_order_seq_cst);
            grow();
            growthRequest_.unlock();
        }
    }

    // As push, but the ring grows to no more than maxSlots slots (rounded up
    // to the growth step): full there, the oldest message gives way. A
    // draining reader is waited out as for a growth. Returns how many
    // messages gave way (0 or 1).
    uint32_t pushDroppingOldest(T message, uint32_t maxSlots) {
        uint32_t dropped = 0;
        for (;;) {
            const uint32_t size = static_cast<uint32_t>(slots_.size());
            if (size < maxSlots || static_cast<uint32_t>(count_.load(std::memory_order_acquire)) != size - 1) {
                push(std::move(message));
                return dropped;
            }
            // Take the oldest as a reader would, unless one is attached.
            bool expected = false;
            if (readerAttached_.compare_exchange_strong(expected, true, std::memory_order_seq_cst)) {
                if (readOne()) ++dropped;
                detachReader();
                continue;
            }
            growthRequest_.tryLock();
            while (readerAttached_.load(std::memory_order_seq_cst))
                readerAttached_.wait(true, std::memory_order_seq_cst);
            growthRequest_.unlock();
        }
    }

    // Attaches a reader. While another reader is attached, or while the
    // writer waits to grow the ring, the new reader is detached from the
    // start and reads nothing.
    ReaderProxy createReader() {
        bool expected = false;
        if (!readerAttached_.compare_exchange_strong(expected, true, std::memory_order_seq_cst))
            return ReaderProxy(Reader(nullptr, false));
        if (growthRequest_.isSet()) {
            detachReader();
            return ReaderProxy(Reader(nullptr, false));
        }
        return ReaderProxy(Reader(link_, true));
    }

    uint32_t slotCount() const noexcept { return static_cast<uint32_t>(slots_.size()); }
    int32_t count() const noexcept { return count_.load(std::memory_order_acquire); }
    bool isReaderAttached() const noexcept { return readerAttached_.load(); }
    bool isGrowthRequested() const noexcept { return growthRequest_.isSet(); }

private:
    std::optional<T> readOne() {
        if (count_.load(std::memory_order_acquire) == 0)
            return std::nullopt;
        std::optional<T> message(std::move(slots_[readIndex_]));
        slots_[readIndex_] = T();
        const uint32_t size = static_cast<uint32_t>(slots_.size());
        readIndex_ = (readIndex_ + 1 == size) ? 0 : readIndex_ + 1;
        count_.fetch_sub(1, std::memory_order_acq_rel);
        return message;
    }

    // Wakes the writer only when it waits to grow: it sets the growth request
    // before it looks at the attached flag, so one of the two sides sees the other.
    void detachReader() {
        readerAttached_.store(false, std::memory_order_seq_cst);
        if (growthRequest_.isSet())
            readerAttached_.notify_all();
    }

    // No reader is attached: unwrap the waiting messages into a larger ring.
    void grow() {
        const uint32_t size = static_cast<uint32_t>(slots_.size());
        const uint32_t waiting = static_cast<uint32_t>(count_.load(std::memory_order_acquire));
        std::vector<T> grown(size + kGrowth);
        for (uint32_t i = 0; i < waiting; ++i)
            grown[i] = std::move(slots_[(readIndex_ + i) % size]);
        slots_.swap(grown);
        readIndex_ = 0;
        writeIndex_ = waiting;
    }

    std::vector<T> slots_;
    uint32_t readIndex_ = 0;
    uint32_t writeIndex_ = 0;
    std::atomic<int32_t> count_{0};
    AtomicFlag growthRequest_;
    std::atomic<bool> readerAttached_{false};
    std::shared_ptr<Link> link_;
};
