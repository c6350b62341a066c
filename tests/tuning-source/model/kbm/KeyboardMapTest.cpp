#include "tuning-source/model/KeyboardMap.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "libTun/CStringParser.h"

using namespace zirade;

namespace {

const std::string kData = std::string(SORVANE_TEST_DATA_DIR) + "/scala-tuning-library/";
const std::string kKbmFixtures = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/model/files/fixtures/";

class KbmFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("sorvane-kbm-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const std::string& text) {
        const std::string path = (dir / "map.kbm").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir;
};

std::string header(const std::string& size, const std::string& refKey = "69",
                   const std::string& freq = "440.0", const std::string& period = "12") {
    return "! comment\n" + size + "\n0\n127\n60\n" + refKey + "\n" + freq + "\n" + period + "\n";
}

} // namespace

TEST_F(KbmFile, TwelveEntries) {
    std::string text = header("12");
    for (int k = 0; k < 12; ++k)
        text += std::to_string(k) + "\n";
    KeyboardMap map;
    ASSERT_TRUE(readKbmFile(write(text), map, 12));
    EXPECT_EQ(map.mapSize, 12);
    EXPECT_EQ(map.mapStart, 60);
    EXPECT_EQ(map.refKey, 69);
    EXPECT_EQ(map.refFreq, 440.0);
    EXPECT_EQ(map.periodStep, 12);
    EXPECT_EQ(map.firstKey, 0);
    EXPECT_EQ(map.lastKey, 127);
    ASSERT_EQ(map.entries.size(), 128u);
    for (int k = 0; k < 128; ++k)
        EXPECT_EQ(map.entries[k], k < 12 ? k : -1);
}

TEST_F(KbmFile, LinearMapOverTheScale) {
    KeyboardMap map;
    ASSERT_TRUE(readKbmFile(write(header("0", "60", "261.6", "7")), map, 7));
    EXPECT_EQ(map.mapSize, 7);
    EXPECT_EQ(map.periodStep, 7);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(map.entries[k], k);
    EXPECT_EQ(map.entries[7], -1);
    // A larger scale still gives at most 128 keys.
    ASSERT_TRUE(readKbmFile(write(header("0", "60", "261.6", "0")), map, 300));
    EXPECT_EQ(map.mapSize, 128);
    EXPECT_EQ(map.entries[127], 127);
}

TEST_F(KbmFile, EntryLines) {
    KeyboardMap map;
    ASSERT_TRUE(readKbmFile(write(header("4", "60") + "0\nx\nX \n5 ! fifth\n"), map, 12));
    EXPECT_EQ(map.entries[0], 0);
    EXPECT_EQ(map.entries[1], -1);
    EXPECT_EQ(map.entries[2], -1);
    EXPECT_EQ(map.entries[3], 5);
    // Extra lines after the last entry are ignored, even malformed ones.
    ASSERT_TRUE(readKbmFile(write(header("2", "60") + "0\n1\ngarbage\n-4\n"), map, 12));
    EXPECT_EQ(map.entries[1], 1);
    // Missing trailing entries are unmapped.
    ASSERT_TRUE(readKbmFile(write(header("12", "60") + "0\n"), map, 12));
    EXPECT_EQ(map.entries[1], -1);
}

TEST_F(KbmFile, ReferenceKeyMovesToAMappedKey) {
    std::string text = header("12");
    for (int k = 0; k < 12; ++k)
        text += (k == 9 ? std::string("x") : std::to_string(k)) + "\n";
    KeyboardMap map;
    ASSERT_TRUE(readKbmFile(write(text), map, 12));
    EXPECT_EQ(map.refKey, 68);

    // Only slot 5 mapped, reference key 2 below it: the search wraps from map size - 1.
    std::string wrap = header("12", "2");
    for (int k = 0; k < 12; ++k)
        wrap += (k == 5 ? std::string("5") : std::string("x")) + "\n";
    ASSERT_TRUE(readKbmFile(write(wrap), map, 12));
    EXPECT_EQ((map.refKey - 60 + 120) % 12, 5);

    std::string none = header("3") + "x\nx\nx\n";
    EXPECT_FALSE(readKbmFile(write(none), map, 12));
}

