// A master whose process exited but was not reaped yet is gone: a new
// tuning source takes the role.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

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

} // namespace
