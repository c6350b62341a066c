/*
 * Turns a folder on disk into the tree of entries an insert menu shows, and holds the small rules
 * for what a menu choice does. walkFolder lists the files, links entries to their parents by
 * index, moves the finished nodes into a tree and sorts it with scaleFolderBefore. The two public
 * walks differ just in the extension test and label function they pass in. The remaining functions
 * work on their arguments alone and share no state.
 */
#include "tuning-source/views/ScaleFolderMenu.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "platform/kits/ListFolder.h"
#include "tuning-source/views/ScaleListMenuPlan.h"

namespace zirade::views {

using namespace scalelisttags;

// Matches case exactly, so "a.SCL" gets no menu entry, although hasScaleFileExtension accepts it
// as a chosen path.
bool isMenuScaleExtension(const std::string& e) { return e == kScaleExtension || e == "scl" || e == "tun"; }

// The last dot of the whole path counts. For "/a.b/file" the extension reads as "b/file", which
// matches nothing.
bool hasScaleFileExtension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string e = path.substr(dot + 1);
    auto same = [&](const char* x) {
        const std::string t = x;
        return e.size() == t.size() && std::equal(e.begin(), e.end(), t.begin(), [](char a, char b) {
                   // std::tolower is undefined for negative values other than EOF, so bytes above
                   // 127 need the cast.
                   return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
               });
    };
    return same(kScaleExtension) || same("scl") || same("tun");
}

// "just.scl" becomes "just (scl)" and "just.RoredoRuzod" becomes "just". The suffix keeps files
// apart that differ just in their type.
std::string scaleFolderLabel(const std::string& name, bool folder) {
    const std::size_t dot = name.rfind('.');
    std::string label = name.substr(0, dot);
    if (!folder && dot != std::string::npos) {
        const std::string e = name.substr(dot + 1);
        if (e != kScaleExtension) label += " (" + e + ")";
    }
    return label;
}

namespace {

// "12 tone" gives 12, and a label that starts with no digit gives 0. The cap keeps the next n * 10
// far inside a long long.
long long leadingNumber(const std::string& s) {
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), 1'000'000'000'000LL); // long digit runs sort as one big number
    }
    return n;
}

// stat follows links, so a link to a folder also counts as a folder here; isLink tells the two
// apart. A path that can't be read is no folder.
bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void sortTree(std::vector<ScaleFolderItem>& items) {
    std::stable_sort(items.begin(), items.end(), scaleFolderBefore);
    for (ScaleFolderItem& i : items) sortTree(i.children);
}

} // namespace

// Numbers compare by value, so "5 a" comes before "12 a". With equal numbers the bytes decide,
// which puts "05" before "5".
bool scaleFolderBefore(const ScaleFolderItem& a, const ScaleFolderItem& b) {
    if (a.folder != b.folder) return !a.folder;
    const long long na = leadingNumber(a.label), nb = leadingNumber(b.label);
    if (na != nb) return na < nb;
    return a.label < b.label; // std::string compares bytes as unsigned
}

namespace {

// Files whose extension wanted() accepts, labelled by labelOf, and folders.
template <class Wanted, class LabelOf>
std::vector<ScaleFolderItem> walkFolder(const std::string& folder, Wanted wanted, LabelOf labelOf) {
    // back() on an empty string is undefined, so this test must come first.
    std::vector<ScaleFolderItem> top;
    if (folder.empty()) return top;
    // The closing '/' is part of the map's keys, which must equal a path cut just after its last
    // slash.
    const std::string root = folder.back() == '/' ? folder : folder + "/";
    std::vector<std::string> paths;
    sorvane::kits::listFolder(root.c_str(), paths, true);
    // Items reach their parent by the parent's folder text; the tree is built
    // from indices first, since vectors move while they grow.
    struct Node {
        ScaleFolderItem item;
        int parent;
    };
    std::vector<Node> nodes;
    std::map<std::string, int> folders{{root, -1}};
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        const auto parent = folders.find(path.substr(0, slash + 1));
        if (parent == folders.end()) continue; // inside a skipped folder
        const std::string name = path.substr(slash + 1);
        ScaleFolderItem item;
        if (isFolder(path)) {
            if (isLink(path)) continue; // a link may lead back up the path
            item.folder = true;
            item.path = path + "/";
            // This is the index the push_back below will give the folder, so nothing may skip the
            // entry from here on.
            folders[item.path] = int(nodes.size());
        } else {
            const std::size_t dot = name.rfind('.');
            if (dot == std::string::npos || !wanted(name.substr(dot + 1))) continue;
            item.path = path;
        }
        item.label = labelOf(name, item.folder);
        // The parent iterator is still valid after the insertion above, because a std::map keeps
        // its iterators when it grows.
        nodes.push_back({std::move(item), parent->second});
    }
    // Children are listed after their folder, so a backward pass hands each
    // finished folder to its parent.
    for (int i = int(nodes.size()) - 1; i >= 0; --i) {
        auto& kids = nodes[i].parent < 0 ? top : nodes[nodes[i].parent].item.children;
        // Going backward and inserting at the front restores the listed order among siblings.
        kids.insert(kids.begin(), std::move(nodes[i].item));
    }
    sortTree(top);
    return top;
}

} // namespace

std::vector<ScaleFolderItem> walkScaleFolder(const std::string& folder) {
    return walkFolder(folder, isMenuScaleExtension, scaleFolderLabel);
}

std::vector<ScaleFolderItem> walkKbmFolder(const std::string& folder) {
    return walkFolder(
        folder, [](const std::string& e) { return e == "kbm"; },
        [](const std::string& name, bool) { return name.substr(0, name.rfind('.')); });
}

// For menu row 3, "Above" gives 3 and "Below" gives 4. The count is the row after the last scale.
int insertionRowOf(int menuTag, int menuRow, int scaleCount) {
    switch (menuTag) {
    case kInsertRowMenu: case kInsertRowFolders: case kNewInsertRow: case kCopyInsertRow: return scaleCount;
    case kAboveMenu: case kAboveFolders: case kNewAbove: case kCopyAbove: return menuRow;
    case kBelowMenu: case kBelowFolders: case kNewBelow: case kCopyBelow: return menuRow + 1;
    default: return -1;
    }
}

// Both outputs are cleared first, so a refusal leaves them empty. With 126 scales and five files,
// room is 2: the first two go to row and row + 1. A full list returns true with nothing to load.
bool loadFilesRule(const std::vector<std::string>& chosen, int scaleCount, int row, std::vector<std::string>& paths,
                   std::vector<int>& positions) {
    paths.clear();
    positions.clear();
    for (const std::string& p : chosen)
        if (!hasScaleFileExtension(p)) return false;
    const int room = std::max(0, kMaxScales - scaleCount);
    for (int i = 0; i < int(chosen.size()) && i < room; ++i) {
        paths.push_back(chosen[i]);
        positions.push_back(row + i);
    }
    return true;
}

// The index counts from 0 and the label from 1, so index 0 shows as "1 : name".
std::string copyOfLabel(int index, const std::string& name) { return std::to_string(index + 1) + " : " + name; }

std::string copyName(const std::string& name) { return name + " (copy)"; }

} // namespace zirade::views
