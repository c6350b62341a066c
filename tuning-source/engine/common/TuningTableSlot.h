// A table of 128 key frequencies replaced whole: a writer swaps a new block in
// by atomic exchange and frees the old one under the table mutex; readers copy
// under the same mutex, so nobody sees a half-written or freed table.
#pragma once

#include <array>
#include <atomic>
#include <mutex>

namespace zirade {

using KeyTable = std::array<double, 128>;

class TuningTableSlot {
public:
    explicit TuningTableSlot(const KeyTable& initial) : table_(new KeyTable(initial)) {}
    ~TuningTableSlot() { delete table_.load(); }
    TuningTableSlot(const TuningTableSlot&) = delete;
    TuningTableSlot& operator=(const TuningTableSlot&) = delete;

    void publish(const KeyTable& values) {
        KeyTable* old = table_.exchange(new KeyTable(values));
        std::lock_guard<std::mutex> lock(mutex_);
        delete old;
    }

    KeyTable copy() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return *table_.load();
    }

private:
    std::atomic<KeyTable*> table_;
    mutable std::mutex mutex_;
};

} // namespace zirade
