/*
 * Reports, at most once per process, that tuning stays private to it. One line is built in a stack
 * buffer, written to stderr and, when the environment asks for it, appended to a log file. Failed
 * writes are ignored and errno is put back, so the caller carries on undisturbed.
 */
#include "libsorvane/SharingNotice.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

std::atomic<bool> gReported{false};

bool debugLogOn() {
    const char* v = std::getenv("SORVANE_DEBUG_LOG");
    // Unset, empty and exactly "0" mean off; "00" or "no" turns the log on.
    return v && *v && std::strcmp(v, "0") != 0;
}

// mkdir -p for the folders of path (not its last element).
void makeParents(char* path) {
    // Starts past the leading slash, which would otherwise become an empty path.
    for (char* p = path + 1; *p; ++p) {
        if (*p != '/') continue;
        *p = 0;
        // An existing folder just fails with EEXIST; any real failure shows when the file is
        // opened.
        mkdir(path, 0700);
        *p = '/';
    }
}

// The product family's debug log: $XDG_STATE_HOME (or ~/.local/state) /Sorvane/brontal_log.txt.
void appendToDebugLog(const char* line, size_t n) {
    char path[4096];
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    int len;
    if (state && *state == '/')
        len = std::snprintf(path, sizeof path, "%s/Sorvane/brontal_log.txt", state);
    else if (home && *home == '/')
        len = std::snprintf(path, sizeof path, "%s/.local/state/Sorvane/brontal_log.txt", home);
    else
        return;
    if (len <= 0 || static_cast<size_t>(len) >= sizeof path) return;
    makeParents(path);
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // The log's lines end in CR LF; line ends in '\n'.
    [[maybe_unused]] ssize_t written = write(fd, line, n - 1);
    written = write(fd, "\r\n", 2);
    close(fd);
}

}  // namespace

void reportNotShared(const char* cause, const char* where) {
    if (gReported.exchange(true)) return;
    int savedErrno = errno;
    char line[640];
    int n = std::snprintf(line, sizeof line, "Sorvane: tuning is not shared with other processes: %s%s%s\n", cause,
                          where && *where ? ": " : "", where ? where : "");
    if (n > 0) {
        // snprintf returns the untruncated length: for 700, len becomes 639 and the newline below
        // replaces the last character kept.
        size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
        line[len - 1] = '\n';
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line, len);
        if (debugLogOn()) appendToDebugLog(line, len);
    }
    errno = savedErrno;
}

}  // namespace sorvane
