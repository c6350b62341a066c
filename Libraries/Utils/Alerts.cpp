/*
 * Collects alerts from any thread under a mutex and shows them from showPending. An atomic copy of
 * the queue's length lets an idle call return without locking.
 */
#include "Libraries/Utils/Alerts.h"

#include "Libraries/Utils/DebugLog.h"

Alerts& Alerts::instance() {
    static Alerts alerts;
    return alerts;
}

void Alerts::add(const std::string& caption, const std::string& text) {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(caption, text);
    count_.store(queue_.size(), std::memory_order_release);
}

void Alerts::setPresenter(Presenter presenter) {
    std::lock_guard lock(mutex_);
    presenter_ = std::move(presenter);
}

std::vector<std::pair<std::string, std::string>> Alerts::pending() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void Alerts::showPending() {
    if (count_.load(std::memory_order_acquire) == 0) return;
    std::size_t n;
    Presenter presenter;
    {
        std::lock_guard lock(mutex_);
        n = queue_.size();
        // Copied so that it runs unlocked: add() called while a box is open would otherwise block
        // on this mutex.
        presenter = presenter_;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (showing_.load()) return; // a box of the queue is open further up
        std::pair<std::string, std::string> alert;
        {
            std::lock_guard lock(mutex_);
            // The index stays valid because add() only appends and entries are erased only after
            // the loop.
            alert = queue_[i];
        }
        debugLog("%s: %s", alert.first.c_str(), alert.second.c_str());
        if (presenter) {
            showing_.store(true);
            presenter(alert.first, alert.second);
            showing_.store(false);
        }
    }
    std::lock_guard lock(mutex_);
    // Drops just the first n; alerts added meanwhile wait for the next call. Without a presenter
    // they are logged and dropped.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
    count_.store(queue_.size(), std::memory_order_release);
}
