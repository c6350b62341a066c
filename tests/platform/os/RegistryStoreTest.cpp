#include "platform/os/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace sorvane;

namespace {

std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sorvane_registry_" + std::to_string(::getpid()));
        fs::remove_all(root);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root);
        unsetenv("XDG_CONFIG_HOME");
    }
    fs::path root;
    const std::string key = "Software\\QuexSound\\Sorvane Zirade";
};

TEST_F(RegistryStoreTest, KeyFiles) {
    const std::string base = root.string() + "/Sorvane/registry/";
    EXPECT_EQ(registry::keyFile(key), base + "software/quexsound/sorvane zirade.json");
    EXPECT_EQ(registry::keyFile("SOFTWARE/QuexSound//Sorvane Zirade\\"), base + "software/quexsound/sorvane zirade.json");
    for (const char* bad : {"", "\\", "Software\\..\\x", "a/./b", ".."}) EXPECT_EQ(registry::keyFile(bad), "") << bad;
}

TEST_F(RegistryStoreTest, ValuesRoundTripIgnoringCase) {
    std::string v;
    EXPECT_EQ(registry::readValue(key, "globals", v), registry::Read::Missing);
    const std::string text = "{\"a\":\"x\\ty\"}\n\x01\xC3\xA9";
    ASSERT_TRUE(registry::writeValue(key, "globals", text));
    ASSERT_TRUE(registry::writeValue("software\\quexsound\\SORVANE ZIRADE", "Path", ""));
    ASSERT_TRUE(registry::writeValue(key, "GLOBALS", text + "!"));
    EXPECT_EQ(registry::readValue(key, "Globals", v), registry::Read::Ok);
    EXPECT_EQ(v, text + "!");
    EXPECT_EQ(registry::readValue(key, "path", v), registry::Read::Ok);
    EXPECT_EQ(v, "");
    ASSERT_TRUE(registry::deleteValue(key, "PATH"));
    EXPECT_EQ(registry::readValue(key, "Path", v), registry::Read::Missing);
    EXPECT_EQ(registry::readValue(key, "nothing", v), registry::Read::Missing);
    EXPECT_FALSE(registry::writeValue("..", "x", "y"));
}

TEST_F(RegistryStoreTest, UnparsableKeyFileIsNeverOverwritten) {
    const std::string file = registry::keyFile(key);
    fs::create_directories(fs::path(file).parent_path());
    for (const char* damaged : {"{\"globals\": \"cut", "{\"globals\": 5}", "not json"}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        std::string v;
        EXPECT_EQ(registry::readValue(key, "globals", v), registry::Read::Unreadable) << damaged;
        EXPECT_FALSE(registry::writeValue(key, "MIDIMap", "x"));
        EXPECT_EQ(slurp(file), damaged);
    }
}

TEST_F(RegistryStoreTest, TwoProcessesWritingInALoopKeepBothValuesAndAValidFile) {
    const std::string big(20000, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < 150; ++i) ok = registry::writeValue(key, "child", big + std::to_string(i)) && ok;
        ::_exit(ok ? 0 : 1);
    }
    int bad = 0;
    for (int i = 0; i < 150; ++i) {
        if (!registry::writeValue(key, "parent", std::to_string(i))) ++bad;
        std::string v;
        if (registry::readValue(key, "parent", v) != registry::Read::Ok) ++bad;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bad, 0);
    std::string v;
    ASSERT_EQ(registry::readValue(key, "child", v), registry::Read::Ok);
    EXPECT_EQ(v, big + "149");
    ASSERT_EQ(registry::readValue(key, "parent", v), registry::Read::Ok);
    EXPECT_EQ(v, "149");
    // No temporary files are left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(registry::keyFile(key)).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2); // the key file and its lock file
}

} // namespace
