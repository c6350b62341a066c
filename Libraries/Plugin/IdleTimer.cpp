#include "Libraries/Plugin/IdleTimer.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/Framework/WakeSignal.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Plugin/PlugBase.h"

#include "platform/vst3/ModuleThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TimerState {
    std::mutex mutex; // guards the list, the due times and the stop flag
    WakeSignal signal; // wake() and stop requests
    std::atomic<bool> woken{false};
    std::atomic<size_t> passes{0};
    std::vector<PlugBase*> instances;
    std::vector<Clock::time_point> due; // next idle of each instance, without a wake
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

// With no instance due, the thread sleeps until a wake (an hour at most).
constexpr auto kLongestSleep = std::chrono::hours(1);

void tickLoop() {
    inTick = true;
    TimerState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.stopRequested) {
        Clock::time_point next = Clock::time_point::max();
        for (const Clock::time_point& d : s.due) next = std::min(next, d);
        const Clock::time_point now = Clock::now();
        if (next > now && !s.woken.load(std::memory_order_acquire)) {
            const auto wait = next == Clock::time_point::max()
                                  ? std::chrono::duration_cast<std::chrono::milliseconds>(kLongestSleep)
                                  : std::chrono::ceil<std::chrono::milliseconds>(next - now);
            lock.unlock();
            s.signal.wait(wait);
            lock.lock();
        }
        if (s.stopRequested) break;
        const bool all = s.woken.exchange(false, std::memory_order_acq_rel);
        s.passes.fetch_add(1, std::memory_order_relaxed);
        // An instance due within a millisecond goes with this pass.
        const Clock::time_point cut = Clock::now() + std::chrono::milliseconds(1);
        for (size_t i = 0; i < s.instances.size(); ++i) {
            if (!all && s.due[i] > cut) continue;
            PlugBase* object = s.instances[i];
            lock.unlock();
            object->idle();
            object->notifyIdleListener();
            const int period = object->idlePeriodMs();
            lock.lock();
            if (s.stopRequested) break;
            // The list may have changed meanwhile (an instance added on this thread).
            if (i < s.instances.size() && s.instances[i] == object)
                s.due[i] = period < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(period);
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
    s.signal.post();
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
    // A new instance is idled at once.
    if (onTimerThread(s)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.instances.push_back(object);
        s.due.push_back(Clock::time_point::min());
        return;
    }
    std::lock_guard<std::mutex> control(s.control);
    stopLocked(s);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.instances.push_back(object);
        s.due.push_back(Clock::time_point::min());
    }
    startLocked(s);
}

void IdleTimer::removeInstance(PlugBase* object) {
    TimerState& s = state();
    auto erase = [&] {
        std::lock_guard<std::mutex> lock(s.mutex);
        for (size_t i = s.instances.size(); i-- > 0;)
            if (s.instances[i] == object) {
                s.instances.erase(s.instances.begin() + static_cast<std::ptrdiff_t>(i));
                s.due.erase(s.due.begin() + static_cast<std::ptrdiff_t>(i));
            }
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

void IdleTimer::wake() {
    TimerState& s = state();
    if (!s.woken.exchange(true, std::memory_order_acq_rel)) s.signal.post();
}

size_t IdleTimer::passCount() { return state().passes.load(std::memory_order_relaxed); }

size_t IdleTimer::instanceCount() {
    TimerState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.instances.size();
}
