/*
 * Tests how the loader finds and opens libsorvane.so: building a path from a folder, listing the
 * search folders, opening the first candidate that loads, and looking up names in the handle. The
 * environment tests share a fixture that saves SORVANE_LIBRARY_DIR and HOME, works under a
 * temporary root and puts both back afterwards. Two library files serve the checks, the real one
 * and a partial one, told apart by a name that the other lacks.
 */
#include "libsorvane/loader/SorvaneLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

namespace fs = std::filesystem;

namespace {

struct PathCase {
    std::string dir;
    // Capacity told to buildPath, terminator included; the real buffer is always kMaxPath bytes.
    size_t cap;
    bool fits;
    std::string expected;
};

TEST(SorvaneLoader, BuildsPathsAndRefusesWhatDoesNotFit) {
    // 20 characters long, so a capacity of 21 holds it with its terminator and 20 does not.
    const std::string exact = "/opt/x/libsorvane.so";
    const PathCase cases[] = {
        {"/opt/x", 64, true, exact},
        {"/opt/x/", 64, true, exact},
        {"/opt/x", exact.size() + 1, true, exact},
        {"/opt/x", exact.size(), false, ""},  // one short: refused, not cut
        {"", 64, false, ""},
        {std::string(5000, 'a'), SorvaneLoader::kMaxPath, false, ""},
    };
    for (const auto& c : cases) {
        char out[SorvaneLoader::kMaxPath];
        // Filled with 'z' so that a call that writes no terminator shows up; leftover zero bytes
        // could hide it.
        std::memset(out, 'z', sizeof out);
        EXPECT_EQ(SorvaneLoader::buildPath(c.dir.c_str(), out, c.cap), c.fits) << c.dir.substr(0, 20) << " cap " << c.cap;
        EXPECT_EQ(std::string(out), c.expected) << c.dir.substr(0, 20);
    }
}

// Environment changes for one test, undone afterwards.
class LoaderEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        // Only variables that are set get recorded, and their text is copied, because a later
        // setenv may invalidate the pointer from getenv.
        for (const char* name : {"SORVANE_LIBRARY_DIR", "HOME"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        // The process id keeps test processes running side by side apart.
        root_ = fs::temp_directory_path() / ("sorvane-loader-" + std::to_string(getpid()));
        fs::create_directories(root_);
    }
    void TearDown() override {
        // Both are unset first, so a variable that was absent before the test ends absent again.
        unsetenv("SORVANE_LIBRARY_DIR");
        unsetenv("HOME");
        for (auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        // Removes the link made by homeWithLibrary, not the library it points to.
        fs::remove_all(root_);
    }
    static void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }

    // A home folder whose ~/.local/lib/Sorvane holds the real library.
    std::string homeWithLibrary() {
        fs::path dir = root_ / "home/.local/lib/Sorvane";
        fs::create_directories(dir);
        // Throws if the link already exists, so call this once per test.
        fs::create_symlink(SORVANE_LIBRARY_FILE, dir / "libsorvane.so");
        return (root_ / "home").string();
    }

    std::vector<std::pair<std::string, std::string>> saved_;
    fs::path root_;
};

TEST_F(LoaderEnvironment, SearchFoldersInOrder) {
    set("SORVANE_LIBRARY_DIR", "/custom/dir");
    set("HOME", "/home/someone");
    char folders[SorvaneLoader::kNumFolders][SorvaneLoader::kMaxPath];
    SorvaneLoader::searchFolders(folders);
    EXPECT_STREQ(folders[0], "/custom/dir");
    EXPECT_STREQ(folders[1], "/home/someone/.local/lib/Sorvane");
    EXPECT_STREQ(folders[2], "/usr/local/lib/Sorvane");
    EXPECT_STREQ(folders[3], "/usr/lib/Sorvane");

    // The same array is filled again, so the second round also shows that old rows are
    // overwritten. Later folders keep their index when an earlier one is refused.
    unsetenv("HOME");
    set("SORVANE_LIBRARY_DIR", std::string(SorvaneLoader::kMaxPath + 10, 'd'));
    SorvaneLoader::searchFolders(folders);
    EXPECT_STREQ(folders[0], "") << "a folder that does not fit is refused";
    EXPECT_STREQ(folders[1], "");
    EXPECT_STREQ(folders[2], "/usr/local/lib/Sorvane");
}

TEST_F(LoaderEnvironment, OpensTheFirstLibraryThatLoads) {
    // Must precede the first load, as the helper requires.
    usePrivateSegment("loader");
    const std::string partialDir = fs::path(SORVANE_PARTIAL_LIBRARY_FILE).parent_path().string();
    const std::string home = homeWithLibrary();
    fs::create_directories(root_ / "broken");
    std::ofstream(root_ / "broken/libsorvane.so") << "not a library";

    auto isPartial = [](void* h) { return SorvaneLoader::symbol(h, "PartialLibrary_LastName") != nullptr; };
    auto isReal = [](void* h) { return SorvaneLoader::symbol(h, "Sorvane_HasIPC") != nullptr; };

    struct Case {
        std::string libraryDir;
        bool partial;
    };
    // In the last row a cut path would still name partialDir, since extra slashes change nothing,
    // and the partial library would open.
    const Case cases[] = {
        {partialDir, true},                                 // $SORVANE_LIBRARY_DIR first
        {(root_ / "nowhere").string(), false},              // then the home folder
        {(root_ / "broken").string(), false},               // a file that does not load is passed over
        {partialDir + std::string(SorvaneLoader::kMaxPath, '/'), false},  // too long: never cut to partialDir
    };
    set("HOME", home);
    for (const auto& c : cases) {
        set("SORVANE_LIBRARY_DIR", c.libraryDir);
        void* h = SorvaneLoader::openFirst();
        ASSERT_NE(h, nullptr) << c.libraryDir.substr(0, 60);
        EXPECT_EQ(isPartial(h), c.partial) << c.libraryDir.substr(0, 60);
        EXPECT_EQ(isReal(h), !c.partial) << c.libraryDir.substr(0, 60);
        SorvaneLoader::close(h);
    }

    set("SORVANE_LIBRARY_DIR", (root_ / "nowhere").string());
    set("HOME", (root_ / "nohome").string());
    // An installed system library would be found here, so the null result is checked only when
    // neither system folder exists.
    if (!fs::exists("/usr/local/lib/Sorvane") && !fs::exists("/usr/lib/Sorvane")) {
        EXPECT_EQ(SorvaneLoader::openFirst(), nullptr);
    }
}

TEST(SorvaneLoader, MissingFilesAndNamesGiveNull) {
    EXPECT_EQ(SorvaneLoader::openFile("/nonexistent/libsorvane.so"), nullptr);
    EXPECT_EQ(SorvaneLoader::openFile(""), nullptr);
    EXPECT_EQ(SorvaneLoader::openFile(nullptr), nullptr);
    EXPECT_EQ(SorvaneLoader::symbol(nullptr, "Sorvane_HasMaster"), nullptr);
    // This library has one of the two names, so a null below comes from the missing name and not
    // from a bad handle.
    void* h = SorvaneLoader::openFile(SORVANE_PARTIAL_LIBRARY_FILE);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(SorvaneLoader::symbol(h, "Sorvane_HasMaster"), nullptr);
    EXPECT_EQ(SorvaneLoader::symbol(h, "Sorvane_HasIPC"), nullptr);
    SorvaneLoader::close(h);
}

}  // namespace
