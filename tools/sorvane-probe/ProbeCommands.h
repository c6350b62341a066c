// Command table of the developer probe: each command lives in its own
// source file and registers itself with SORVANE_PROBE_COMMAND.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace probe {

// Returns the process exit code.
using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct Command {
    std::string name;
    std::string usage;
    CommandFn run;
};

std::vector<Command>& commands();

struct Registrar {
    Registrar(const char* name, const char* usage, CommandFn fn) {
        commands().push_back({name, usage, std::move(fn)});
    }
};

} // namespace probe

#define SORVANE_PROBE_CONCAT2(a, b) a##b
#define SORVANE_PROBE_CONCAT(a, b) SORVANE_PROBE_CONCAT2(a, b)
#define SORVANE_PROBE_COMMAND(name, usage, fn) \
    static const probe::Registrar SORVANE_PROBE_CONCAT(probeRegistrar_, __LINE__)(name, usage, fn)
