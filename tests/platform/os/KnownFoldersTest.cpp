/*
 * Checks where the program looks for the user's folders and for its own module. The folder tests
 * point HOME at a scratch folder and clear the XDG variables, then set some of them again to see
 * which source wins. The module test reads the real location first, then replaces it to check how
 * the resources folder follows from it. Environment variables and the module folder belong to the
 * whole process, so the order of setting, reading and restoring matters.
 */
#include "platform/os/KnownFolders.h"
#include "platform/os/ModuleFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace sorvane;

namespace {

class KnownFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's folder.
        root = fs::temp_directory_path() / ("sorvane_folders_" + std::to_string(::getpid()));
        fs::create_directories(root / "cfg");
        // Values from the developer's own session would otherwise override the defaults under
        // HOME.
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) {
            unsetenv(v);
        }
        setenv("HOME", root.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(KnownFoldersTest, DefaultsUnderHome) {
    const std::string h = root.string() + "/";
    EXPECT_EQ(folders::home(), h);
    EXPECT_EQ(folders::config(), h + ".config/");
    EXPECT_EQ(folders::state(), h + ".local/state/");
    EXPECT_EQ(folders::documents(), h + "Documents/");
    EXPECT_EQ(folders::desktop(), h + "Desktop/");
}

TEST_F(KnownFoldersTest, EnvironmentAndUserDirsOverride) {
    setenv("XDG_CONFIG_HOME", (root / "cfg").c_str(), 1);
    // The file sits in the folder XDG_CONFIG_HOME names, and its $HOME is replaced by the scratch
    // root, so the first entry gives root/Dokumente/.
    std::ofstream(root / "cfg" / "user-dirs.dirs") << "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                   << "XDG_DESKTOP_DIR=\"/abs/desk\"\n";
    const std::string h = root.string() + "/";
    EXPECT_EQ(folders::config(), (root / "cfg").string() + "/");
    EXPECT_EQ(folders::documents(), h + "Dokumente/");
    EXPECT_EQ(folders::desktop(), "/abs/desk/");
    // A variable in the environment beats the entry in user-dirs.dirs. The slash already at the
    // end is not doubled, while "/tmp/st" gains one.
    setenv("XDG_DOCUMENTS_DIR", "/tmp/docs/", 1);
    setenv("XDG_STATE_HOME", "/tmp/st", 1);
    EXPECT_EQ(folders::documents(), "/tmp/docs/");
    EXPECT_EQ(folders::state(), "/tmp/st/");
}

TEST(ModuleFolder, FindsExecutableAndBundleResources) {
    const std::string f = module::folder();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    EXPECT_TRUE(fs::exists(module::path()));
    EXPECT_EQ(fs::path(module::path()).parent_path().string() + "/", f);

    const std::string saved = f;
    // In a bundle the resources lie beside the architecture folder, under Contents; for a plain
    // folder such as /opt/lib the answer is the folder itself.
    module::setFolder("/x/My.vst3/Contents/x86_64-linux");
    EXPECT_EQ(module::resourcesFolder(), "/x/My.vst3/Contents/Resources/");
    module::setFolder("/opt/lib");
    EXPECT_EQ(module::resourcesFolder(), "/opt/lib/");
    // The replaced folder outlives this test, so the real one is put back for whatever runs next
    // in the process.
    module::setFolder(saved);
}

} // namespace
