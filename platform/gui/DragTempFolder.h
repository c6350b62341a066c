// Named binary drag items as files another program can take: each drop
// request writes them into a fresh private folder (mkdtemp, owner only) under
// the temporary directory and removes the folder of the request before; the
// last folder goes with this object, at the end of the drag. File names come
// from safeFileName, so no item name can leave its folder.
// UI thread only.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {

class CDropSource;

class DragTempFolder {
public:
    // base: where folders are made; empty takes $TMPDIR (when absolute) or /tmp.
    explicit DragTempFolder(std::string base = {});
    ~DragTempFolder();
    DragTempFolder(const DragTempFolder&) = delete;
    DragTempFolder& operator=(const DragTempFolder&) = delete;

    // The drop list in entry order: file paths as given, named binaries as the
    // files written for them. An item that cannot be written is left out.
    std::vector<std::string> write(const CDropSource& source);
    // Deletes the files written and their folder.
    void clear();
    const std::string& folder() const { return dir; }

    // One file name from an item's name (the product's one rule, see
    // platform/os/SafeFileName.h); "", "." and ".." give "item".
    static std::string safeFileName(const std::string& name);

private:
    std::string base;
    std::string dir;
    std::vector<std::string> files; // names inside dir
};

} // namespace VSTGUI
