// File and folder dialogs shown by zenity (or kdialog), started with an
// argument vector: titles, names and paths are never read by a shell.
#pragma once

#include <string>
#include <vector>

namespace sorvane::dialog {

enum class Mode { Open, Save, OpenMultiple, Folder };

struct Filter {
    std::string name;
    std::vector<std::string> patterns; // "*.tun"
};

struct Request {
    Mode mode = Mode::Open;
    std::string title;
    std::string folder;        // where to start; "" for the tool's choice
    std::string suggestedName; // Save only
    std::vector<Filter> filters;
    unsigned long ownerWindow = 0; // X11 window the dialog belongs to; 0 for none
    int timeoutSeconds = 0;        // the dialog is closed (cancelled) after this; 0: never
};

enum class Status { Chosen, Cancelled, NoTool, Failed };

struct Result {
    Status status = Status::Failed;
    std::vector<std::string> paths;
};

// The tool used: $SORVANE_FILE_DIALOG ("zenity" or "kdialog") when set, else
// zenity, else kdialog found in PATH; "" when there is none.
std::string dialogTool();

// The argument vector the tool is started with.
std::vector<std::string> dialogArguments(const std::string& tool, const Request& request);

Result show(const Request& request);

// A modal warning box (the alert presenter's window): zenity --warning (or
// kdialog --sorry) with the texts shown literally. False when no tool ran.
bool showWarning(const std::string& caption, const std::string& text, unsigned long ownerWindow = 0);
std::vector<std::string> warningArguments(const std::string& tool, const std::string& caption,
                                          const std::string& text, unsigned long ownerWindow = 0);

} // namespace sorvane::dialog
