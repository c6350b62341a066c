/*
 * Checks that a file is replaced as a whole or not at all: after a success the path holds the new
 * bytes, after a failure the old ones. Each test works in a temporary folder and counts its
 * entries to show that no helper file stays behind. Failures come from a file size limit and from
 * paths that cannot be written.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileWriter.h"

namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The destructor removes the folder even when a failed ASSERT leaves the test early.
struct WriterFolder {
    WriterFolder() {
        path = fs::temp_directory_path() / ("sorvane_filewriter_" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~WriterFolder() { fs::remove_all(path); }
    int entries() const { return int(std::distance(fs::directory_iterator(path), fs::directory_iterator())); }
    fs::path path;
};

} // namespace

TEST(FileWriterTest, WritesNewFilesAndReplacesOldOnes) {
    WriterFolder f;
    const std::string p = (f.path / "a.txt").string();
    ASSERT_TRUE(writeFileReplacing(p, std::string("first, longer text")));
    EXPECT_EQ(readWhole(p), "first, longer text");
    ASSERT_TRUE(writeFileReplacing(p, std::string("second")));
    EXPECT_EQ(readWhole(p), "second"); // replaced, not overwritten in place
    // The length keeps the NUL, which must reach the file like any other byte.
    const std::string withNul("json\0", 5);
    ASSERT_TRUE(writeFileReplacing(p, withNul));
    EXPECT_EQ(readWhole(p), withNul);
    EXPECT_EQ(f.entries(), 1); // no temporary file left
    struct stat st{};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask drops the file type and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileWriterTest, FailuresKeepThePreviousFileAndLeaveNothingBehind) {
    WriterFolder f;
    const std::string p = (f.path / "keep.txt").string();
    ASSERT_TRUE(writeFileReplacing(p, std::string("previous")));

    // A write that fails part way: the file size limit stops it after 4 KiB.
    {
        struct rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        // Passing the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
        // the write fail with an error instead.
        auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, so the process may raise it again without special
        // rights.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string big(100000, 'x');
        const bool ok = writeFileReplacing(p, big);
        // The limit holds for the whole process, so it is lifted before the check below, which may
        // itself print to a file.
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(readWhole(p), "previous");
    EXPECT_EQ(f.entries(), 1);

    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing folder", (f.path / "no" / "x.txt").string()},
        {"empty path", ""},
        {"folder path", f.path.string() + "/"},
        {"over-long path", f.path.string() + "/" + std::string(5000, 'a')},
    };
    for (const Case& c : cases) EXPECT_FALSE(writeFileReplacing(c.path, std::string("x"))) << c.what;

    // A folder that cannot take files (here a plain file; root passes any
    // permission): nothing is written, one alert names the file.
    const std::size_t before = Alerts::instance().count();
    EXPECT_FALSE(writeFileWithAlert(p + "/new.txt", "x", 1));
    // Compared with the earlier count, as the shared queue may still hold alerts from other tests.
    EXPECT_EQ(Alerts::instance().count(), before + 1);
    EXPECT_NE(Alerts::instance().pending().back().second.find("keep.txt/new.txt"), std::string::npos);
    EXPECT_EQ(readWhole(p), "previous");
}
