/*
 * Keeps the scales in a shared constant vector that is replaced, not edited. Insert, erase and
 * truncate copy the current vector, change the copy and swap it in through publish, so a reader
 * keeps a consistent list for as long as it holds its pointer. No lock spans copy and swap, so two
 * writers at once could lose one change. Scales taken out by erase or truncate pass to a queue
 * with its own mutex, which releaseRemoved empties as the other holders let go.
 */
#include "tuning-source/engine/ScaleList.h"

#include <algorithm>

namespace zirade {

// Starting with an empty vector keeps snapshot_ non-null, which is why the readers dereference it
// unchecked.
ScaleList::ScaleList() : snapshot_(std::make_shared<const Snapshot>()) {}

ScaleList::~ScaleList() = default;

std::shared_ptr<const ScaleList::Snapshot> ScaleList::snapshot() const {
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

int ScaleList::size() const {
    return static_cast<int>(snapshot()->size());
}

ScaleRef ScaleList::at(int i) const {
    // One snapshot serves both the bounds test and the read, so a list published in between cannot
    // invalidate i.
    auto s = snapshot();
    if (i < 0 || i >= static_cast<int>(s->size())) return {};
    return (*s)[static_cast<size_t>(i)];
}

int ScaleList::indexOf(const Scale* scale) const {
    auto s = snapshot();
    for (size_t i = 0; scale && i < s->size(); ++i)
        if ((*s)[i].get() == scale) return static_cast<int>(i);
    return -1;
}

void ScaleList::publish(Snapshot next) {
    auto fresh = std::make_shared<const Snapshot>(std::move(next));
    std::shared_ptr<const Snapshot> old;
    {
        std::lock_guard<std::mutex> lock(snapshotMutex_);
        old = std::exchange(snapshot_, std::move(fresh));
    }
    // old (and scales only it held) is released here, outside the lock.
}

void ScaleList::insert(int position, ScaleRef scale) {
    Snapshot next = *snapshot();
    // Out-of-range positions are pulled in: with three scales, 9 appends and -1 inserts at the
    // front.
    position = std::clamp(position, 0, static_cast<int>(next.size()));
    next.insert(next.begin() + position, std::move(scale));
    publish(std::move(next));
}

void ScaleList::erase(int position) {
    Snapshot next = *snapshot();
    if (position < 0 || position >= static_cast<int>(next.size())) return;
    // This empties a slot of the private copy only; readers of the published vector still see the
    // scale.
    ScaleRef removed = std::move(next[static_cast<size_t>(position)]);
    next.erase(next.begin() + position);
    publish(std::move(next));
    pushRemoved(std::move(removed));
}

void ScaleList::truncate(int n) {
    Snapshot next = *snapshot();
    if (n < 0) n = 0;
    if (n >= static_cast<int>(next.size())) return;
    std::vector<ScaleRef> removed(next.begin() + n, next.end());
    next.resize(static_cast<size_t>(n));
    publish(std::move(next));
    for (ScaleRef& r : removed) pushRemoved(std::move(r));
}

void ScaleList::pushRemoved(ScaleRef scale) {
    if (!scale) return;
    std::lock_guard<std::mutex> lock(removedMutex_);
    removed_.push_back(std::move(scale));
    removedSize_.store(static_cast<int>(removed_.size()), std::memory_order_release);
}

int ScaleList::releaseRemoved() {
    std::vector<ScaleRef> dying;
    {
        std::lock_guard<std::mutex> lock(removedMutex_);
        // A count of 1 is the queue's own hold: no snapshot or reader can reach the scale any more.
        auto keep = std::partition(removed_.begin(), removed_.end(),
                                   [](const ScaleRef& r) { return r.shared().use_count() > 1; });
        // partition moved the scales still held elsewhere to the front, so everything from keep on
        // has the queue as its last owner.
        dying.assign(std::make_move_iterator(keep), std::make_move_iterator(removed_.end()));
        removed_.erase(keep, removed_.end());
        removedSize_.store(static_cast<int>(removed_.size()), std::memory_order_release);
    }
    dying.clear();  // destroyed outside the queue's lock
    // Counted afresh under the lock, so scales queued during the destruction are included.
    return removedCount();
}

int ScaleList::removedCount() const {
    std::lock_guard<std::mutex> lock(removedMutex_);
    return static_cast<int>(removed_.size());
}

} // namespace zirade
