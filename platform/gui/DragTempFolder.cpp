/*
 * Turns the entries of a drop source into a list of file paths, writing named binary data to files
 * in a temporary folder of its own. The folder is made when the first such entry needs it, and the
 * names written are kept so that clear() can delete them.
 */
#include "platform/gui/DragTempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/os/SafeFileName.h"
#include "platform/gui/CDropSource.h"

namespace VSTGUI {

namespace {

// A write may take just part of the data, so it goes on from done; a signal repeats the call, and
// a result of 0 counts as failure rather than looping forever.
bool writeAll(int fd, const std::vector<uint8_t>& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

} // namespace

// The leading :: picks the global function; without it this would call itself.
std::string DragTempFolder::safeFileName(const std::string& name) { return ::safeFileName(name); }

DragTempFolder::DragTempFolder(std::string b) : base(std::move(b)) {
    if (base.empty()) {
        const char* t = std::getenv("TMPDIR");
        base = (t && t[0] == '/') ? t : "/tmp";
    }
}

DragTempFolder::~DragTempFolder() { clear(); }

// rmdir removes only an empty folder, so the files have to go first.
void DragTempFolder::clear() {
    if (dir.empty()) return;
    for (const auto& f : files) ::unlink((dir + "/" + f).c_str());
    ::rmdir(dir.c_str());
    files.clear();
    dir.clear();
}

// Paths returned by an earlier call are no longer valid after this one.
std::vector<std::string> DragTempFolder::write(const CDropSource& source) {
    clear();
    std::vector<std::string> out;
    for (const auto& e : source.all()) {
        if (e.type == CDropSource::kFilePath) {
            out.emplace_back(e.data.begin(), e.data.end());
            continue;
        }
        if (e.type != CDropSource::kNamedBinary || e.name.empty()) continue;
        if (dir.empty()) {
            std::string pattern = base + "/sorvane-drag-XXXXXX";
            if (!::mkdtemp(pattern.data())) continue; // mkdtemp makes it 0700
            // mkdtemp has filled in the pattern in place. On failure dir stays empty, and the next
            // entry tries again.
            dir = pattern;
        }
        const std::string name = safeFileName(e.name);
        // Two items of one name both go out: the second gets a number.
        int fd = -1;
        std::string chosen;
        for (int n = 1; n < 100 && fd < 0; ++n) {
            chosen = n == 1 ? name : numberedFileName(name, n);
            // O_EXCL makes a taken name fail with EEXIST, which moves on to the next number, up to
            // 99; other errors end the search.
            fd = ::open((dir + "/" + chosen).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) continue;
        const bool ok = writeAll(fd, e.data);
        const bool closed = ::close(fd) == 0;
        const std::string path = dir + "/" + chosen;
        // A failed close can mean lost data, so it counts like a failed write.
        if (!ok || !closed) {
            ::unlink(path.c_str());
            continue;
        }
        files.push_back(chosen);
        out.push_back(path);
    }
    return out;
}

} // namespace VSTGUI
