// The processing object's list of scales. Readers on any thread take an
// immutable snapshot (never a list being resized); one writer at a time (the
// edit-log worker, or a state load while the worker is parked) publishes a
// new snapshot whole. Scales leaving the list wait in the removed-scale queue
// and are destroyed by releaseRemoved() once no reader holds them.
#pragma once

#include "tuning-source/model/ScaleRef.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace zirade {

class ScaleList {
public:
    using Snapshot = std::vector<ScaleRef>;

    ScaleList();
    ~ScaleList();
    ScaleList(const ScaleList&) = delete;
    ScaleList& operator=(const ScaleList&) = delete;

    std::shared_ptr<const Snapshot> snapshot() const;
    int size() const;
    // Scale i, or an empty reference when i names no scale.
    ScaleRef at(int i) const;
    // The list position of a scale, -1 when it is not in the list.
    int indexOf(const Scale* scale) const;

    // Writer side.
    void publish(Snapshot next);
    void insert(int position, ScaleRef scale);
    // Removes position; the scale goes to the removed-scale queue.
    void erase(int position);
    // Keeps the first n scales; the others go to the removed-scale queue.
    void truncate(int n);

    // Removed-scale queue.
    void pushRemoved(ScaleRef scale);
    // Destroys the removed scales that no reader holds any more; answers how many remain queued.
    int releaseRemoved();
    int removedCount() const;
    // The same without the queue's lock.
    bool hasRemoved() const { return removedSize_.load(std::memory_order_acquire) > 0; }

    // While set, every index lookup of the processing object answers its default scale.
    std::atomic<bool> replacing{false};

private:
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const Snapshot> snapshot_;
    mutable std::mutex removedMutex_;
    std::vector<ScaleRef> removed_;
    std::atomic<int> removedSize_{0}; // removed_.size(), written under removedMutex_
};

} // namespace zirade