TEST_F(KbmFile, MalformedFilesFail) {
    const std::string cases[] = {
        header("129"),
        header("-1"),
        "12\n0\n128\n60\n69\n440\n12\n",
        "12\n-1\n127\n60\n69\n440\n12\n",
        header("12", "69", "0"),
        header("12", "69", "nan"),
        header("12", "69", "inf"),
        header("12", "69", "440", "-3"),
        header("2") + "0\n128\n",
        header("2") + "0\nnote\n",
        header("2") + "   \n0\n1\n",  // a line of blanks
        "12\n0\n127\n60\n",             // ends inside the header
        "! only comments\n",
        "",
    };
    for (const std::string& text : cases) {
        KeyboardMap map;
        EXPECT_FALSE(readKbmFile(write(text), map, 12)) << text;
    }
    KeyboardMap map;
    EXPECT_FALSE(readKbmFile((dir / "absent.kbm").string(), map, 12));
    // Map size 128 is allowed: our own exports use it.
    std::string full = header("128", "60");
    for (int k = 0; k < 128; ++k)
        full += std::to_string(k % 12) + "\n";
    EXPECT_TRUE(readKbmFile(write(full), map, 12));
    EXPECT_EQ(map.mapSize, 128);
}

// What is no map file is refused at once: a named pipe (no writer: a plain
// open would wait for one), a link to an endless device, a folder, and a
// file over the tuning files' size cap whose start is a good map.
TEST_F(KbmFile, OnlyRegularFilesWithinTheCapAreRead) {
    namespace fs = std::filesystem;
    const std::string fifo = (dir / "pipe.kbm").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = dir / "zero.kbm";
    fs::create_symlink("/dev/zero", zero);
    fs::create_directories(dir / "folder.kbm");
    std::string text = header("12");
    for (int k = 0; k < 12; ++k)
        text += std::to_string(k) + "\n";
    const std::string large = (dir / "large.kbm").string();
    std::ofstream(large, std::ios::binary) << text;
    fs::resize_file(large, 70u << 20); // sparse: the rest reads as NULs
    struct Case {
        const char* what;
        std::string path;
        bool tooLarge;
    } cases[] = {
        {"fifo", fifo, false},
        {"link to /dev/zero", zero.string(), false},
        {"folder", (dir / "folder.kbm").string(), false},
        {"70 MB", large, true},
    };
    for (const Case& c : cases) {
        // Run apart, so that a reader that blocks or never ends fails the case
        // instead of stopping the test (the thread is then left behind).
        auto result = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto done = result->get_future();
        std::thread([result, path = c.path] {
            KeyboardMap map;
            std::string why;
            const bool read = readKbmFile(path, map, 12, &why);
            result->set_value({read, why});
        }).detach();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.what;
        const auto [read, why] = done.get();
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(why, c.tooLarge ? TUN::CStringParser::kTooLargeText : "") << c.what;
    }
    // The same map within the cap reads.
    KeyboardMap map;
    std::string why;
    EXPECT_TRUE(readKbmFile(write(text), map, 12, &why));
    EXPECT_EQ(why, "");
}

TEST_F(KbmFile, CrLfReadsLikeLf) {
    std::string lf = header("3", "60") + "\n0\nx\n2\n";
    std::string crlf;
    for (char c : lf)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    KeyboardMap a, b;
    ASSERT_TRUE(readKbmFile(write(lf), a, 12));
    ASSERT_TRUE(readKbmFile(write(crlf), b, 12));
    EXPECT_EQ(a.entries, b.entries);
    EXPECT_EQ(a.refFreq, b.refFreq);
    EXPECT_EQ(a.mapSize, b.mapSize);
    EXPECT_EQ(b.entries[1], -1);
}

namespace {

// A white-key map of a seven-note scale, a linear map with DOS line ends and
// reference 452 Hz, and a map with a garbage entry.
void expectMapFiles(const std::string& whiteFile, const std::string& dosFile, const std::string& garbageFile) {
    KeyboardMap white;
    ASSERT_TRUE(readKbmFile(whiteFile, white, 7));
    EXPECT_EQ(white.mapSize, 12);
    EXPECT_EQ(white.periodStep, 7);
    EXPECT_EQ(white.refKey, 69);
    const std::vector<int32_t> pattern{0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), white.entries.begin()));

    KeyboardMap dos;
    ASSERT_TRUE(readKbmFile(dosFile, dos, 12));
    EXPECT_EQ(dos.mapSize, 12);
    EXPECT_EQ(dos.refFreq, 452.0);

    KeyboardMap garbage;
    EXPECT_FALSE(readKbmFile(garbageFile, garbage, 12));
}

} // namespace

TEST(KbmFixtureFiles, ReadAsExpected) {
    expectMapFiles(kKbmFixtures + "whitekeys.kbm", kKbmFixtures + "linear-452-crlf.kbm", kKbmFixtures + "bad/garbage-key.kbm");
}

TEST(KbmLibraryFiles, ReadAsExpected) {
    if (!std::filesystem::is_directory(kData))
        GTEST_SKIP() << "public Scala corpus not found at " << kData;
    expectMapFiles(kData + "mapping-whitekeys-a440.kbm", kData + "empty-note69-dosle.kbm",
                   kData + "bad/garbage-key.kbm");
}
