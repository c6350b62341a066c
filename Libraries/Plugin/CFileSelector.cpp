/*
 * Translates a file selection record into a dialog request, shows the dialog and writes the chosen
 * paths back into the record. run() remembers the record, has makeRequest() build the request,
 * then fills the caller's buffer or allocates the result. The destructor frees those allocations
 * through the remembered record, so the record must outlive the selector, and results must be
 * copied before the selector goes. The free functions at the end build a record on the stack and
 * keep to that order.
 */
#include "Libraries/Plugin/CFileSelector.h"

#include <sys/stat.h>

#include <cstring>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/os/KnownFolders.h"

namespace dialog = sorvane::dialog;

namespace {

// Longest joined pattern text of "All supported types".
constexpr std::size_t kMaxJoinedPatterns = 1020;

bool isFolder(const std::string& path) {
    // stat follows symbolic links, so a link to a folder counts as a folder; an empty path or a
    // failed stat does not.
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a fixed-size text field; strnlen stops at size, so a field filled to its last byte
// without a NUL is not read past its end.
std::string boundedText(const char* text, std::size_t size) {
    return text ? std::string(text, strnlen(text, size)) : std::string();
}

std::string patternOf(const VstFileType& type) {
    return "*." + boundedText(type.mimeType1, sizeof type.mimeType1);
}

} // namespace

CFileSelector::CFileSelector(void* ownerWindow) : owner(ownerWindow) {}

CFileSelector::~CFileSelector() {
    if (!record) return;
    // A returnPath supplied by the caller is left alone; only one allocated in run() is freed
    // here.
    if (ownsReturnPath) {
        delete[] record->returnPath;
        record->returnPath = nullptr;
        record->sizeReturnPath = 0;
    }
    if (record->command == kVstMultipleFilesLoad && record->returnMultiplePaths) {
        for (int32_t i = 0; i < record->nbReturnPath; ++i) delete[] record->returnMultiplePaths[i];
        delete[] record->returnMultiplePaths;
        record->returnMultiplePaths = nullptr;
        record->nbReturnPath = 0;
    }
}

dialog::Request CFileSelector::makeRequest(const VstFileSelect* r) const {
    dialog::Request request;
    switch (r->command) {
    case kVstFileSave: request.mode = dialog::Mode::Save; break;
    case kVstMultipleFilesLoad: request.mode = dialog::Mode::OpenMultiple; break;
    case kVstDirectorySelect: request.mode = dialog::Mode::Folder; break;
    default: request.mode = dialog::Mode::Open; break;
    }
    request.title = boundedText(r->title, sizeof r->title);
    request.ownerWindow = reinterpret_cast<unsigned long>(owner);
    request.timeoutSeconds = timeoutSeconds;

    // Without a type list the record's count is ignored, so the loops below never index a null
    // array.
    const int32_t count = r->fileTypes ? r->nbFileTypes : 0;
    if (request.mode == dialog::Mode::Open || request.mode == dialog::Mode::OpenMultiple) {
        // With a single type the combined filter would only repeat that type's own filter.
        if (count >= 2) {
            dialog::Filter all{"All supported types", {}};
            std::size_t length = 0;
            for (int32_t i = 0; i < count; ++i) {
                std::string p = patternOf(r->fileTypes[i]);
                // Each pattern counts one extra character for a separator: "*.wav" counts 6, so
                // 170 of them reach exactly 1020 and the next one ends the list. Types left out
                // here still get their own filter below.
                if (length + p.size() + 1 > kMaxJoinedPatterns) break;
                length += p.size() + 1;
                all.patterns.push_back(p);
            }
            request.filters.push_back(all);
        }
        for (int32_t i = 0; i < count; ++i) {
            request.filters.push_back({boundedText(r->fileTypes[i].name, sizeof r->fileTypes[i].name),
                                       {patternOf(r->fileTypes[i])}});
        }
        request.filters.push_back({"All files", {"*"}});
    } else if (request.mode == dialog::Mode::Save) {
        for (int32_t i = 0; i < count; ++i) {
            request.filters.push_back({boundedText(r->fileTypes[i].name, sizeof r->fileTypes[i].name),
                                       {patternOf(r->fileTypes[i])}});
        }
    }

    std::string initial = r->initialPath ? r->initialPath : "";
    // A save path that is not a folder is split at its last slash: "/songs/take.wav" suggests
    // "take.wav" and starts in "/songs". A bare "take.wav" leaves the folder empty, so the
    // fallbacks below choose it.
    if (request.mode == dialog::Mode::Save && !isFolder(initial)) {
        const std::size_t slash = initial.rfind('/');
        request.suggestedName = slash == std::string::npos ? initial : initial.substr(slash + 1);
        initial = slash == std::string::npos ? std::string() : initial.substr(0, slash);
    }
    // The first existing folder wins: the caller's, then documents, then desktop. If none exists
    // the folder stays empty, which run() takes as a reason not to show a dialog.
    if (isFolder(initial)) {
        request.folder = initial;
    } else if (isFolder(sorvane::folders::documents())) {
        request.folder = sorvane::folders::documents();
    } else if (isFolder(sorvane::folders::desktop())) {
        request.folder = sorvane::folders::desktop();
    }
    return request;
}

int32_t CFileSelector::run(VstFileSelect* r) {
    if (!r) return 0;
    record = r;
    r->nbReturnPath = 0;
    // Emptied up front, so a cancelled or refused choice leaves an empty string in the caller's
    // buffer.
    if (r->returnPath && r->sizeReturnPath > 0) r->returnPath[0] = '\0';

    const dialog::Request request = makeRequest(r);
    if (request.folder.empty()) return 0; // no folder to start in
    const dialog::Result result = dialog::show(request);
    if (result.status == dialog::Status::NoTool) {
        Alerts::instance().add(brandName() + " : File Dialog",
                               "No file dialog is available: install zenity (or kdialog) to choose files.");
        return 0;
    }
    if (result.status != dialog::Status::Chosen || result.paths.empty()) return 0;

    if (r->command == kVstMultipleFilesLoad) {
        r->returnMultiplePaths = new char*[result.paths.size()];
        ownsReturnPath = false;
        for (const std::string& p : result.paths) {
            char* copy = new char[p.size() + 1];
            std::memcpy(copy, p.c_str(), p.size() + 1);
            // nbReturnPath counts the filled slots, and the destructor uses the same count to free
            // them.
            r->returnMultiplePaths[r->nbReturnPath++] = copy;
        }
        return r->nbReturnPath;
    }
    const std::string& path = result.paths.front();
    if (r->returnPath) {
        // The closing NUL needs room too: a path of 255 bytes needs a buffer of 256.
        if (r->sizeReturnPath <= 0 || path.size() + 1 > static_cast<std::size_t>(r->sizeReturnPath)) return 0;
        std::memcpy(r->returnPath, path.c_str(), path.size() + 1);
    } else {
        // No buffer was supplied, so one of the exact size is made; it lives until the selector is
        // destroyed.
        r->returnPath = new char[path.size() + 1];
        std::memcpy(r->returnPath, path.c_str(), path.size() + 1);
        r->sizeReturnPath = static_cast<int32_t>(path.size() + 1);
        ownsReturnPath = true;
    }
    r->nbReturnPath = 1;
    return 1;
}

namespace {

// Fills a zeroed record for the helpers below. A long title is cut to its field, while initialPath
// and the type list are only pointed to and must stay valid during the call.
VstFileSelect makeRecord(int32_t command, const char* title, const char* initialPath, VstFileType* types,
                         int32_t count) {
    VstFileSelect r{};
    r.command = command;
    r.type = kVstFileType;
    r.fileTypes = types;
    r.nbFileTypes = types ? count : 0;
    std::snprintf(r.title, sizeof r.title, "%s", title ? title : "");
    r.initialPath = const_cast<char*>(initialPath);
    return r;
}

} // namespace

int32_t selectFile(void* ownerWindow, bool save, const char* title, const char* initialPath, char* returnBuffer,
                   std::size_t bufferSize, VstFileType* fileTypes, int32_t count) {
    // A null buffer is refused here because run() would answer it with an allocation of its own,
    // which this caller would never see.
    if (!returnBuffer || bufferSize == 0) return 0;
    VstFileSelect r = makeRecord(save ? kVstFileSave : kVstFileLoad, title, initialPath, fileTypes, count);
    r.returnPath = returnBuffer;
    r.sizeReturnPath = static_cast<int32_t>(bufferSize);
    CFileSelector selector(ownerWindow);
    return selector.run(&r);
}

int32_t selectFilesOrFolder(void* ownerWindow, bool severalFiles, const char* title, const char* initialPath,
                            std::vector<std::string>& paths, VstFileType* fileTypes, int32_t count) {
    VstFileSelect r = makeRecord(severalFiles ? kVstMultipleFilesLoad : kVstDirectorySelect, title, initialPath,
                                 severalFiles ? fileTypes : nullptr, count);
    CFileSelector selector(ownerWindow);
    const int32_t n = selector.run(&r);
    if (severalFiles) {
        // Copied while the selector still lives, since its destructor frees these strings. After a
        // cancel the count is 0 and nothing is appended.
        for (int32_t i = 0; i < r.nbReturnPath; ++i) paths.emplace_back(r.returnMultiplePaths[i]);
    } else {
        paths.emplace_back(r.returnPath ? r.returnPath : "");
    }
    return n;
}

int32_t selectFolder(void* ownerWindow, const char* title, const char* initialPath, char* returnBuffer,
                     std::size_t bufferSize) {
    // Same guard as in selectFile: the result has to land in the caller's buffer.
    if (!returnBuffer || bufferSize == 0) return 0;
    VstFileSelect r = makeRecord(kVstDirectorySelect, title, initialPath, nullptr, 0);
    r.returnPath = returnBuffer;
    r.sizeReturnPath = static_cast<int32_t>(bufferSize);
    CFileSelector selector(ownerWindow);
    return selector.run(&r);
}
