// A run of its own for commands that start a tuning source: a private
// segment, library folder and configuration; the command runs in a child.
#pragma once

#include <string>
#include <vector>

namespace probe {

// In the parent: runs the command again in a child with the environment set
// and exits with its status. In the child: answers true.
bool prepareEnvironment(const char* command, const std::vector<std::string>& args);

// Ends a parent that only waited for its child, with the child's status.
[[noreturn]] void exitAfterChild(int status);

} // namespace probe
