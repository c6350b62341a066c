// The edit-log worker hold of a dispatch or gesture call.
#include "tuning-source/editor/dispatch/WorkerHold.h"

#include "tuning-source/engine/common/EditPort.h"

namespace zirade {

WorkerHold::WorkerHold(EditPort& port, std::mutex& conversion) : port_(port) {
    if (port_.isWorkerHeld()) return;
    // The conversion mutex keeps two holders of this editor apart.
    std::lock_guard<std::mutex> outer(conversion);
    port_.holdWorker();
    held_ = true;
}

WorkerHold::WorkerHold(EditPort& port, std::mutex& conversion, IfFree) : port_(port) {
    if (port_.isWorkerHeld()) return;
    std::unique_lock<std::mutex> outer(conversion, std::try_to_lock);
    if (!outer.owns_lock() || !port_.tryHoldWorker()) {
        busy_ = true;
        return;
    }
    held_ = true;
}

void WorkerHold::release() {
    if (!held_) return;
    held_ = false;
    port_.releaseWorker();
}

} // namespace zirade
