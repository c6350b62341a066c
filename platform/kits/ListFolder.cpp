/*
 * Walks a folder depth first and appends its entries to the caller's list. listFolder puts the
 * identity of the starting folder on a path stack; listInto pushes each sub-folder before it
 * recurses and pops it afterwards, so the stack holds just the folders now being listed.
 */
#include "platform/kits/ListFolder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace sorvane::kits {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

void listInto(const std::string& folder, std::vector<std::string>& list, bool withFolders,
              std::vector<FolderId>& path) {
    // The system finds the folder with or without the trailing separator.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return;
    }
    // All names are read and the handle closed before any recursion, so depth does not pile up
    // open directories.
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
        if (d->d_name[0] != '.') {
            names.emplace_back(d->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end()); // std::string compares bytes as unsigned
    const bool separated = folder.empty() || folder.back() == '/';
    for (const std::string& name : names) {
        std::string entry = folder + name;
        // The entry keeps the caller's text, while stat needs a true path: folder "a" and name "b"
        // give the entry "ab" but the path "a/b".
        const std::string real = separated ? entry : folder + "/" + name;
        struct stat st {};
        // stat follows links, so a link to a folder counts as one; an item that stat cannot reach
        // is listed as a plain item.
        const bool isFolder = stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (isFolder && !withFolders) {
            continue;
        }
        list.push_back(entry);
        if (!isFolder) {
            continue;
        }
        const FolderId id{st.st_dev, st.st_ino};
        if (std::find(path.begin(), path.end(), id) != path.end()) {
            continue; // a link back up the path: never entered twice
        }
        path.push_back(id);
        listInto(real + "/", list, withFolders, path);
        path.pop_back();
    }
}

} // namespace

void listFolder(const char* folder, std::vector<std::string>& list, bool withFolders) {
    if (!folder) {
        return;
    }
    std::vector<FolderId> path;
    struct stat st {};
    if (stat(*folder ? folder : ".", &st) == 0) {
        path.emplace_back(st.st_dev, st.st_ino);
    }
    listInto(folder, list, withFolders, path);
}

} // namespace sorvane::kits
