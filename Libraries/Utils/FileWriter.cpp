/*
 * Replaces a file by writing a hidden sibling and renaming it over the target, so a reader sees
 * either the old content or the new. One ok flag carries the first failure past the remaining
 * steps to the clean-up. The alerting variant adds a queued message when that result is false.
 */
#include "Libraries/Utils/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"

bool writeFileReplacing(const std::string& path, const void* data, std::size_t size) {
    if (path.empty() || path.size() > kMaxPathBytes || path.back() == '/') return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A hidden name in the same folder, so the rename cannot cross file systems.
    std::string temp = folder + "." + name.substr(0, 200) + ".XXXXXX";
    // mkstemp overwrites the X's in place, so temp holds the real name for the rename and unlink
    // below.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    const auto* p = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (ok && done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        // An interrupted write is retried, and a short one continues from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += std::size_t(n);
    }
    // mkstemp makes the file 0600: a replaced file keeps its mode, a new one gets 0644.
    struct stat old{};
    const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Runs after a failure too, so the descriptor is not leaked.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void queueFileAccessAlert(const std::string& path, bool writing) {
    Alerts::instance().add(brandName() + " : File Access Error",
                           std::string("Failed to ") + (writing ? "write to" : "read from") + " file " + path +
                               "\nThis is often due to permissions settings\nYour data has not been " +
                               (writing ? "saved" : "loaded"));
}

bool writeFileWithAlert(const std::string& path, const void* data, std::size_t size) {
    if (writeFileReplacing(path, data, size)) return true;
    queueFileAccessAlert(path, true);
    return false;
}
