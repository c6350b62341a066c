// The editors' file dialogs with fixed kinds, owned by the frame's window, and
// folder listing. Tests answer the dialogs through setDialogAnswerHook.
// UI thread (the dialogs are modal).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/vst2/VstStructs.h"

namespace VSTGUI {
class CFrame;
}

struct DialogAsk {
    enum Kind { OpenFile, SaveFile, OpenFiles, Folder } kind = OpenFile;
    std::string title;
    std::string initialPath;
    std::vector<VstFileType> types;
};
// Answers a dialog instead of showing it: non-zero for confirmed, with the
// chosen paths filled in. Null hook: see setUnansweredDialogHandler.
using DialogAnswerHook = std::function<int(const DialogAsk& ask, std::vector<std::string>& paths)>;
void setDialogAnswerHook(DialogAnswerHook hook);
// Told of a dialog no hook answers, which is then cancelled instead of shown;
// test programs set one for good that fails the test. Null: the real dialog.
using UnansweredDialogHandler = std::function<void(const DialogAsk& ask)>;
void setUnansweredDialogHandler(UnansweredDialogHandler handler);

// Each answers non-zero when the user confirmed; the buffer is emptied first.
int askOpenFile(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                std::size_t size, VstFileType* types, int count);
int askSaveFile(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                std::size_t size, VstFileType* type);
int askFileOfType(VSTGUI::CFrame* frame, bool load, const char* title, const char* initialPath, char* returnPath,
                  std::size_t size, const char* extension, const char* typeName);
int askOpenFiles(VSTGUI::CFrame* frame, const char* title, const char* initialPath, std::vector<std::string>& paths,
                 VstFileType* types, int count);
int askFolder(VSTGUI::CFrame* frame, const char* title, const char* initialPath, std::vector<std::string>& paths,
              VstFileType* types, int count);
int askFolderPath(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                  std::size_t size);

// A file type record from a name and an extension (cut to the fields).
VstFileType makeFileType(const char* name, const char* extension);

// Folder listing (see sorvane::kits::listFolder).
void listFolder(const char* folder, std::vector<std::string>& list, bool withFolders);
