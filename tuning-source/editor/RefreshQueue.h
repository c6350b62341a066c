// The tuning-view refresh queue: small commands that the tables, graphs and
// the editor post to say which steps' harmonics to show, hide or recompute.
// Threading: push from any thread; pop only from the idle work, its one consumer.
#pragma once

#include <cstddef>

#include "concurrentqueue.h"

namespace zirade {

struct RefreshCommand {
    // -1 none; 0..98 recompute that harmonic for every chosen step; 99 rebuild all records.
    int harmonic = -1;
    // A step of the active scale (0 the tonic, the step count the period), or -1.
    int step = -1;
    // 0 show, 1 hide, 2 recompute, 3 re-evaluate every step, 4 rebuild,
    // 5 rebuild leaving the table's selection out.
    int kind = 0;
};

class RefreshQueue {
public:
    enum Kind { kShow = 0, kHide = 1, kRecompute = 2, kReevaluate = 3, kRebuild = 4, kRebuildWithoutSelection = 5 };
    static constexpr int kAllHarmonics = 99;

    // False when the queue could not take the command, which is then dropped.
    bool push(int harmonic, int step, int kind) { return queue_.enqueue(RefreshCommand{harmonic, step, kind}); }
    // Consumer only. Each producer's commands come out in the order it pushed them.
    bool pop(RefreshCommand& out) { return queue_.try_dequeue(consumer_, out); }
    std::size_t sizeApprox() const { return queue_.size_approx(); }

private:
    moodycamel::ConcurrentQueue<RefreshCommand> queue_;
    moodycamel::ConsumerToken consumer_{queue_};
};

} // namespace zirade
