// A master whose process exited but was not reaped yet, or whose pid now
// belongs to another process, is gone: a new tuning source takes the role.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace zirade;
using namespace enginetest;

namespace {

TEST(ZombieMaster, PlugRegistersAfterAnUnreapedMasterExited) {
    LibraryView view;
    ASSERT_TRUE(view.ok());
    ASSERT_FALSE(view.hasMaster());
    const std::string library = std::string(std::getenv("SORVANE_LIBRARY_DIR")) + "/libsorvane.so";
    // Another process (same segment) registers as master and exits; it is left unreaped.
    const char* script =
        "import ctypes, sys\n"
        "lib = ctypes.CDLL(sys.argv[1])\n"
        "lib.Sorvane_RegisterMaster(None)\n"
        "lib.Sorvane_HasMaster.restype = ctypes.c_bool\n"
        "sys.exit(0 if lib.Sorvane_HasMaster() else 3)\n";
    const char* argv[] = {"python3", "-c", script, library.c_str(), nullptr};
    // A sanitizer build's library loads into the uninstrumented interpreter only with these options.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawnp(&child, "python3", nullptr, nullptr, const_cast<char**>(argv), envp.data()), 0);
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    ASSERT_EQ(info.si_status, 0) << "the child registered";
    ASSERT_EQ(kill(child, 0), 0) << "the zombie still answers kill()";

    {
        Plug plug(nullptr);
        EXPECT_TRUE(plug.isRegisteredMaster());
        ASSERT_TRUE(plug.waitForEditLog(5s));
        EXPECT_TRUE(view.hasMaster());
        EXPECT_EQ(view.name(), plug.getActiveScale()->getName()) << "the new master publishes";
    }
    int status = 0;
    waitpid(child, &status, 0);
}

// The low 32 bits of a process's start time (field 22 of its stat line).
uint32_t startTag(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return static_cast<uint32_t>(std::stoull(field));
}

// Writes the master's claim (pid, start tag) into this test's segment.
void writeClaim(pid_t pid, uint32_t tag) {
    const std::string path = std::string("/dev/shm") + std::getenv("SORVANE_SHM_NAME");
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    const uint32_t words[2] = {static_cast<uint32_t>(pid), tag};
    EXPECT_EQ(pwrite(fd, words, sizeof words, 16), static_cast<ssize_t>(sizeof words));
    close(fd);
}

TEST(ZombieMaster, AReusedPidCountsAsGoneALiveMasterStays) {
    LibraryView view;
    ASSERT_TRUE(view.ok());
    // A live process whose pid the recorded master claims.
    pid_t other = 0;
    const char* argv[] = {"sleep", "30", nullptr};
    ASSERT_EQ(posix_spawnp(&other, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const uint32_t real = startTag(other);
    struct Case { const char* what; uint32_t tag; bool registers; };
    for (Case c : {Case{"another start time: the pid was reused", real + 1, true},
                   Case{"the same start time: the master lives", real, false}}) {
        writeClaim(other, c.tag);
        ASSERT_TRUE(view.hasMaster());
        {
            Plug plug(nullptr);
            EXPECT_EQ(plug.isRegisteredMaster(), c.registers) << c.what;
            ASSERT_TRUE(plug.waitForEditLog(5s));
        }
        writeClaim(0, 0);
    }
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

} // namespace
