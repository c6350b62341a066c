/*
 * Works out the folders that the preset, export and import dialogs start from, and turns a folder
 * tree into nested menus. The preset folder is looked up once and cached under a mutex; it serves
 * as the fallback when the dialog strings are first filled. Those strings are handed out by
 * reference, so a caller can overwrite one and the next caller sees the change. The menu filler
 * walks the disk recursively, carrying the identities of the folders it is inside, and sorts each
 * level before adding it.
 */
#include "Libraries/Editor/PresetFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <utility>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/ModuleFolder.h"

namespace {

// Guards the two variables below, not the dialog strings. It is not recursive, so nothing that
// calls getPresetFolder may run while it is held.
std::mutex folderMutex;
std::string presetFolderValue;
bool presetFolderKnown = false;

// Read whole: a path cut to a buffer would name another folder.
std::string storedPresetFolder(const std::string& product) {
    std::string value;
    // A missing value and an empty one both come back as "", which callers take as the signal to
    // fall back.
    if (!readRegistryValue(productPreferenceKey(product), "PresetFolder", value)) {
        return {};
    }
    return value;
}

// Leading decimal number as the C library reads it, clamped to long long.
long long leadingNumber(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        const int d = s[i] - '0';
        // The test asks beforehand whether v * 10 + d would pass LLONG_MAX, as signed overflow is
        // undefined. Once clamped, v stays clamped on further digits, and negating LLONG_MAX still
        // fits. " -12 Bass" goes through 1 and 12 to -12.
        v = v > (LLONG_MAX - d) / 10 ? LLONG_MAX : v * 10 + d;
    }
    return negative ? -v : v;
}

using FolderId = std::pair<dev_t, ino_t>;

// Here folder must end in '/', because names are appended to it directly. On entry, path holds the
// folders from the root down to this one, and it is the same again on return.
void fillInto(CPresetSubMenu* menu, VSTGUI::CControlListener* listener, const std::string& folder, long tag,
              const std::vector<std::string>& extensions, std::vector<FolderId>& path) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // Names are collected and the directory closed before any recursion, so only one directory
    // handle is open at a time, however deep the tree.
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] != '.') {
            names.emplace_back(d->d_name);
        }
    }
    closedir(dir);
    std::vector<PresetEntry> entries;
    for (const std::string& name : names) {
        const auto dot = name.rfind('.');
        PresetEntry e;
        // Only the last dot cuts the title: "01.Warm.fxp" shows as "01.Warm". The path in full
        // keeps the whole name.
        e.title = dot == std::string::npos ? name : name.substr(0, dot);
        struct stat st {};
        const std::string full = folder + name;
        // stat follows links, so a linked folder becomes a sub-menu too. An entry that stat cannot
        // read is treated as a file and judged by its extension.
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Device and inode identify the folder, since a looping link gives a new path text at
            // each level. Only ancestors are compared, so a folder linked from two places appears
            // in both.
            const FolderId id{st.st_dev, st.st_ino};
            if (std::find(path.begin(), path.end(), id) != path.end()) {
                continue; // a link back up the tree
            }
            e.isFolder = true;
            e.subMenu = new CPresetSubMenu(VSTGUI::CRect(), listener, tag);
            e.subMenu->setFolder(full + "/");
            path.push_back(id);
            fillInto(e.subMenu, listener, full + "/", tag, extensions, path);
            path.pop_back();
        } else {
            if (dot == std::string::npos) {
                continue;
            }
            // The extension is taken without its dot, so the list must hold "fxp", not ".fxp".
            const std::string ext = name.substr(dot + 1);
            if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) {
                continue;
            }
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), comparePresetEntries);
    for (PresetEntry& e : entries) {
        if (e.isFolder) {
            menu->addEntry(e.subMenu, e.title.c_str()); // the menu takes its own reference
            e.subMenu->forget();
        } else {
            menu->addEntry(e.title.c_str());
        }
    }
}

} // namespace

std::string productPreferenceKey(const std::string& product) { return "Software\\QuexSound\\" + product; }

