#include "tools/editor-snapshot/Usage.h"

#include <cstring>

void printUsage(std::FILE* to) {
    std::fputs(
        "usage: editor_snapshot (--scene NAME | --draw FILE) [--backend sw|gl] [--scale 1|2] [--time MS]\n"
        "                       --out FILE.png\n"
        "       editor_snapshot --layout FILE [--enum FILE] [--dump-tree] [--out FILE.png] [--scale 1|2]\n"
        "                       [--window [--hold S] [--print-window]]\n"
        "       editor_snapshot --editor probe [--layout FILE [--enum FILE]] [--dump-tree] [--out FILE.png]\n"
        "                       [--scale 1|2] [--backend sw|gl] [--zoom Z] [--strip on|off] [--frames N]\n"
        "                       [--stats] [--window [--hold S] [--print-window]]\n"
        "       editor_snapshot --preset-menu DIR --extension EXT\n"
        "       editor_snapshot --help\n"
        "  --window opens the layout or editor in a top-level X window; --out then writes the window's\n"
        "  pixels. Exit 0 done, 1 an input, output or display error, 2 a usage error or a draw script\n"
        "  line that does not parse (its number on stderr).\n",
        to);
}

int usageError() {
    printUsage(stderr);
    return 2;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}
