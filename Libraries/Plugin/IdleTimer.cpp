#include "Libraries/Plugin/IdleTimer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Plugin/PlugBase.h"

#include "platform/vst3/ModuleThreads.h"

namespace {

struct TimerState {
    std::mutex mutex; // guards the list and the stop flag
    std::condition_variable wake;
    std::vector<PlugBase*> instances;
    bool stopRequested = false;
    std::thread thread;
    std::mutex control; // serialises start and stop
    uint64_t joinerToken = 0;
};

// False once the module's statics are gone; a late joiner then has nothing to stop.
std::atomic<bool> stateAlive{false};

struct TimerStateHolder {
    TimerState state;
    TimerStateHolder() { stateAlive.store(true); }
    ~TimerStateHolder();
};

TimerState& state() {
    static TimerStateHolder holder;
    return holder.state;
}

thread_local bool inTick = false;

void tickLoop() {
    inTick = true;
    TimerState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopRequested) {
        s.wake.wait_for(lock, std::chrono::milliseconds(IdleTimer::kPeriodMs), [&] { return s.stopRequested; });
        if (s.stopRequested) break;
        for (size_t i = 0; i < s.instances.size(); ++i) {
            PlugBase* object = s.instances[i];
            lock.unlock();
            object->idle();
            object->notifyIdleListener();
            lock.lock();
            if (s.stopRequested) break;
        }
        // MIDI learns completed on the audio thread are stored from here.
        lock.unlock();
        MIDIMap::storeInstanceIfChanged();
        lock.lock();
    }
}

bool onTimerThread(TimerState&) { return inTick; }

void stopLocked(TimerState& s) {
    if (!s.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopRequested = true;
    }
    s.wake.notify_all();
    s.thread.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopRequested = false;
}

TimerStateHolder::~TimerStateHolder() {
    stopLocked(state);
    stateAlive.store(false);
}

void startLocked(TimerState& s) {
    if (s.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.instances.empty()) return;
    }
    try {
        // Module unloading stops the thread even when instances leaked.
        if (!s.joinerToken)
            s.joinerToken = sorvane::ModuleThreads::addJoiner([] {
                if (!stateAlive.load()) return;
                TimerState& st = state();
                std::lock_guard<std::mutex> control(st.control);
                stopLocked(st);
                st.joinerToken = 0;
            });
        s.thread = std::thread(tickLoop);
    } catch (const std::system_error&) {
        // Left stopped; the next add or remove tries again.
    }
}

} // namespace

void IdleTimer::addInstance(PlugBase* object) {
    TimerState& s = state();
    if (onTimerThread(s)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.instances.push_back(object);
        return;
    }
    std::lock_guard<std::mutex> control(s.control);
    stopLocked(s);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.instances.push_back(object);
    }
    startLocked(s);
}

void IdleTimer::removeInstance(PlugBase* object) {
    TimerState& s = state();
    auto erase = [&] {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.instances.erase(std::remove(s.instances.begin(), s.instances.end(), object), s.instances.end());
    };
    if (onTimerThread(s)) {
        erase();
        return;
    }
    // Stopping joins the thread, so no tick is inside the object's idle afterwards.
    std::lock_guard<std::mutex> control(s.control);
    stopLocked(s);
    erase();
    startLocked(s);
}

void IdleTimer::startTimer() {
    TimerState& s = state();
    std::lock_guard<std::mutex> control(s.control);
    startLocked(s);
}

void IdleTimer::stopTimer() {
    TimerState& s = state();
    if (onTimerThread(s)) return;
    std::lock_guard<std::mutex> control(s.control);
    stopLocked(s);
}

bool IdleTimer::isRunning() {
    TimerState& s = state();
    std::lock_guard<std::mutex> control(s.control);
    return s.thread.joinable();
}

size_t IdleTimer::instanceCount() {
    TimerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.instances.size();
}