std::string productFolder(const std::string& product) {
    return sorvane::folders::withSlash(sorvane::folders::documents()) + "QuexSound/" + product + "/";
}

const std::string& getPresetFolder(const std::string& product) {
    std::lock_guard<std::mutex> g(folderMutex);
    // Only the first call's product counts; later calls get the cached folder whatever product
    // they name, until a reset.
    if (!presetFolderKnown) {
        std::string f = storedPresetFolder(product);
        if (f.empty()) {
            f = sorvane::module::resourcesFolder();
        }
        // The empty test must come first, as back() on an empty string is undefined.
        if (f.empty() || f.back() != '/') {
            f += '/';
        }
        presetFolderValue = f;
        presetFolderKnown = true;
    }
    return presetFolderValue;
}

namespace {

std::string& presetBased(std::string& s, const std::string& product, const char* sub) {
    initPresetFolderString(s, product, sub);
    return s;
}

std::string& documentsBased(std::string& s) {
    if (s.empty()) {
        s = sorvane::folders::withSlash(sorvane::folders::documents());
    }
    return s;
}

} // namespace

// One string serves the whole process: the first product asked for fills it, and later calls
// return it as it stands. The other preset-based getters work the same way.
std::string& getMacroPresetFolder(const std::string& product) {
    static std::string s;
    return presetBased(s, product, "Macro Presets");
}
std::string& getMappingsPresetFolder(const std::string& product) {
    static std::string s;
    return presetBased(s, product, "Mappings");
}
std::string& getScalesPresetFolder(const std::string& product) {
    static std::string s;
    return presetBased(s, product, "Scales");
}
std::string& getExportLocationFolder() {
    static std::string s;
    return documentsBased(s);
}
std::string& getSclExportFolder() {
    static std::string s;
    return documentsBased(s);
}
std::string& getTunExportFolder() {
    static std::string s;
    return documentsBased(s);
}
std::string& getMidiExportFolder() {
    static std::string s;
    return documentsBased(s);
}
std::string& getImportFolder() {
    static std::string s;
    return documentsBased(s);
}

std::string& presetDialogFolderString() {
    static std::string folder;
    return folder;
}

// Drops the cached preset folder and the preset dialog's folder; the strings inside the other
// getters keep their text.
void resetPresetFolderForTests() {
    std::lock_guard<std::mutex> g(folderMutex);
    presetFolderKnown = false;
    presetDialogFolderString().clear();
}

void initPresetFolderString(std::string& s, const std::string& product, const char* subFolder) {
    if (!s.empty()) {
        return;
    }
    s = storedPresetFolder(product);
    if (s.empty()) {
        s = getPresetFolder(product);
    }
    if (subFolder && *subFolder) {
        s += subFolder;
        s += '/';
    }
}

void assignFolderOf(std::string& s, const char* path) {
    if (!path) {
        return;
    }
    const char* slash = std::strrchr(path, '/');
    // The + 1 keeps the slash: "/a/b.fxp" gives "/a/". The new text is built before s is assigned,
    // so path may point into s.
    s = slash ? std::string(path, std::size_t(slash - path) + 1) : std::string();
}

// Titles order by number before text, so "2 Bass" comes before "10 Bass". Equal entries give false
// both ways, which std::sort requires.
bool comparePresetEntries(const PresetEntry& a, const PresetEntry& b) {
    if (a.isFolder != b.isFolder) {
        return !a.isFolder;
    }
    const long long na = leadingNumber(a.title), nb = leadingNumber(b.title);
    if (na != nb) {
        return na < nb;
    }
    return a.title < b.title; // std::string compares bytes as unsigned
}

void fillPresetMenuFromFolder(CPresetSubMenu* menu, VSTGUI::CControlListener* listener, const std::string& folder,
                              long tag, const std::vector<std::string>& extensions) {
    if (!menu) {
        return;
    }
    std::vector<FolderId> path;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        // The root goes on the path first, so a link deeper down that leads back to it is
        // recognised.
        path.emplace_back(st.st_dev, st.st_ino);
    }
    fillInto(menu, listener, folder, tag, extensions, path);
}
