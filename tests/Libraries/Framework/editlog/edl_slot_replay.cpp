// edl-slot-replay: runs edit-log scripts and prints the stacks after each line.
// Usage: edl-slot-replay [LINE...]   (reads lines from stdin without arguments)
// Exit 0 fine, 1 a line the script refuses, 2 usage.

#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <cstring>
#include <iostream>
#include <string>

namespace {

void usage(std::ostream& out) {
    out << "usage: edl-slot-replay [LINE...]   (without LINEs, reads lines from stdin)\n";
}

int runLine(ScriptLog& log, const std::string& line) {
    std::string error;
    if (!log.push(line, &error)) {
        std::cerr << "edl-slot-replay: " << error << "\n";
        return 1;
    }
    log.run();
    std::cout << "undo: " << log.undoText() << "\n";
    std::cout << "redo: " << log.redoText() << "\n";
    std::cout << "slots:";
    for (int v : log.slots)
        std::cout << ' ' << v;
    std::cout << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ScriptLog log;
    int status = 0;
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        usage(std::cout);
        return 0;
    }
    // Script lines never start with "--": such an argument is a mistyped option.
    for (int i = 1; i < argc; ++i) {
        if (!std::strncmp(argv[i], "--", 2)) {
            std::cerr << "edl-slot-replay: unknown option " << argv[i] << "\n";
            usage(std::cerr);
            return 2;
        }
    }
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            status |= runLine(log, argv[i]);
        return status;
    }
    std::string line;
    while (std::getline(std::cin, line))
        status |= runLine(log, line);
    return status;
}
