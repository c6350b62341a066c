// edl-replay STATE SCRIPT [--print state|parameters|published|forwarded|stacks|counts|midi|grid]...
//            [--check-undo-roundtrip] [--check-published]
// Loads STATE (state JSON, uncompressed) into a headless tuning source with
// a recording editor, runs SCRIPT (JSON Lines of entries and ops), drains the
// edit log and prints what was asked for, each after "== NAME" (the state
// ends with all 292 macro parameters; "parameters" prints only those; "midi"
// the held and sounding keys, the per-degree held counters and the messages
// left for the host; "grid" the grid's model and state and what the grid
// double set up by {"op":"grid"} was asked and sent). Exit 0; 1
// when a check fails; 2 when the state or the script cannot be read.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"
#include "tools/sorvane-probe/replay/ReplaySession.h"

namespace {

const char* const kUsage =
    "STATE SCRIPT [--print state|parameters|published|forwarded|stacks|counts|midi|grid]... [--check-undo-roundtrip] [--check-published]"
    "   replay scripted edits (JSON Lines: {\"kind\":K,...} entries; {\"op\":\"undo|redo|group-start|group-end|"
    "drain|now|param|load-state|editor|grid\",...}; # comments; files relative to the script)";

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return !in.bad();
}

int usage() {
    std::fprintf(stderr, "usage: sorvane-probe edl-replay %s\n", kUsage);
    return 2;
}

int runReplay(const std::vector<std::string>& args) {
    std::vector<std::string> files, prints;
    bool checkUndo = false, checkPublished = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--print" && i + 1 < args.size()) {
            const std::string& what = args[++i];
            if (what != "state" && what != "parameters" && what != "published" && what != "forwarded" && what != "stacks" && what != "counts" &&
                what != "midi" && what != "grid")
                return usage();
            prints.push_back(what);
        } else if (a == "--check-undo-roundtrip") {
            checkUndo = true;
        } else if (a == "--check-published") {
            checkPublished = true;
        } else if (a.rfind("--", 0) == 0) {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return usage();
    if (prints.empty()) prints.push_back("state");

    // Both files are read before anything runs: an unreadable one changes nothing.
    std::string stateText, scriptText;
    if (!readFile(files[0], stateText)) {
        std::fprintf(stderr, "%s: cannot read the file\n", files[0].c_str());
        return 2;
    }
    if (!readFile(files[1], scriptText)) {
        std::fprintf(stderr, "%s: cannot read the file\n", files[1].c_str());
        return 2;
    }
    if (!probe::prepareEnvironment("edl-replay", args)) return 1;

    zirade::ReplaySession session;
    std::string error;
    if (!session.loadState(stateText, error)) {
        std::fprintf(stderr, "%s: %s\n", files[0].c_str(), error.c_str());
        return 2;
    }
    session.markStart();
    const std::string afterLoad = session.stateText();
    session.setScriptFolder(std::filesystem::absolute(files[1]).parent_path().string());

    std::istringstream script(scriptText);
    std::string line;
    for (int n = 1; std::getline(script, line); ++n) {
        if (!session.runLine(line, error)) {
            std::fprintf(stderr, "line %d: %s\n", n, error.c_str());
            return 2;
        }
    }
    if (!session.drain()) {
        std::fprintf(stderr, "the edit log did not become idle\n");
        return 1;
    }
    const std::string afterScript = session.stateText();

    for (const std::string& what : prints) {
        std::string text;
        if (what == "state") text = afterScript;
        else if (what == "parameters") text = session.macroParametersText();
        else if (what == "published") text = session.publishedText();
        else if (what == "forwarded") text = session.forwardedText();
        else if (what == "stacks") text = session.stacksText();
        else if (what == "midi") text = session.midiText();
        else if (what == "grid") text = session.gridText();
        else text = session.countsText();
        std::printf("== %s\n%s", what.c_str(), text.c_str());
    }
    std::fflush(stdout);

    // The round trip first: it ends in the script's state, drained, where the
    // publication check (which may run a full update) looks last.
    int status = 0;
    if (checkUndo) {
        if (std::string failure = session.checkUndoRoundTrip(afterLoad, afterScript); !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            status = 1;
        }
    }
    if (checkPublished) {
        if (std::string failure = session.checkPublished(); !failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            status = 1;
        }
    }
    return status;
}

} // namespace

SORVANE_PROBE_COMMAND("edl-replay", kUsage, runReplay);
