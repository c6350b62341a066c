// The edit-log worker hold of a dispatch or gesture call.
#include "tuning-source/editor/dispatch/WorkerHold.h"

#include "Libraries/Framework/EditLogEngine.h"

#include <chrono>

namespace zirade {

WorkerHold::WorkerHold(EditLogEngine& log, std::mutex& conversion) : log_(log) {
    if (log_.isBlocked()) return;
    // The conversion mutex keeps two holders of this editor apart; the log's
    // mutex is the one its worker signals the waiter under.
    std::lock_guard<std::mutex> outer(conversion);
    std::unique_lock<std::mutex> lock(log_.mutex());
    log_.setBlocked(true, &waiter_);
    waiter_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !log_.isBusy(); });
    held_ = true;
}

void WorkerHold::release() {
    if (!held_) return;
    held_ = false;
    log_.setBlocked(false, nullptr);
}

} // namespace zirade
