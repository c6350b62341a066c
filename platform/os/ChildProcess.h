// Runs a program with an argument vector (posix_spawn, never a shell) and
// collects its standard output.
#pragma once

#include <string>
#include <vector>

namespace sorvane::process {

struct Result {
    bool started = false;
    int exitCode = -1; // -1 when it ended by a signal
    bool timedOut = false;
    std::string output;
};

// argv[0] is looked up in PATH when it holds no '/'. Standard input is
// /dev/null; standard error is dropped. With a timeout above 0 the program is
// ended (SIGTERM) when it runs longer than that many milliseconds.
Result run(const std::vector<std::string>& argv, int timeoutMs = 0);

// Starts a program with an argument vector and does not wait for it: it runs
// on as a grandchild that init reaps, so no zombie stays with the caller.
// Standard streams are /dev/null. False when the program is not found or the
// start failed. Safe in a multi-threaded host (only async-signal-safe calls
// between fork and exec).
bool launchDetached(const std::vector<std::string>& argv);

// Full path of a program found in PATH, or "".
std::string findInPath(const std::string& name);

} // namespace sorvane::process
