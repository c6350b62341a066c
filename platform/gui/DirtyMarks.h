// A count of the changes that may leave a view dirty (a mark, a control's new
// value, a view added, shown or moved, a pending text): a frame searches its
// views for dirty ones only when the count moved since its last search, so an
// idle pass with nothing marked looks at no view. Any thread; process-wide,
// as a mark may come from a thread that cannot reach the view's frame. A mark
// also wakes the threads that draw frames by themselves (see DrawWake).
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/gui/DrawWake.h"

namespace VSTGUI {

namespace detail {
inline std::atomic<uint64_t> dirtyMarkCount{0};
}

// Release: the state a marker changed before it is seen by the search that
// reads the count after it.
inline void noteDirtyMark() {
    detail::dirtyMarkCount.fetch_add(1, std::memory_order_release);
    wakeDrawThreads();
}
inline uint64_t dirtyMarkCount() { return detail::dirtyMarkCount.load(std::memory_order_acquire); }

} // namespace VSTGUI
