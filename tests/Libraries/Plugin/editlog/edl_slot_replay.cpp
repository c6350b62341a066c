// edl-slot-replay: runs edit-log scripts and prints the stacks after each line.
// Usage: edl-slot-replay [script...]   (reads lines from stdin without arguments)

#include "tests/Libraries/Plugin/editlog/EditLogScript.h"

#include <iostream>
#include <string>

namespace {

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
