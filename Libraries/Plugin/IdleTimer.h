// The module-wide list of live processing objects and the thread that idles
// them. The thread sleeps until an instance's own period is up or someone
// calls wake(); an instance without a period is idled only when woken.
#pragma once

#include <cstddef>

class PlugBase;

class IdleTimer {
public:
    static constexpr int kPeriodMs = 10;

    // Lists the object (once per call) and (re)starts the timer.
    static void addInstance(PlugBase* object);
    // Removes every occurrence; the timer runs on only while objects remain.
    static void removeInstance(PlugBase* object);
    static void startTimer();
    // Stops the timer and waits for its thread; safe to call when none runs.
    static void stopTimer();
    // Idles every instance soon. Any thread, the audio thread included: no
    // lock, no allocation (a semaphore post at most).
    static void wake();

    static bool isRunning();
    static size_t instanceCount();
    // Passes the thread has run since the module loaded (for tests).
    static size_t passCount();
};
