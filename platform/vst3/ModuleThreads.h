// Every thread the module starts is known here, so that unloading the module
// (ModuleExit) returns only after all of them have ended.
//
// Long-lived owners (timers, workers) register a joiner that stops and joins
// their thread; short-lived threads are started through spawn().
#pragma once

#include <cstdint>
#include <functional>

namespace sorvane {

class ModuleThreads {
public:
    using Token = uint64_t;

    // `join` must stop its thread and return once it has ended. Joiners run
    // in reverse order of registration.
    static Token addJoiner(std::function<void()> join);
    // Removes a joiner (when its owner already joined); false when unknown.
    static bool removeJoiner(Token token);

    // Starts a thread that the module joins at exit; finished ones are
    // reaped on the next spawn.
    static void spawn(std::function<void()> body);

    // Runs every joiner and joins every spawned thread. Safe to call again.
    static void joinAll();

    static size_t joinerCount();
    static size_t runningCount();
};

} // namespace sorvane
