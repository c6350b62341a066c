/*
 * Exercises the small file and text helpers: number parsing, suffix and case handling, UTF-8 and
 * UTF-16 conversion, opening, creating and copying on disk, and the debug log. Tests that touch
 * the disk run in a folder named after the process and the test, which is removed afterwards.
 * Their fixture also empties the shared alert queue, so alerts found in a test are its own.
 */
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Utils/FileUtils.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps "\r\n" as written. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("sorvane_utils_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        Alerts::instance().setPresenter(nullptr);
        Alerts::instance().showPending();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST(FileUtils, ParseNumber) {
    struct Case { const char* text; double value; };
    // A 'k' stands for the decimal point and multiplies by 1000, so "1k5" is 1.5 * 1000. "PHI"
    // matches in either case and with text behind it. The 35-digit text gives the value of its
    // first 31 digits, so longer input is cut.
    const std::vector<Case> cases = {
        {"2,5", 2.5}, {"1k", 1000}, {"1k5", 1500}, {"0.5k", 500}, {"PHI", (std::sqrt(5.0) + 1) / 2},
        {"phix", (std::sqrt(5.0) + 1) / 2}, {"ph", 0}, {"abc", 0}, {"", 0}, {"-3.25", -3.25},
        {"12345678901234567890123456789012345", 1234567890123456789012345678901.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parseNumber(c.text), c.value) << c.text;
    EXPECT_EQ(parseNumber(nullptr), 0.0);
    // Copied to a string because a later setlocale call may overwrite the text it returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // Runs only where this locale is installed. It has a decimal comma, yet both spellings must
    // still give 2.5.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(parseNumber("2.5"), 2.5);
        EXPECT_EQ(parseNumber("2,5"), 2.5);
        std::setlocale(LC_ALL, saved.c_str());
    }
}

TEST(FileUtils, TextHelpers) {
    struct Case { const char* text; const char* suffix; bool result; };
    // An empty suffix fits any text except null, a null on either side gives false, and case
    // matters.
    const std::vector<Case> cases = {
        {"scale.tun", ".tun", true}, {"scale.tun", "", true}, {"un", ".tun", false},
        {nullptr, "", false}, {"x", nullptr, false}, {"a.TUN", ".tun", false},
    };
    for (const auto& c : cases) EXPECT_EQ(endsWith(c.text, c.suffix), c.result);
    // Only ASCII letters change; the two bytes of the accented letter must stay, or the UTF-8
    // would break.
    char text[] = "ab\xC3\xA9z";
    toUpperInPlace(text);
    EXPECT_STREQ(text, "AB\xC3\xA9Z");
    // Characters of one, two, three and four bytes. The last needs a surrogate pair, so four
    // characters make five UTF-16 units.
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    EXPECT_EQ(utf8ToUtf16(s), u"a\u00e9\u20ac\U0001F600");
    EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(s)), s);
    EXPECT_EQ(utf16Length(s), 5u);
}

TEST_F(TempDir, OpenFileWithAlertQueuesCaptionAndText) {
    // The folder "nope" does not exist, so opening fails for reading and for writing.
    const std::string missing = (dir / "nope" / "x.tun").string();
    EXPECT_EQ(openFileWithAlert(missing.c_str(), "rb"), nullptr);
    EXPECT_EQ(openFileWithAlert(missing.c_str(), "wb"), nullptr);
    auto pending = Alerts::instance().pending();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[0].first, brandName() + " : File Access Error");
    EXPECT_EQ(pending[0].second, "Failed to read from file " + missing +
                                     "\nThis is often due to permissions settings\nYour data has not been loaded");
    EXPECT_EQ(pending[1].second, "Failed to write to file " + missing +
                                     "\nThis is often due to permissions settings\nYour data has not been saved");
    setBrandName("QuexSound");
    openFileWithAlert(missing.c_str(), "r");
    EXPECT_EQ(Alerts::instance().pending().back().first, "QuexSound : File Access Error");
    // The name is global, so it is set again for later tests.
    setBrandName("BrontalAudio");
    Alerts::instance().showPending();
}

