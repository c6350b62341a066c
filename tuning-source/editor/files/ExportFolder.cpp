/*
 * Keeps one temporary folder for exported files and remembers the names it wrote there, so that
 * removal can be limited to them. make must succeed before writeFile can store anything; a later
 * make or the destructor clears the folder away. The recursive listing is independent of this
 * state and works on any folder.
 */
#include "tuning-source/editor/files/ExportFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/os/SafeFileName.h"

namespace zirade {

bool ExportFolder::make() {
    // Runs first, so the old folder is gone even when making the new one fails.
    remove();
    std::string base = base_;
    if (base.empty()) {
        const char* t = std::getenv("TMPDIR");
        base = (t && t[0] == '/') ? t : "/tmp";
    }
    if (base.back() != '/') base += '/';
    std::string pattern = base + "QuexSoundSorvaneMasterMIDIExport-XXXXXX";
    // The X characters are replaced in place, so pattern then holds the real name. path_ is set
    // only on success.
    if (!::mkdtemp(pattern.data())) return false; // mkdtemp makes it 0700
    path_ = pattern + "/";
    return true;
}

void ExportFolder::remove() {
    if (path_.empty()) return;
    // Only the names written here; unlink removes a link, not what it points to.
    for (const auto& name : written_) ::unlink((path_ + name).c_str());
    ::rmdir(path_.c_str());
    written_.clear();
    path_.clear();
}

std::string ExportFolder::writeFile(const std::string& name, const void* data, std::size_t size) {
    if (path_.empty()) return {};
    const std::string safe = safeFileName(name, "export.mid");
    int fd = -1;
    std::string chosen;
    // Tries the plain name, then numbers 2 to 999. O_EXCL makes open fail on a taken name instead
    // of overwriting it; any error other than EEXIST ends the attempt.
    for (int n = 1; n < 1000 && fd < 0; ++n) {
        chosen = n == 1 ? safe : numberedFileName(safe, n, "export.mid");
        fd = ::open((path_ + chosen).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return {};
    }
    if (fd < 0) return {};
    const std::string full = path_ + chosen;
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    bool ok = true;
    // write may store only part of the data, so the loop continues from done. An interrupted call
    // is repeated.
    while (ok && done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // close can report a write error that came late, so it counts as a failure too.
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        ::unlink(full.c_str());
        return {};
    }
    // Recorded only once complete; a failed file has already been unlinked above.
    written_.push_back(chosen);
    return full;
}

void ExportFolder::listFilesRecursive(std::vector<std::string>& list, const std::string& folder) {
    if (folder.empty()) return;
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    ::closedir(d);
    // readdir gives no fixed order, so sorting makes the result repeatable. The folder handle is
    // closed before recursing, so depth does not add open handles.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string path = dir + name;
        struct stat st{};
        // lstat: a link, to a file or a folder, is neither listed nor entered.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) listFilesRecursive(list, path + "/");
        else if (S_ISREG(st.st_mode)) list.push_back(path);
    }
}

} // namespace zirade
