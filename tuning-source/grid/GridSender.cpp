/*
 * Sends MIDI messages from a queue on a thread of its own, so a caller of post does not wait for
 * the device or for the pauses between messages. Senders form a chain: start puts its Done into
 * lastDone, and run first waits for the one it replaced. finish only raises a flag and hands over
 * ports; the loop ends once the queue is drained, then the ports are closed and done_ is set last.
 * queueMutex_ and portMutex_ are not held together here.
 */
#include "tuning-source/grid/GridSender.h"

#include <chrono>
#include <thread>

#include "platform/vst3/ModuleThreads.h"

namespace zirade {

namespace {

std::mutex lastMutex;
std::shared_ptr<void> lastDone;  // the Done of the most recent sender

} // namespace

void GridSender::Done::set() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
}

bool GridSender::Done::wait(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; });
}

GridSender::GridSender(std::unique_ptr<sorvane::midi::MidiOutPort> port, WaitHook wait)
    : port_(std::move(port)), wait_(std::move(wait)) {}

std::shared_ptr<GridSender> GridSender::start(std::unique_ptr<sorvane::midi::MidiOutPort> port, WaitHook wait) {
    auto sender = std::make_shared<GridSender>(std::move(port), std::move(wait));
    std::shared_ptr<Done> previous;
    {
        // Read and replaced under one lock, so two senders started at once line up one behind the
        // other instead of both following the same predecessor.
        std::lock_guard<std::mutex> lock(lastMutex);
        previous = std::static_pointer_cast<Done>(lastDone);
        lastDone = sender->done_;
    }
    // The lambda holds a shared_ptr, so the sender outlives its owner until run returns.
    sorvane::ModuleThreads::spawn([sender, previous] { sender->run(previous); });
    return sender;
}

bool GridSender::waitForLast(int timeoutMs) {
    std::shared_ptr<Done> last;
    {
        // Copied out so that lastMutex is free during the wait and start is not held up.
        std::lock_guard<std::mutex> lock(lastMutex);
        last = std::static_pointer_cast<Done>(lastDone);
    }
    return !last || last->wait(timeoutMs);
}

bool GridSender::post(std::vector<uint8_t> bytes, int waitAfterMs) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (finishing_ || queue_.size() >= kCapacity) {
        dropped_.fetch_add(1);
        return false;
    }
    // Stamped with the port generation of this moment: an item queued at generation 3 is not sent
    // once portReopened has made it 4, though its wait still runs.
    queue_.push_back(Item{std::move(bytes), waitAfterMs, generation_.load(std::memory_order_acquire)});
    queueCv_.notify_one();
    return true;
}

bool GridSender::flush(int timeoutMs) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    // busy_ covers the item already taken off the queue but still being sent or waited out; an
    // empty queue alone would report too early.
    return idleCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return queue_.empty() && !busy_; });
}

void GridSender::finish(std::vector<std::unique_ptr<sorvane::midi::MidiPort>> ports) {
    std::lock_guard<std::mutex> lock(queueMutex_);
    finishing_ = true;
    for (auto& p : ports) finalPorts_.push_back(std::move(p));
    queueCv_.notify_one();
}

void GridSender::run(std::shared_ptr<Done> previous) {
    // The previous controller's leave sequence reaches the device first.
    if (previous) previous->wait(10000);
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(queueMutex_);
            busy_ = false;
            if (queue_.empty()) idleCv_.notify_all();
            queueCv_.wait(lock, [&] { return !queue_.empty() || finishing_; });
            // Only an empty queue ends the loop, so with finishing_ set the remaining items are
            // still handled.
            if (queue_.empty()) break;
            item = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
        }
        if (!item.bytes.empty()) {
            std::lock_guard<std::mutex> lock(portMutex_);
            if (port_ && item.generation == generation_.load(std::memory_order_acquire) && open_.load() &&
                port_->isPortOpen())
                port_->sendMessage(item.bytes.data(), item.bytes.size());
        }
        if (item.waitAfterMs > 0) {
            if (wait_)
                wait_(item.waitAfterMs);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(item.waitAfterMs));
        }
    }
    std::vector<std::unique_ptr<sorvane::midi::MidiPort>> ports;
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        ports.swap(finalPorts_);
    }
    for (auto& p : ports) {
        if (p && p->isPortOpen()) p->closePort();
        p.reset();
    }
    {
        std::lock_guard<std::mutex> lock(portMutex_);
        if (port_ && port_->isPortOpen()) port_->closePort();
        port_.reset();
        open_.store(false);
    }
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        busy_ = false;
        idleCv_.notify_all();
    }
    done_->set();
}

} // namespace zirade
