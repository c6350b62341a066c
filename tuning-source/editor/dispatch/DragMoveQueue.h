// Graph drag moves, and the beginnings of their gestures, that found the
// edit-log worker busy, oldest first, each kept whole (never merged) until a
// free hold applies it. A fixed ring: a push never allocates, and a full queue
// refuses the move.
// Threading: UI thread only (its owner, the tag dispatch).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zirade {

// The dispatch's view of a marker drag at the time of a move; what snapping
// the move asks for is read from it, not from the graph when applied.
struct MarkerDrag {
    bool dragging = false;
    double grid = 1.0;
    bool alt = false;
};

struct DragMove {
    int tag = 0;
    double value = 0.0;
    MarkerDrag drag;
    bool beginsGesture = false; // the drag's beginEdit of tag, not a move
};

class DragMoveQueue {
public:
    // At 60 moves a second, more than four seconds of a worker that never frees.
    static constexpr std::size_t kCapacity = 256;

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // False (nothing kept) when full.
    bool push(const DragMove& move) {
        if (count_ == kCapacity) return false;
        moves_[(head_ + count_) % kCapacity] = move;
        ++count_;
        return true;
    }
    bool pop(DragMove& move) {
        if (count_ == 0) return false;
        move = moves_[head_];
        head_ = (head_ + 1) % kCapacity;
        --count_;
        return true;
    }

private:
    std::array<DragMove, kCapacity> moves_{};
    std::size_t head_ = 0, count_ = 0;
};

} // namespace zirade
