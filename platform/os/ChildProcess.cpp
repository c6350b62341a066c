/*
 * Runs other programs in two ways: one waits and returns the captured standard output with the
 * exit code, the other starts a program and leaves it on its own. Both resolve argv[0] through the
 * PATH search before creating a process, so an unknown program is reported without one. The
 * program receives argv as given and the caller's environment.
 */
#include "platform/os/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace sorvane::process {

std::string findInPath(const std::string& name) {
    if (name.empty()) return {};
    // A name with a '/' is checked as a path of its own and skips the PATH search, as in a shell.
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs = path;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // Empty PATH entries are passed over, not taken as the current directory.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return {};
}

Result run(const std::vector<std::string>& argv, int timeoutMs) {
    Result result;
    if (argv.empty()) return result;
    const std::string program = findInPath(argv[0]);
    if (program.empty()) return result;

    int fds[2];
    // O_CLOEXEC closes both pipe ends in the started program; the copy made on descriptor 1 does
    // not carry the flag and stays open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return result;
    }
    result.started = true;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reads until end of file, which comes only when no write end is left open; the parent's own
    // was closed above for that.
    for (;;) {
        if (timeoutMs > 0 && !result.timedOut) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            pollfd p{fds[0], POLLIN, 0};
            const int ready = left > 0 ? ::poll(&p, 1, static_cast<int>(left)) : 0;
            // The time left is worked out again from the fixed deadline, so interruptions do not
            // lengthen the limit.
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                // Setting timedOut turns polling off, so SIGTERM is sent once and later passes
                // read the remaining output.
                result.timedOut = true;
                ::kill(pid, SIGTERM);
                continue;
            }
        }
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // -1 stands for an end by a signal, such as the SIGTERM above.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool launchDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const std::string program = findInPath(argv[0]);
    if (program.empty()) return false;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Forks twice: the middle process exits at once and is reaped here, so the launched program is
    // no child of the caller and leaves it no zombie. The arguments are built before the fork,
    // since in a threaded process the child may call only async-signal-safe functions until exec.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int devnull = ::open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                ::dup2(devnull, 0);
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execve(program.c_str(), args.data(), environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True means the second fork worked; a failed execve ends the grandchild with 127, which is
    // not seen here.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace sorvane::process
