// The "Scales" folder as the insert menus show it, and the rules of the insert
// choices: which files count as scales, the order of entries, the insertion
// row of each menu and what "Load files..." takes. Each file entry keeps its
// own path, so a label never has to be turned back into a file name.
// Pure except walkScaleFolder, which reads the disk; any thread.
#pragma once

#include <string>
#include <vector>

namespace zirade::views {

inline constexpr const char* kScaleExtension = "RoredoRuzod";

struct ScaleFolderItem {
    std::string label;
    std::string path;  // the file, or the folder ending in '/'
    bool folder = false;
    std::vector<ScaleFolderItem> children;
};

// A menu's file extension: exactly "RoredoRuzod", "scl" or "tun".
bool isMenuScaleExtension(const std::string& extension);
// A chosen or dropped path: the same extensions without case.
bool hasScaleFileExtension(const std::string& path);
// An entry's label: the name up to its last '.', with " (scl)" or " (tun)".
std::string scaleFolderLabel(const std::string& name, bool folder);
// Files before folders, then the label's leading number (0 without one), then bytes.
bool scaleFolderBefore(const ScaleFolderItem& a, const ScaleFolderItem& b);
// folder ends in '/'. Names starting with '.' are skipped, links to folders
// are not followed, a missing folder gives nothing.
std::vector<ScaleFolderItem> walkScaleFolder(const std::string& folder);
// The same for the .kbm files of a mappings folder, labelled without extension.
std::vector<ScaleFolderItem> walkKbmFolder(const std::string& folder);

// The row an insert menu inserts at: the count for the insert row's menus,
// the menu row for "Above", the one after it for "Below"; -1 for other tags.
int insertionRowOf(int menuTag, int menuRow, int scaleCount);

// "Load files...": false when a path is no scale file (nothing is loaded);
// else the first paths that fit under 128 scales, at row, row + 1, ...
bool loadFilesRule(const std::vector<std::string>& chosen, int scaleCount, int row,
                   std::vector<std::string>& paths, std::vector<int>& positions);
// "Copy of" entries and the copy's name.
std::string copyOfLabel(int index, const std::string& name);
std::string copyName(const std::string& name);

} // namespace zirade::views