TEST_F(TempDir, OverlongPathIsRefusedNotCut) {
    std::string longPath = dir.string() + "/" + std::string(kMaxPathBytes, 'a');
    EXPECT_EQ(openFileUtf8(longPath.c_str(), "wb"), nullptr);
    EXPECT_TRUE(fs::is_empty(dir)) << "nothing was created under a cut name";
    EXPECT_EQ(openFileUtf8(nullptr, "rb"), nullptr);
    // A mode string that is too long is refused as well.
    EXPECT_EQ(openFileUtf8((dir / "f").c_str(), std::string(64, 'w').c_str()), nullptr);
    std::ifstream in;
    // Makes a failed open throw, so a refused path cannot pass unnoticed.
    in.exceptions(std::ios::failbit);
    EXPECT_THROW(openInputStreamUtf8(in, longPath.c_str()), std::ios_base::failure);
    EXPECT_FALSE(createFolder(longPath.c_str()));
    EXPECT_TRUE(ensureParentFolder(longPath.c_str()));
}

TEST_F(TempDir, FoldersAndFiles) {
    const std::string file = (dir / "a" / "b" / "c.txt").string();
    // The result is false although both folders now exist, so false must not be read as failure. A
    // name without a slash gives true.
    EXPECT_FALSE(ensureParentFolder(file.c_str()));
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b"));
    EXPECT_TRUE(ensureParentFolder("no-slash"));
    FILE* f = openFileUtf8(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_TRUE(fileExists(file.c_str()));
    EXPECT_FALSE(fileExists((dir / "missing").c_str()));
    EXPECT_TRUE(createFolder((dir / "p" / "q").c_str()));
}

TEST_F(TempDir, CopyFolderSkipsDotFilesAndLinks) {
    fs::create_directories(dir / "src" / "sub");
    fs::create_directories(dir / "outside");
    fs::create_directories(dir / "dst");
    std::ofstream(dir / "src" / "one.tun") << "1";
    std::ofstream(dir / "src" / "sub" / "two.scl") << "22";
    std::ofstream(dir / "src" / ".hidden") << "h";
    std::ofstream(dir / "outside" / "secret") << "s";
    // Both links lead out of the source folder. Following them would copy files that are not part
    // of it.
    fs::create_directory_symlink(dir / "outside", dir / "src" / "linkdir");
    fs::create_symlink(dir / "outside" / "secret", dir / "src" / "linkfile");
    copyFolder((dir / "dst").c_str(), (dir / "src").c_str());
    EXPECT_EQ(slurp(dir / "dst" / "one.tun"), "1");
    EXPECT_EQ(slurp(dir / "dst" / "sub" / "two.scl"), "22");
    EXPECT_FALSE(fs::exists(dir / "dst" / ".hidden"));
    // symlink_status looks at the link itself; a plain exists() would follow it and overlook a
    // dangling link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst" / "linkdir")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "dst" / "linkfile")));
}

TEST_F(TempDir, DebugLogIsOffUnlessSwitchedOnAndNeverFormatsOutsideText) {
    // Moves the log into the test folder, away from the user's own.
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    unsetenv("SORVANE_DEBUG_LOG");
    debugLog("%s", "nothing");
    EXPECT_FALSE(fs::exists(debugLogPath()));
    EXPECT_EQ(debugLogPath(), dir.string() + "/Sorvane/brontal_log.txt");

    setenv("SORVANE_DEBUG_LOG", "1", 1);
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // A decimal comma would turn 1.50 into 1,50 in the log. Where the locale is missing, the call
    // changes nothing.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // The percent signs arrive as an argument and must come out unchanged. If the finished line
    // were used as a format again, %s would read an argument that is not there and %n would write
    // to memory.
    const char* outside = "%s%n%x scale";
    debugLog("entry %s %.2f", outside, 1.5);
    std::setlocale(LC_ALL, saved.c_str());
    debugLog("second");
    unsetenv("SORVANE_DEBUG_LOG");
    EXPECT_EQ(slurp(debugLogPath()), "entry %s%n%x scale 1.50\r\nsecond\r\n");
    unsetenv("XDG_STATE_HOME");
}

} // namespace
