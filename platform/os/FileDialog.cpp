/*
 * Shows file dialogs and warning boxes by running zenity or kdialog as a child process. Both show
 * and showWarning ask dialogTool for the program, turn the request into that program's arguments
 * and hand them to process::run. From there show maps the exit state to a Status and splits the
 * printed text into paths. Nothing is cached between calls, so a changed PATH or
 * SORVANE_FILE_DIALOG takes effect at the next one.
 */
#include "platform/os/FileDialog.h"

#include <cstdlib>

#include "platform/os/ChildProcess.h"

namespace sorvane::dialog {

namespace {

// The trailing slash makes zenity start inside the folder instead of taking its last part as a
// file name. An empty folder stays empty, so callers can tell that no start was given.
std::string withSlash(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

std::string joined(const std::vector<std::string>& patterns) {
    std::string s;
    for (const auto& p : patterns) s += (s.empty() ? "" : " ") + p;
    return s;
}

// '|' separates name and patterns in both tools' filter syntax.
std::string safeName(std::string name) {
    // A '|' in a name would shift the split, and a newline would begin a new entry in kdialog's
    // filter list.
    for (char& c : name) {
        if (c == '|' || c == '\n') c = ' ';
    }
    return name;
}

std::vector<std::string> zenityArguments(const Request& r) {
    std::vector<std::string> a = {"zenity", "--file-selection", "--title=" + r.title};
    switch (r.mode) {
    case Mode::Open: break;
    case Mode::Save: a.push_back("--save"); break;
    // Zenity's default separator is '|', which a file name may hold; a newline matches the split
    // in show.
    case Mode::OpenMultiple: a.push_back("--multiple"); a.push_back("--separator=\n"); break;
    case Mode::Folder: a.push_back("--directory"); break;
    }
    std::string start = withSlash(r.folder);
    if (r.mode == Mode::Save) start += r.suggestedName;
    if (!start.empty()) a.push_back("--filename=" + start);
    for (const auto& f : r.filters) a.push_back("--file-filter=" + safeName(f.name) + " | " + joined(f.patterns));
    if (r.ownerWindow) a.push_back("--attach=" + std::to_string(r.ownerWindow));
    return a;
}

std::vector<std::string> kdialogArguments(const Request& r) {
    std::vector<std::string> a = {"kdialog", "--title", r.title};
    if (r.ownerWindow) {
        a.push_back("--attach");
        a.push_back(std::to_string(r.ownerWindow));
    }
    std::string start = withSlash(r.folder);
    if (r.mode == Mode::Save) start += r.suggestedName;
    // kdialog takes the start folder by position, so a filter after it needs something in that
    // place.
    if (start.empty()) start = ".";
    std::string filter;
    for (const auto& f : r.filters) {
        // The patterns come first here, the reverse of zenity: name Tuning with *.tun and *.scl
        // gives "*.tun *.scl|Tuning".
        filter += (filter.empty() ? "" : "\n") + joined(f.patterns) + "|" + safeName(f.name);
    }
    switch (r.mode) {
    case Mode::Open: a.insert(a.end(), {"--getopenfilename", start}); break;
    case Mode::Save: a.insert(a.end(), {"--getsavefilename", start}); break;
    case Mode::OpenMultiple: a.insert(a.end(), {"--multiple", "--separate-output", "--getopenfilename", start}); break;
    case Mode::Folder: a.insert(a.end(), {"--getexistingdirectory", start}); break;
    }
    if (r.mode != Mode::Folder && !filter.empty()) a.push_back(filter);
    return a;
}

} // namespace

std::string dialogTool() {
    if (const char* forced = std::getenv("SORVANE_FILE_DIALOG"); forced && *forced) {
        const std::string tool = forced;
        if ((tool == "zenity" || tool == "kdialog") && !process::findInPath(tool).empty()) return tool;
        // A forced tool that is unknown or not in PATH gives no tool; the other one is not tried.
        return {};
    }
    for (const char* tool : {"zenity", "kdialog"}) {
        if (!process::findInPath(tool).empty()) return tool;
    }
    return {};
}

std::vector<std::string> dialogArguments(const std::string& tool, const Request& request) {
    return tool == "kdialog" ? kdialogArguments(request) : zenityArguments(request);
}

Result show(const Request& request) {
    Result result;
    const std::string tool = dialogTool();
    if (tool.empty()) {
        result.status = Status::NoTool;
        return result;
    }
    const process::Result run = process::run(dialogArguments(tool, request), request.timeoutSeconds * 1000);
    // The status is still its default, Failed.
    if (!run.started) return result;
    // A program ended by the timeout has no exit code of 1, so timedOut is tested as well, ahead
    // of the general failure check.
    if (run.timedOut || run.exitCode == 1) { // 1: cancelled or closed
        result.status = Status::Cancelled;
        return result;
    }
    if (run.exitCode != 0) return result;
    std::size_t start = 0;
    const std::string& out = run.output;
    // "/a\n/b\n" gives "/a" (start 0, end 2) and "/b" (start 3, end 5), then start 6 ends the
    // loop. Empty lines are skipped, and a last line without a newline still counts.
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) result.paths.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    if (request.mode != Mode::OpenMultiple && result.paths.size() > 1) result.paths.resize(1);
    result.status = result.paths.empty() ? Status::Cancelled : Status::Chosen;
    return result;
}

std::vector<std::string> warningArguments(const std::string& tool, const std::string& caption,
                                          const std::string& text, unsigned long ownerWindow) {
    if (tool == "kdialog") {
        std::vector<std::string> a = {"kdialog", "--title", caption};
        if (ownerWindow) a.insert(a.end(), {"--attach", std::to_string(ownerWindow)});
        a.insert(a.end(), {"--sorry", text});
        return a;
    }
    // Without --no-markup zenity would read '<' and '&' in the text as markup.
    std::vector<std::string> a = {"zenity", "--warning", "--no-markup", "--title=" + caption, "--text=" + text};
    if (ownerWindow) a.push_back("--attach=" + std::to_string(ownerWindow));
    return a;
}

bool showWarning(const std::string& caption, const std::string& text, unsigned long ownerWindow) {
    const std::string tool = dialogTool();
    if (tool.empty()) return false;
    return process::run(warningArguments(tool, caption, text, ownerWindow)).started;
}

} // namespace sorvane::dialog
