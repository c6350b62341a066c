// editor_snapshot's usage text: --help prints it on stdout, a command line it
// cannot take prints it on stderr and exits 2.
#pragma once

#include <cstdio>

void printUsage(std::FILE* to);
// Prints the usage on stderr; answers the exit code of a usage error.
int usageError();
// True when argv asks for --help (or -h).
bool wantsHelp(int argc, char** argv);
