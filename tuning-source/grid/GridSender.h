// The grid output's only writer: one thread per controller drains a bounded
// queue of (bytes, wait after) items and sends each under the port's mutex.
// The thread starts once the previous controller's sender has ended, and
// ends after its owner finished it: the rest of the queue sent, then the
// ports handed over closed and deleted.
// Threads: post, openGeneration and the port calls under portMutex() from
// any thread; the body runs on its own thread (ModuleThreads::spawn).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/midi/MidiPort.h"

namespace zirade {

class GridSender : public std::enable_shared_from_this<GridSender> {
public:
    static constexpr size_t kCapacity = 4096;
    // Waits of the queue (ms); tests replace the sleep.
    using WaitHook = std::function<void(int ms)>;

    // Starts the thread on a new sender.
    static std::shared_ptr<GridSender> start(std::unique_ptr<sorvane::midi::MidiOutPort> port, WaitHook wait = nullptr);

    // The port, under portMutex(); null without a port object.
    sorvane::midi::MidiOutPort* port() { return port_.get(); }
    std::mutex& portMutex() { return portMutex_; }
    // Under portMutex(): the open port changed; items queued for the old one are dropped.
    void portReopened() { generation_.fetch_add(1, std::memory_order_acq_rel); }
    // Under portMutex(): whether a send would reach an open port.
    void setOpen(bool open) { open_.store(open, std::memory_order_release); }
    bool isOpen() const { return open_.load(std::memory_order_acquire); }

    // Queues bytes (an empty item only waits); false, and counted, when full or finished.
    bool post(std::vector<uint8_t> bytes, int waitAfterMs = 0);
    uint64_t dropped() const { return dropped_.load(); }
    // Waits (at most timeoutMs) until every queued item has been handled.
    bool flush(int timeoutMs = 5000);

    // The owner is gone: the queue is sent, then these ports and the grid
    // output are closed and deleted on the sender's thread.
    void finish(std::vector<std::unique_ptr<sorvane::midi::MidiPort>> ports);
    // Waits (at most timeoutMs) for the most recent sender's thread to end.
    static bool waitForLast(int timeoutMs = 5000);

    GridSender(std::unique_ptr<sorvane::midi::MidiOutPort> port, WaitHook wait);

private:
    struct Item {
        std::vector<uint8_t> bytes;
        int waitAfterMs;
        uint64_t generation;
    };
    struct Done {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        void set();
        bool wait(int timeoutMs);
    };
    void run(std::shared_ptr<Done> previous);

    std::mutex portMutex_;
    std::unique_ptr<sorvane::midi::MidiOutPort> port_;
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> open_{false};
    WaitHook wait_;

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::condition_variable idleCv_;
    std::deque<Item> queue_;
    bool busy_ = false;
    bool finishing_ = false;
    std::vector<std::unique_ptr<sorvane::midi::MidiPort>> finalPorts_;
    std::atomic<uint64_t> dropped_{0};
    std::shared_ptr<Done> done_ = std::make_shared<Done>();
};

} // namespace zirade
