// The module-wide list of live processing objects and the 10 ms thread that idles them.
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

    static bool isRunning();
    static size_t instanceCount();
};
