/*
 * Puts modal file and folder questions to the platform selectors, or to a replacement callback
 * when one is set. A call takes a copy of the current hook first; if that copy is non-empty, the
 * request is packed into a DialogAsk and the hook's answer goes back through the same buffer or
 * list the real dialog would fill. Otherwise the frame's system window becomes the owner of the
 * real selector. The two hooks are the shared state, guarded by one mutex.
 */
#include "Libraries/Editor/FileDialogs.h"

#include <cstring>
#include <mutex>

#include "Libraries/Plugin/CFileSelector.h"
#include "platform/gui/CFrame.h"
#include "platform/kits/ListFolder.h"

namespace {

// Guards both hooks below; held just while they are copied or replaced, not while one runs.
std::mutex hookMutex;
DialogAnswerHook answerHook;
DialogAnswerHook unansweredHook;

// Returns a copy, so the lock is released before the hook is called. A hook may therefore call
// setDialogAnswerHook itself without deadlocking. The answering hook wins over the unanswered
// handler; an empty result means the real dialog is shown.
DialogAnswerHook currentHook() {
    std::lock_guard<std::mutex> g(hookMutex);
    return answerHook ? answerHook : unansweredHook;
}

void* ownerOf(VSTGUI::CFrame* frame) { return frame ? frame->getSystemWindow() : nullptr; }

// Copies everything into owned strings and records, so a hook may keep the DialogAsk after the
// call. Null texts become empty strings, since a std::string must not be built from null.
DialogAsk makeAsk(DialogAsk::Kind kind, const char* title, const char* initialPath, const VstFileType* types,
                  int count) {
    DialogAsk ask;
    ask.kind = kind;
    ask.title = title ? title : "";
    ask.initialPath = initialPath ? initialPath : "";
    // A null types pointer yields no types, whatever count says.
    for (int i = 0; types && i < count; ++i) {
        ask.types.push_back(types[i]);
    }
    return ask;
}

// One path into the caller's buffer; refused (0) when it does not fit.
int answerInto(const DialogAsk& ask, const DialogAnswerHook& hook, char* returnPath, std::size_t size) {
    std::vector<std::string> paths;
    const int ok = hook(ask, paths);
    // The extra one is for the terminating zero: a path of 9 characters needs a size of at least
    // 10. On refusal the buffer keeps the empty string the caller put there. Paths after the first
    // are ignored.
    if (!ok || paths.empty() || paths.front().size() + 1 > size) {
        return 0;
    }
    std::memcpy(returnPath, paths.front().c_str(), paths.front().size() + 1);
    return ok;
}

// Needs a size of at least 1. strncpy adds no terminator when the text fills the field, hence the
// explicit zero.
void copyCut(char* to, std::size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

} // namespace

void setDialogAnswerHook(DialogAnswerHook hook) {
    std::lock_guard<std::mutex> g(hookMutex);
    answerHook = std::move(hook);
}

void setUnansweredDialogHandler(UnansweredDialogHandler handler) {
    DialogAnswerHook cancel;
    // A null handler leaves cancel empty, which lets currentHook fall through to the real dialog.
    // Otherwise the handler is wrapped as a hook that reports the request and returns 0, the same
    // as a cancelled dialog.
    if (handler) {
        cancel = [handler = std::move(handler)](const DialogAsk& ask, std::vector<std::string>&) {
            handler(ask);
            return 0;
        };
    }
    std::lock_guard<std::mutex> g(hookMutex);
    unansweredHook = std::move(cancel);
}

VstFileType makeFileType(const char* name, const char* extension) {
    // Zeroed first, so fields not set here hold no stray bytes.
    VstFileType t{};
    copyCut(t.name, sizeof t.name, name);
    copyCut(t.macType, sizeof t.macType, extension);
    copyCut(t.dosType, sizeof t.dosType, extension);
    copyCut(t.unixType, sizeof t.unixType, extension);
    copyCut(t.mimeType1, sizeof t.mimeType1, extension);
    return t;
}

int askOpenFile(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                std::size_t size, VstFileType* types, int count) {
    // Checked before the buffer is emptied, because that write already needs one byte.
    if (!returnPath || size == 0) {
        return 0;
    }
    *returnPath = 0;
    if (auto hook = currentHook()) {
        return answerInto(makeAsk(DialogAsk::OpenFile, title, initialPath, types, count), hook, returnPath, size);
    }
    return selectFile(ownerOf(frame), false, title, initialPath, returnPath, size, types, count);
}

int askSaveFile(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                std::size_t size, VstFileType* type) {
    if (!returnPath || size == 0) {
        return 0;
    }
    *returnPath = 0;
    if (auto hook = currentHook()) {
        // A save request carries one type at most, so the count follows from whether the pointer
        // is null.
        return answerInto(makeAsk(DialogAsk::SaveFile, title, initialPath, type, type ? 1 : 0), hook, returnPath,
                          size);
    }
    return selectFile(ownerOf(frame), true, title, initialPath, returnPath, size, type, type ? 1 : 0);
}

int askFileOfType(VSTGUI::CFrame* frame, bool load, const char* title, const char* initialPath, char* returnPath,
                  std::size_t size, const char* extension, const char* typeName) {
    // The record lives on this stack frame and is passed by address, so it is valid just until the
    // call returns.
    VstFileType t = makeFileType(typeName, extension);
    return load ? askOpenFile(frame, title, initialPath, returnPath, size, &t, 1)
                : askSaveFile(frame, title, initialPath, returnPath, size, &t);
}

int askOpenFiles(VSTGUI::CFrame* frame, const char* title, const char* initialPath, std::vector<std::string>& paths,
                 VstFileType* types, int count) {
    if (auto hook = currentHook()) {
        // The hook fills a separate list, so a cancelled request leaves the caller's paths as they
        // were; confirmed ones are appended behind existing entries.
        std::vector<std::string> chosen;
        const int ok = hook(makeAsk(DialogAsk::OpenFiles, title, initialPath, types, count), chosen);
        if (ok) {
            paths.insert(paths.end(), chosen.begin(), chosen.end());
        }
        return ok;
    }
    return selectFilesOrFolder(ownerOf(frame), true, title, initialPath, paths, types, count);
}

int askFolder(VSTGUI::CFrame* frame, const char* title, const char* initialPath, std::vector<std::string>& paths,
              VstFileType* types, int count) {
    if (auto hook = currentHook()) {
        std::vector<std::string> chosen;
        const int ok = hook(makeAsk(DialogAsk::Folder, title, initialPath, types, count), chosen);
        // Unlike askOpenFiles, one entry is appended even on cancel: an empty string. Callers must
        // test the result, not whether the list grew.
        paths.push_back(ok && !chosen.empty() ? chosen.front() : std::string());
        return ok;
    }
    return selectFilesOrFolder(ownerOf(frame), false, title, initialPath, paths, types, count);
}

int askFolderPath(VSTGUI::CFrame* frame, const char* title, const char* initialPath, char* returnPath,
                  std::size_t size) {
    if (!returnPath || size == 0) {
        return 0;
    }
    *returnPath = 0;
    if (auto hook = currentHook()) {
        return answerInto(makeAsk(DialogAsk::Folder, title, initialPath, nullptr, 0), hook, returnPath, size);
    }
    return selectFolder(ownerOf(frame), title, initialPath, returnPath, size);
}

void listFolder(const char* folder, std::vector<std::string>& list, bool withFolders) {
    sorvane::kits::listFolder(folder, list, withFolders);
}
