#include "Libraries/Plugin/DefaultBank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Plugin/PlugBaseJSON.h"
#include "Libraries/Framework/StateChunk.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/os/ModuleFolder.h"

namespace {

enum class Found { Missing, Read, Unreadable };

// Reads a bank file whole. Only a regular file up to the state size cap is
// read: the open never blocks (a FIFO in its place would hang every new
// instance) and a device or a huge file is refused with its reason.
Found readBankFile(const std::string& path, std::vector<char>& bytes, std::string& why) {
    bytes.clear();
    if (path.size() > kMaxPathBytes) {
        why = "its path is too long";
        return Found::Unreadable;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return Found::Missing;
        why = std::strerror(errno);
        return Found::Unreadable;
    }
    struct stat st {};
    Found found = Found::Unreadable;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "it is not a regular file";
    } else if (static_cast<unsigned long long>(st.st_size) > StateChunk::kInflateCap) {
        why = "file too large (over 64 MiB)";
    } else {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        if (done != bytes.size()) {
            why = "it could not be read to its end";
        } else if (bytes.empty()) {
            why = "it is empty";
        } else {
            found = Found::Read;
        }
    }
    ::close(fd);
    if (found != Found::Read) bytes.clear();
    return found;
}

// A bank that is there but does not load leaves the built-in settings (12-TET
// for the tuning source); the user hears why, on stderr, in the debug log and
// in an alert the editor shows. The same alert is queued once.
void reportUnreadableBank(const std::string& path, const std::string& why) {
    const std::string text = "The default bank " + path + " cannot be loaded: " + why +
                             ". The built-in settings are used instead.";
    std::fprintf(stderr, "%s: %s\n", brandName().c_str(), text.c_str());
    debugLog("%s", text.c_str());
    const std::string caption = brandName() + " : Default Bank";
    for (const auto& [c, t] : Alerts::instance().pending())
        if (c == caption && t == text) return;
    Alerts::instance().add(caption, text);
}

std::size_t readBank(const GlobalPreferences& preferences, std::string& path, std::vector<char>& bytes,
                     std::string& found, std::string& why) {
    const std::string folder = defaultBankFolder(preferences);
    path = folder + "Default";
    found = path;
    Found r = readBankFile(found, bytes, why);
    if (r == Found::Missing) {
        found = folder + "Factory";
        r = readBankFile(found, bytes, why);
    }
    if (r == Found::Missing) found.clear();
    return bytes.size();
}

} // namespace

std::string defaultBankFolder(const GlobalPreferences& preferences) {
    std::string folder;
    if (!preferences.readRegistryValue("Path", folder) || folder.empty()) folder = sorvane::module::resourcesFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::size_t readDefaultBank(const GlobalPreferences& preferences, std::string& path, std::vector<char>& bytes) {
    std::string found, why;
    return readBank(preferences, path, bytes, found, why);
}

bool loadDefaultBank(const GlobalPreferences& preferences, PlugBaseJSON& plug, std::string& path) {
    std::vector<char> bytes;
    std::string found, why;
    if (readBank(preferences, path, bytes, found, why) == 0) {
        if (!found.empty()) reportUnreadableBank(found, why);
        return false;
    }
    if (plug.applyChunk(bytes.data(), bytes.size(), false)) return true;
    reportUnreadableBank(found, "its contents are damaged or not a bank");
    return false;
}
