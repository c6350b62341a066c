/*
 * Provides the command-line help as one fixed text, the exit code that goes with a refused command
 * line, and the test for a help request. The text is typed by hand and shares no constants with
 * the code that parses the options. A change to an option in takeWindowOptions, for instance, has
 * to be repeated here. None of the functions keeps state or changes argv.
 */
#include "tools/editor-snapshot/Usage.h"

#include <cstring>

// The stream is chosen by the caller, so the same text serves both a help request and an error.
// The stream stays open, and the result of the write is not reported.
void printUsage(std::FILE* to) {
    // The adjacent literals join into a single string, so a comma between two of them would break
    // the call. fputs adds no newline, which is why each line carries its own \n. It also does no
    // formatting: a percent sign added here would print as it stands, while double quotes and
    // backslashes still need escaping.
    std::fputs(
        "usage: editor_snapshot (--scene NAME | --draw FILE) [--backend sw|gl] [--scale 1|2] [--time MS]\n"
        "                       --out FILE.png\n"
        "       editor_snapshot --layout FILE [--enum FILE] [--dump-tree] [--out FILE.png] [--scale 1|2]\n"
        "                       [--window [--hold S] [--print-window]]\n"
        "       editor_snapshot --editor probe [--layout FILE [--enum FILE]] [--dump-tree] [--out FILE.png]\n"
        "                       [--scale 1|2] [--backend sw|gl] [--zoom Z] [--strip on|off] [--frames N]\n"
        "                       [--stats] [--window [--hold S] [--print-window]]\n"
        "       editor_snapshot --editor zirade [--state FILE] [--layout FILE] [--backend sw|gl] [--zoom Z]\n"
        "                       [--scale S] [--drive FILE [--expect FILE]] [--out FILE.png] [--dump-tree]\n"
        "                       [--window [--menu-shot FILE.png]]\n"
        "       editor_snapshot --editor client [--backend sw|gl] [--scale S] [--drive FILE [--expect FILE]]\n"
        "                       [--out FILE.png] [--window]\n"
        "       editor_snapshot --preset-menu DIR --extension EXT\n"
        "       editor_snapshot --help\n"
        "  --window opens the layout or editor in a top-level X window; --out then writes the window's\n"
        "  pixels. Exit 0 done, 1 an input, output or display error, 2 a usage error or a draw script\n"
        "  line that does not parse (its number on stderr).\n"
        "  --scale S (0.5..4, headless) is the host's content scale given to the editor's setZoom;\n"
        "  pictures are then drawn at the frame's pixel scale.\n"
        "  --editor zirade runs the tuning source's Plug and editor in a private HOME and segment and\n"
        "  drives it with a script, one transcript on stdout. Script lines: press|move|release|dblclick P\n"
        "  [buttons] [mods], wheel P D [h] [mods], key NAME [mods], type \"TEXT\", wait MS, menu PATH|cancel,\n"
        "  pass, drop 0|1|2, dump, tag T V [gesture], enter T \"TEXT\", click T [right] [mods],\n"
        "  dialog PATH...|cancel, dropfiles T PATH..., dropsteps P STEPS (tuning-table steps as 2,5),\n"
        "  entry {JSON}, midi S D1 [D2], drain, tick [N], relayout, host T V, undo, redo,\n"
        "  prefs NAME=VALUE, settings {JSON}, close-editor, open-editor, print edl|host|learn|scale JSONPATH|\n"
        "  tag T|menu T|style T|keys|views|point P|window|layout|boxes|columns|cells L|flags|commands|harmonics|\n"
        "  calls|tooltip T|popups (in a window: the mapped popups and whether the pointer is grabbed), png FILE.\n"
        "  P is X Y or @NAME[:ROW[:COL]] [DX DY];\n"
        "  T a tag's enum name or number. The editor's own state: view KEY=VALUE..., select STEP...,\n"
        "  learn N, lock table, unlock table. The editor's menus: build NAME..., popup T, modclick T [right]\n"
        "  [mods], scalemidi CONTROL MIDI STEP [morph], presetfolder DIR, print menutree T.\n"
        "  With --window the script's input goes through XTest to the editor in an X window (software,\n"
        "  zoom 1). Exit 1 also for a transcript that differs from --expect or a gesture left open.\n"
        "  --editor client runs the MIDI client's Plug and editor the same way, with a tuning master in the\n"
        "  process and in-memory MIDI ports. Script lines: master publish FILE.scl|name \"TEXT\"|save FILE|\n"
        "  bypass on|off|none,\n"
        "  ports out \"A|B\", param NAME=VALUE, tag T V, enter T \"TEXT\", tick [N], print status|visible|tooltip T|strip,\n"
        "  expect param NAME=VALUE, png FILE; the client's menus: panic N, block (one block of the Plug,\n"
        "  its host events printed), preset K (the K-th entry after the presets), dialog PATH [default]|cancel\n"
        "  (with default the proposed file name inside folder PATH), manual DIR [system] (system: opened by the\n"
        "  frame's help opener), print presetmenu|alerts|window; and the input lines above with click T.\n"
        "  With --window the input goes through XTest to the editor in an X window (software), and the\n"
        "  window's idle shows alerts as transcript lines (alert \"CAPTION\" \"TEXT\").\n",
        to);
}

// The 2 has to agree with the exit codes listed in the text above. Returning it instead of exiting
// lets the caller pass it on from main and run its destructors.
int usageError() {
    printUsage(stderr);
    return 2;
}

// Compares whole arguments at every position without knowing which are option values, so "--out
// -h" counts as a request for help. Order matters next to takeWindowOptions: "--hold --help"
// answers true here, but there it is a bad hold value and gives false.
bool wantsHelp(int argc, char** argv) {
    // Starts at 1 to skip the program's own name; with no further arguments the loop does not run
    // and the answer is false.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}
