// The editor's MIDI export folder: a fresh private folder (mkdtemp, 0700)
// under $TMPDIR when that is absolute, else /tmp, made anew for each export.
// Removing it deletes only the files this object wrote, never following a
// link, then the folder when it is empty.
// Threading: UI thread only.
#pragma once

#include <string>
#include <vector>

namespace zirade {

class ExportFolder {
public:
    // base: where folders are made; empty takes $TMPDIR (when absolute) or /tmp.
    explicit ExportFolder(std::string base = {}) : base_(std::move(base)) {}
    ~ExportFolder() { remove(); }
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    // Removes the previous folder and makes a new one; false when it cannot.
    bool make();
    void remove();
    // Ends with '/' while a folder exists; empty otherwise.
    const std::string& path() const { return path_; }
    bool exists() const { return !path_.empty(); }

    // Writes bytes as a new file of the safe form of name; a name already
    // written gets " (2)", " (3)" ... The written path, or empty on failure.
    std::string writeFile(const std::string& name, const void* data, std::size_t size);

    // Every regular file below folder (ending with '/'), depth first; names
    // starting with '.' and links are left out. An empty folder text adds nothing.
    static void listFilesRecursive(std::vector<std::string>& list, const std::string& folder);

private:
    std::string base_;
    std::string path_;
    std::vector<std::string> written_; // names inside path_
};

} // namespace zirade
