// Shows the file dialog a VstFileSelect record asks for and fills in its
// results. The dialog is zenity (or kdialog); without either an alert says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/FileDialog.h"
#include "platform/vst2/VstStructs.h"

class CFileSelector {
public:
    // ownerWindow: the X11 window the dialog belongs to (null for none).
    explicit CFileSelector(void* ownerWindow);
    ~CFileSelector();
    CFileSelector(const CFileSelector&) = delete;
    CFileSelector& operator=(const CFileSelector&) = delete;

    // Number of paths returned; 0 when cancelled or anything failed. A chosen
    // path that does not fit the caller's buffer is refused, never cut.
    int32_t run(VstFileSelect* record);

    // Builds the request run() shows (exposed for tests).
    sorvane::dialog::Request makeRequest(const VstFileSelect* record) const;
    void setTimeoutSeconds(int seconds) { timeoutSeconds = seconds; }

private:
    void* owner;
    VstFileSelect* record = nullptr;
    bool ownsReturnPath = false;
    int timeoutSeconds = 0;
};

// Open (save = false) or save one file; the path goes into returnBuffer.
int32_t selectFile(void* ownerWindow, bool save, const char* title, const char* initialPath, char* returnBuffer,
                   std::size_t bufferSize, VstFileType* fileTypes, int32_t count);
// Several files (every chosen path is appended) or a folder (its path is
// appended, empty when nothing was chosen).
int32_t selectFilesOrFolder(void* ownerWindow, bool severalFiles, const char* title, const char* initialPath,
                            std::vector<std::string>& paths, VstFileType* fileTypes, int32_t count);
int32_t selectFolder(void* ownerWindow, const char* title, const char* initialPath, char* returnBuffer,
                     std::size_t bufferSize);
