// Process-wide queue of failures the user must see. Any thread may add; the
// editor's idle handler shows them one at a time through a presenter.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class Alerts {
public:
    // Shows one alert modally; returns when the user closed it.
    using Presenter = std::function<void(const std::string& caption, const std::string& text)>;

    static Alerts& instance();

    void add(const std::string& caption, const std::string& text);
    // Shows the alerts queued at the time of the call, in order, then removes
    // them. A nested call while one is on screen returns at once.
    void showPending();

    void setPresenter(Presenter presenter);
    std::vector<std::pair<std::string, std::string>> pending() const;
    std::size_t count() const { return count_.load(std::memory_order_acquire); }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> queue_;
    std::atomic<std::size_t> count_{0};
    Presenter presenter_;
    std::atomic<bool> showing_{false};
};
