/*
 * Checks a folder listing against a small tree built on disk for each test. The fixture creates
 * files, a hidden file and nested folders under a temporary root, and the tests compare whole
 * result vectors, so order and omissions count as much as the names. Expected paths are put
 * together from the same prefix that is passed in.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kits/ListFolder.h"

namespace fs = std::filesystem;
using sorvane::kits::listFolder;

namespace {

class ListFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel test processes apart; the removal clears what an earlier
        // process with the same id may have left.
        root = fs::temp_directory_path() / ("sorvane_listfolder_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "sub" / "deeper");
        touch("b.txt");
        touch("A.txt");
        touch(".hidden");
        touch("sub/z");
        touch("sub/deeper/y");
        base = root.string() + "/";
    }
    // remove_all deletes symbolic links without following them, so the looping links of the last
    // test do no harm here.
    void TearDown() override { fs::remove_all(root); }
    void touch(const std::string& rel) { std::ofstream(root / rel) << "x"; }
    std::vector<std::string> list(const std::string& folder, bool withFolders) {
        std::vector<std::string> out;
        listFolder(folder.c_str(), out, withFolders);
        return out;
    }

    fs::path root;
    std::string base;
};

} // namespace

TEST_F(ListFolderTest, FilesOnlyOrDepthFirstWithFoldersSortedBytewise) {
    // "A.txt" comes first because 'A' (0x41) sorts before 'b' (0x62); ".hidden" is in neither
    // list.
    EXPECT_EQ(list(base, false), (std::vector<std::string>{base + "A.txt", base + "b.txt"}));
    EXPECT_EQ(list(base, true), (std::vector<std::string>{base + "A.txt", base + "b.txt", base + "sub",
                                                         base + "sub/deeper", base + "sub/deeper/y", base + "sub/z"}));
}

TEST_F(ListFolderTest, MissingFolderNullAndNoTrailingSeparator) {
    EXPECT_TRUE(list(base + "absent/", true).empty());
    std::vector<std::string> out{"kept"};
    listFolder(nullptr, out, true);
    EXPECT_EQ(out, (std::vector<std::string>{"kept"}));
    // Found all the same; the entries run the path and the name together.
    EXPECT_EQ(list(root.string() + "/sub", false), (std::vector<std::string>{root.string() + "/subz"}));
}

TEST_F(ListFolderTest, LinkBackUpThePathIsListedButNotEntered) {
    // Both links lead to a folder that contains them, so a walk that entered them would meet the
    // same entries again and again.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_directory_symlink(root / "sub", root / "sub" / "self");
    const auto got = list(base, true);
    EXPECT_EQ(got, (std::vector<std::string>{base + "A.txt", base + "b.txt", base + "sub", base + "sub/deeper",
                                             base + "sub/deeper/y", base + "sub/loop", base + "sub/self",
                                             base + "sub/z"}));
}
