// sorvane-probe: developer tool that runs single operations of the system
// from the command line. Never installed with the plug-ins.
#include "tools/sorvane-probe/ProbeCommands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace probe {
std::vector<Command>& commands() {
    static std::vector<Command> table;
    return table;
}
} // namespace probe

// --help prints the usage on stdout; a usage error prints it on stderr, exit 2.
static void usage(std::FILE* out) {
    std::fprintf(out, "usage: sorvane-probe COMMAND [ARGS...]\ncommands:\n");
    auto list = probe::commands();
    std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.name < b.name; });
    for (auto& c : list)
        std::fprintf(out, "  %s %s\n", c.name.c_str(), c.usage.c_str());
}

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    for (auto& c : probe::commands()) {
        if (c.name == argv[1]) {
            std::vector<std::string> args(argv + 2, argv + argc);
            try {
                return c.run(args);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "sorvane-probe %s: %s\n", argv[1], e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "sorvane-probe: unknown command '%s'\n", argv[1]);
    usage(stderr);
    return 2;
}
