/*
 * Launches a private X server as a child process and points DISPLAY at it. Starting looks for the
 * binary on PATH, picks a display number nobody seems to hold, forks, and then waits on a pipe
 * until the server reports that number. Success is declared only after a real client connection
 * has opened. The child's pid is the state that starting and stopping share: above zero means
 * there is a process to kill and reap. The error handler is separate and process-wide, as Xlib
 * keeps just one.
 */
#include "tests/platform/gui/XvfbServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::testing {

namespace {

// Non-null also means that vanishedWindowHandler is already installed.
int (*previousHandler)(Display*, XErrorEvent*) = nullptr;

int vanishedWindowHandler(Display* d, XErrorEvent* e) {
    const bool lookup = e->request_code == 3 /* X_GetWindowAttributes */ || e->request_code == 15 /* X_QueryTree */;
    if (e->error_code == BadWindow && lookup) return 0;
    return previousHandler ? previousHandler(d, e) : 0;
}

std::string findXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        // An empty PATH entry, as in "/a::/b", is skipped; otherwise it would test "/Xvfb" in the
        // root directory.
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Reads the number the server writes once it takes connections; empty when it
// exits first (the number was taken) or the deadline passes.
std::string readAnnouncedNumber(int fd, int timeoutMs) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                           .count());
        // The remaining time is worked out anew each round, so interrupted polls and partial reads
        // cannot stretch the total wait.
        if (left <= 0) return {};
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return {};
        char buf[16];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // Zero is end of file: the child has exited and no write end is left open.
        if (n <= 0) return {};
        text.append(buf, size_t(n));
        if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
    }
}

} // namespace

bool XvfbServer::start(std::string& why, const char* screen) {
    if (pid > 0) return true;
    std::string xvfb = findXvfb();
    if (xvfb.empty()) {
        why = "Xvfb is not installed (scripts/setup.sh)";
        return false;
    }
    // Numbers from 1000 up, spread by process id; probing -displayfd servers
    // elsewhere start at 0 and never reach them.
    const int base = 1000 + int(getpid() % 3000);
    for (int attempt = 0; attempt < 12; ++attempt) {
        int number = base + attempt * 97;
        std::string num = std::to_string(number);
        // Only a cheap filter: another server can still take the number before ours binds it,
        // which the announced number shows later.
        if (exists("/tmp/.X" + num + "-lock") || exists("/tmp/.X11-unix/X" + num)) continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            why = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        std::string displayArg = ":" + num, fdArg = std::to_string(fds[1]);
        // -noreset matters because the trial connection below is closed again, and a server would
        // otherwise reset when its last client leaves. The strings and argv are built before the
        // fork, so the child allocates nothing.
        std::vector<std::string> args = {xvfb, displayArg, "-displayfd", fdArg, "-screen", "0", screen,
                                         "-nolisten", "tcp", "+extension", "XTEST", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        pid_t child = fork();
        if (child == 0) {
            // A test killed by a timeout takes its server with it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal will come, so the child
            // checks for a changed parent itself.
            if (getppid() != parent) _exit(126);
            int keep = fcntl(fds[1], F_GETFD);
            // Cleared in the child alone, so that the descriptor survives this exec but does not
            // leak into other programs the test process runs.
            fcntl(fds[1], F_SETFD, keep & ~FD_CLOEXEC);
            int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        // While the parent held this end, a server that exits early would never show up as end of
        // file on the pipe.
        close(fds[1]);
        if (child < 0) {
            close(fds[0]);
            why = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        std::string announced = readAnnouncedNumber(fds[0], 15000);
        close(fds[0]);
        if (announced != num) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            continue; // taken meanwhile, or did not come up: the next number
        }
        pid = child;
        name = displayArg;
        // Must come before connect(), which opens whatever display DISPLAY names.
        setenv("DISPLAY", name.c_str(), 1);
        if (Display* d = connect()) {
            XCloseDisplay(d);
            return true;
        }
        stop();
        why = "Xvfb on " + displayArg + " took no connection";
        return false;
    }
    why = "Xvfb did not start on any display tried";
    return false;
}

void XvfbServer::stop() {
    // Also keeps kill() from getting pid 0, which would signal the whole process group of the
    // test.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Up to 200 waits of 10 ms give the server about two seconds to end by itself before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

void XvfbServer::ignoreVanishedWindows() {
    // Installing twice would store vanishedWindowHandler as its own predecessor, and the first
    // error passed on would recurse without end.
    if (previousHandler) return;
    previousHandler = XSetErrorHandler(vanishedWindowHandler);
}

Display* XvfbServer::connect(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        if (std::chrono::steady_clock::now() >= deadline) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

XvfbServer* XvfbServer::startForSuite(std::string& why, const char* screen) {
    auto* server = new XvfbServer;
    if (!server->start(why, screen)) {
        delete server;
        server = nullptr;
    }
    ignoreVanishedWindows();
    return server;
}

} // namespace sorvane::testing
