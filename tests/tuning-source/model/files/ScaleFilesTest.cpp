/*
 * Round-trip and failure tests for reading and writing .scl, .kbm and .tun files. Most tests write
 * text into a scratch directory, import it into a ScaleDefinition and compare frequencies, steps
 * and map; others export a definition and check the text or import it again. A .kbm is not passed
 * to the importer: it is picked up when it has the same stem as the .scl and is already on disk.
 * Failures are seen both in the return value and in the process-wide Alerts list, so tests compare
 * against a count taken beforehand.
 */
#include "tuning-source/model/ScaleFiles.h"

#include "Libraries/Utils/Alerts.h"
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

using namespace zirade;

namespace {

// Gives each test its own directory, named from the process id and the test name, so test
// processes running side by side cannot pick up each other's .kbm files.
class ScaleFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("sorvane-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Binary mode keeps line endings exactly as given. The temporary stream closes at the end of
    // its statement, so the file is complete before the path is handed to an importer.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path dir;
};

// The unison is implied in this format, so the twelve lines are degrees 1 to 12 and the last, 2/1,
// is the period. justDegree() holds the same ratios and must change with it.
const char* kTwelve = "! twelve.scl\n!\nJust twelve\n 12\n!\n 16/15\n 9/8\n 6/5\n 5/4\n 4/3\n 45/32\n 3/2\n 8/5\n 5/3\n 9/5\n 15/8\n 2/1\n";

// Lines follow the order the .kbm format fixes: map size, first and last key, key of the first
// entry, reference key, its frequency, formal octave degree, then one entry per line.
// std::to_string writes six decimals, so 261.6 becomes 261.600000.
std::string kbm(int size, int start, int ref, double freq, int degree, const std::vector<std::string>& entries) {
    std::string s = "! map\n" + std::to_string(size) + "\n0\n127\n" + std::to_string(start) + "\n" + std::to_string(ref) +
                    "\n" + std::to_string(freq) + "\n" + std::to_string(degree) + "\n";
    for (const auto& e : entries)
        s += e + "\n";
    return s;
}

std::vector<std::string> identity(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(std::to_string(i));
    return v;
}

// The tolerance is relative, since pitches differ by orders of magnitude between key 0 and key
// 127. A failed ASSERT here leaves only this helper; the calling test goes on.
void expectSameFrequencies(const ScaleDefinition& a, const ScaleDefinition& b, const std::string& what) {
    for (int k = 0; k < kNumKeys; ++k)
        ASSERT_NEAR(a.frequencies[k], b.frequencies[k], 1e-9 * a.frequencies[k]) << what << " key " << k;
}

// Pitch of scale degree j of the 12-note just scale above the unison.
double justDegree(int j) {
    // Thirteen values, so j runs from 0 to 12 inclusive; 12 is the period, and there is no range
    // check.
    static const double r[] = {1, 16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3, 45.0 / 32, 1.5, 1.6, 5.0 / 3, 1.8, 15.0 / 8, 2};
    return r[j];
}

} // namespace

TEST_F(ScaleFiles, ExtensionsAndFailures) {
    // The extension is matched without regard to case.
    const std::string scl = write("upper.SCL", kTwelve);
    ScaleDefinition def;
    EXPECT_TRUE(def.importFile(scl));
    EXPECT_EQ(def.octsize, 12);

    // The alert list is shared by the whole process and may already hold entries from earlier
    // tests, so only the growth from here on counts.
    const size_t before = Alerts::instance().count();
    ScaleDefinition untouched;
    untouched.name = "mine";
    // A map cannot be imported by itself, and valid scale text under .txt is refused too: the
    // extension decides, not the content.
    EXPECT_FALSE(untouched.importFile(write("map.kbm", kbm(12, 60, 60, 261.6, 12, identity(12)))));
    EXPECT_FALSE(untouched.importFile(write("notes.txt", kTwelve)));
    EXPECT_FALSE(untouched.importFile("a.s"));
    EXPECT_FALSE(untouched.importFile(""));
    EXPECT_EQ(Alerts::instance().count(), before) << "no alert for unsupported paths";

    EXPECT_FALSE(untouched.importFile((dir / "absent.scl").string()));
    // The zero denominator in 5/0 makes this a parse error, which unlike a missing file is
    // reported with a line number.
    EXPECT_FALSE(untouched.importFile(write("bad.scl", "! bad\nbad\n 3\n!\n 9/8\n 5/0\n 2/1\n")));
    EXPECT_FALSE(untouched.importFile(write("bad.tun", "[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n[Scale End]\n")));
    const auto alerts = Alerts::instance().pending();
    // Stops the test here if an alert is missing, as the lines below index up to before + 1.
    ASSERT_EQ(alerts.size(), before + 3);
    EXPECT_EQ(alerts[before].first, "QuexSound Sorvane");
    EXPECT_EQ(alerts[before].second, "In file (" + (dir / "absent.scl").string() + "), Error opening the file.");
    // rfind with position 0 is a starts-with check: path and the word Line are fixed, the line
    // number and message are left open.
    EXPECT_EQ(alerts[before + 1].second.rfind("In file (" + (dir / "bad.scl").string() + "), Line ", 0), 0u)
        << alerts[before + 1].second;
    // A failed import loses nothing.
    EXPECT_EQ(untouched.name, "mine");
    EXPECT_EQ(untouched.octsize, 12);
}

// A file over 64 MiB is refused with its reason, never read in part (the
// first 64 MiB of these would import). Sparse files cost no disk.
TEST_F(ScaleFiles, FilesOverTheSizeCapAreRefused) {
    // One byte past the limit, the smallest size that must be refused.
    const unsigned long long over = TUN::CStringParser::kMaxFileBytes + 1;
    // Growing the file after writing leaves the valid text at its front, so size is the only
    // reason for a refusal.
    auto large = [&](const std::string& name, const std::string& text) {
        const std::string path = write(name, text);
        std::filesystem::resize_file(path, over);
        return path;
    };
    const std::string tun = "[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n[Exact Tuning]\nnote 0 = 0\n"
                            "note 1 = 150\n[Scale End]\n";
    for (const std::string& path : {large("big.scl", kTwelve), large("big.tun", tun)}) {
        ScaleDefinition def;
        def.name = "mine";
        const size_t before = Alerts::instance().count();
        EXPECT_FALSE(def.importFile(path)) << path;
        EXPECT_EQ(def.name, "mine") << path;
        EXPECT_EQ(def.octsize, 12) << path;
        const auto alerts = Alerts::instance().pending();
        ASSERT_EQ(alerts.size(), before + 1) << path;
        EXPECT_EQ(alerts.back().second, "In file (" + path + "), File too large: tuning files are limited to 64 MiB.");
    }
    // An over-large map beside a scale is reported, and the scale comes in without it.
    large("s.kbm", kbm(12, 60, 60, 200, 12, identity(12)));
    ScaleDefinition def;
    const size_t before = Alerts::instance().count();
    ASSERT_TRUE(def.importFile(write("s.scl", kTwelve)));
    // The map asks for 200 Hz on key 60, so the default 261.63 Hz shows that nothing of it was
    // applied.
    EXPECT_NEAR(def.frequencies[60], 261.6255653005986, 1e-9);
    ASSERT_EQ(Alerts::instance().count(), before + 1);
    EXPECT_NE(Alerts::instance().pending().back().second.find("File too large"), std::string::npos);
}

// Without a map beside it, a scale gets one slot per degree, with the unison and the reference
// both on key 60.
TEST_F(ScaleFiles, SclWithoutKbm) {
    ScaleDefinition def;
    ASSERT_TRUE(def.importFile(write("twelve.scl", kTwelve)));
    EXPECT_EQ(def.name, "twelve.scl");
    EXPECT_EQ(def.description, "Just twelve");
    EXPECT_EQ(def.octsize, 12);
    EXPECT_EQ(def.mapsize, 12);
    EXPECT_EQ(def.tonickey, 60);
    EXPECT_EQ(def.refkey, 60);
    // Compared exactly because the default frequency is stored, not computed.
    EXPECT_EQ(def.reffreq, 261.6255653005986);
    // The step list has a large fixed store whatever the scale's length; octsize tells how many
    // degrees are in use.
    EXPECT_GE(def.steps.size(), 2048u);
    // The identity runs through all 128 slots, also those past mapsize.
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(def.mapping[i], i);
    // Step i holds degree i + 1. The unison is not stored and the last line goes to period, so a
    // 12-note scale fills steps 0 to 10.
    EXPECT_EQ(def.steps[0].num, 16);
    EXPECT_EQ(def.steps[0].den, 15);
    EXPECT_EQ(def.steps[0].name, "");
    EXPECT_EQ(def.steps[11].num, 1); // spare
    EXPECT_EQ(def.period.num, 2);
    for (int j = 0; j <= 12; ++j)
        EXPECT_NEAR(def.frequencies[60 + j], 261.6255653005986 * justDegree(j), 1e-9);
}

TEST_F(ScaleFiles, KbmBesideTheScl) {
    struct Case {
        const char* what;
        std::string kbm;
        int size;
        std::vector<double> keys60to72; // expected multiples of the reference frequency 200 Hz at key 60
    };
    std::vector<std::string> withPeriod = identity(12);
    // Slot 11 now names the period itself, so keys 71 and 72 both sound at 400 Hz. Map entries
    // must stay below octsize, hence the expected size of 13 instead of 12.
    withPeriod[11] = "12";
    std::vector<double> plain;
    for (int j = 0; j <= 12; ++j)
        plain.push_back(justDegree(j));
    std::vector<double> periodMapped = plain;
    periodMapped[11] = 2.0; // key 71 plays degree 12
    const Case cases[] = {
        {"degree 12", kbm(12, 60, 60, 200, 12, identity(12)), 12, plain},
        {"degree 0 is the scale size", kbm(12, 60, 60, 200, 0, identity(12)), 12, plain},
        {"map holds the period degree", kbm(12, 60, 60, 200, 12, withPeriod), 13, periodMapped},
    };
    for (const Case& c : cases) {
        // Start from an empty directory so that no file of the previous case can take part in this
        // one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The map must be on disk before the import below, which looks for it while reading the
        // scale.
        write("s.kbm", c.kbm);
        ScaleDefinition def;
        const size_t before = Alerts::instance().count();
        ASSERT_TRUE(def.importFile(write("s.scl", kTwelve))) << c.what;
        EXPECT_EQ(Alerts::instance().count(), before) << c.what << ": every degree is in the scale";
        EXPECT_EQ(def.octsize, c.size) << c.what;
        for (int j = 0; j <= 12; ++j)
            EXPECT_NEAR(def.frequencies[60 + j], 200 * c.keys60to72[j], 1e-9) << c.what << " key " << 60 + j;
    }
}

TEST_F(ScaleFiles, FormalOctaveBelowTheScaleSize) {
    // Degrees of a 12-note scale on a 7-key pattern repeating at the fifth (degree 7).
    write("s.kbm", kbm(7, 60, 60, 100, 7, {"0", "1", "2", "4", "9", "11", "3"}));
    ScaleDefinition def;
    ASSERT_TRUE(def.importFile(write("s.scl", kTwelve)));
    // The formal octave is degree 7, so the period becomes 3/2 and the file's own 2/1 is an
    // ordinary degree. Entries 9 and 11 may still lie above the period.
    EXPECT_EQ(def.period.num, 3);
    EXPECT_EQ(def.period.den, 2);
    const int degrees[] = {0, 1, 2, 4, 9, 11, 3};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(def.frequencies[60 + k], 100 * justDegree(degrees[k]), 1e-9) << "key " << 60 + k;
    // Key 67 is seven keys up and starts the next pass of the map: 100 * 3/2 = 150 Hz.
    EXPECT_NEAR(def.frequencies[67], 150, 1e-9);
    // Key 71 is 67 + 4, so it takes slot 4, degree 9 (5/3), one period up: 150 * 5/3 = 250 Hz.
    EXPECT_NEAR(def.frequencies[71], 150 * 5.0 / 3, 1e-9);
}

TEST_F(ScaleFiles, MapEntriesBeyondTheScaleAreRepaired) {
    // Slot 1 asks for degree 30 of a 12-note scale, and that slot is also the reference key 61.
    write("s.kbm", kbm(4, 60, 61, 100, 12, {"0", "30", "2", "3"}));
    ScaleDefinition def;
    const size_t before = Alerts::instance().count();
    ASSERT_TRUE(def.importFile(write("s.scl", kTwelve)));
    // The import says so: one line the editor shows.
    const auto alerts = Alerts::instance().pending();
    ASSERT_EQ(alerts.size(), before + 1);
    EXPECT_EQ(alerts[before].second, "In file (" + (dir / "s.kbm").string() +
                                         "), 1 key maps to a degree at or above the scale's size of 12: left unmapped.");
    EXPECT_EQ(def.mapping[1], -1);
    EXPECT_EQ(def.refkey, 61); // stays, unmapped: its octave's unison sounds at 100 Hz
    EXPECT_NEAR(def.frequencies[60], 100, 1e-9);
    // Unmapped keys get a usable frequency as well, never zero or NaN.
    for (int k = 0; k < kNumKeys; ++k)
        EXPECT_TRUE(std::isfinite(def.frequencies[k]) && def.frequencies[k] > 0);
}

TEST_F(ScaleFiles, OwnKbmExportReadsBack) {
    ScaleDefinition def;
    ASSERT_TRUE(def.importFile(write("s.scl", kTwelve)));
    // With 128 slots from key 0 the whole keyboard is one pass of the map. No period is ever
    // added, so key 12 plays degree 0 at the same pitch as key 0.
    def.mapsize = 128;
    def.tonickey = 0;
    def.refkey = 69;
    def.reffreq = 440;
    for (int i = 0; i < 128; ++i)
        def.mapping[i] = i % 12;
    // Writing the fields does not update the frequencies; without this call the comparison below
    // would use the ones from the import.
    def.computeFrequencies();
    // Takes the place of a map beside s.scl, so importing s.scl again reads both files.
    ASSERT_TRUE(def.writeKbmFile((dir / "s.kbm").string()));
    ScaleDefinition back;
    ASSERT_TRUE(back.importFile((dir / "s.scl").string()));
    EXPECT_EQ(back.mapsize, 128);
    expectSameFrequencies(def, back, "map size 128");

    // Overwrites the same s.kbm. The linear form states a map size of 0, which reads back as one
    // slot per degree, here 12, while the unison key 0 is kept.
    ASSERT_TRUE(writeLinearKbmFile(def, (dir / "s.kbm").string()));
    ASSERT_TRUE(back.importFile((dir / "s.scl").string()));
    EXPECT_EQ(back.mapsize, 12);
    EXPECT_EQ(back.octsize, 12);
    EXPECT_EQ(back.tonickey, 0);
}

TEST_F(ScaleFiles, SclText) {
    ScaleDefinition def;
    // The backslash comes out as an underscore in the header line.
    def.name = "dir\\name";
    def.description = "";
    // Six degrees: steps 0 to 4 set below, then the period 2/1 as the last line.
    def.octsize = 6;
    def.steps[0] = ScaleStep(3, 2);
    // An irrational value has no ratio form, so it is written in cents: 1200 * 1/12 = 100.
    def.steps[1] = ScaleStep(std::pow(2.0, 1.0 / 12), 1);
    def.steps[2] = ScaleStep(5, 1);
    // 1.5/2 is 0.75, below the unison, so the cents are negative: -498.045.
    def.steps[3] = ScaleStep(1.5, 2);               // parts not reduced: written as cents
    def.steps[4] = ScaleStep(3e19, 1e19);           // beyond exact integers: cents
    std::ostringstream out;
    ASSERT_TRUE(def.writeScl(out));
    EXPECT_EQ(out.str(), "! dir_name.scl\n!\n-\n!\n 6\n!\n 3/2\n 100.00000\n 5/1\n -498.04500\n 1901.95500\n 2/1\n");

    std::ostringstream failed;
    // On a stream that has already failed the writer must return false and not report a success.
    failed.setstate(std::ios::failbit);
    EXPECT_FALSE(def.writeScl(failed));
    EXPECT_TRUE(failed.str().empty());

    // This writer returns an int, 1 for success and 0 for failure, unlike the .kbm and .tun
    // writers, which return bool.
    ASSERT_EQ(def.writeSclFile((dir / "out.scl").string()), 1);
    // File forms take the header name from the path, not from def.name, which would have given
    // dir_name.
    EXPECT_EQ(read((dir / "out.scl").string()).substr(0, 10), "! out.scl\n");
    // A missing parent directory is an error; it is not created.
    EXPECT_EQ(def.writeSclFile((dir / "missing" / "out.scl").string()), 0);
}

TEST_F(ScaleFiles, KbmText) {
    ScaleDefinition def;
    // Only the first seven slots are written. The formal octave stays 12, because it comes from
    // the scale's size and not from the map's.
    def.mapsize = 7;
    // An unmapped slot is -1 in memory and x in the file.
    def.mapping[3] = -1;
    def.name = "m";
    std::ostringstream out;
    ASSERT_TRUE(def.writeKbm(out));
    EXPECT_EQ(out.str(),
              "! m.kbm\n!\n! Size of map:\n7\n! First MIDI note number to retune:\n0\n"
              "! Last MIDI note number to retune:\n127\n"
              "! Middle note where the first entry in the mapping is mapped to:\n60\n"
              "! Reference note for which frequency is given:\n60\n"
              "! Frequency to tune the above note to:\n261.62557\n"
              "! Scale degree to consider as formal octave:\n12\n! Mapping:\n0\n1\n2\nx\n4\n5\n6\n");
}

// Names and descriptions stay on their own lines, and file forms keep every
// digit of the reference frequency.
TEST_F(ScaleFiles, WrittenTextIsSafe) {
    ScaleDefinition def;
    def.name = "a\nb\\c";
    // The literal is split because a hex escape takes as many hex digits as follow, and the c of
    // control is one. Each control character becomes one space, so \r\t gives two.
    def.description = "two\nlines\r\tand\x01" "control";
    // More digits than the stream form prints: that one rounds to 440.12346, the file forms must
    // give all of them back.
    def.reffreq = 440.123456789;
    def.computeFrequencies();
    // Runs a stream writer through a member pointer, so .scl and .kbm share one path.
    const auto stream = [&](bool (ScaleDefinition::*write)(std::ostream&) const) {
        std::ostringstream out;
        EXPECT_TRUE((def.*write)(out));
        return out.str();
    };
    // The name may hold control characters. They stay in the file's name on disk and are replaced
    // only in the header line.
    const auto file = [&](const std::string& name, const std::function<bool(const std::string&)>& write) {
        const std::string path = (dir / name).string();
        EXPECT_TRUE(write(path)) << name;
        return read(path);
    };
    struct Case {
        const char* what;
        std::string text;
        std::string head;
        std::string part;
    };
    // Building this table runs the writers, so the files exist before the loop starts; the import
    // at the end relies on that for x\ty.scl.
    const Case cases[] = {
        {"scl stream", stream(&ScaleDefinition::writeScl), "! a b_c.scl\n!\ntwo lines  and control\n!\n 12\n", ""},
        {"scl file", file("x\ty.scl", [&](const std::string& p) { return def.writeSclFile(p) == 1; }),
         "! x y.scl\n!\ntwo lines  and control\n!\n 12\n", ""},
        {"kbm stream", stream(&ScaleDefinition::writeKbm), "! a b_c.kbm\n!\n! Size of map:\n12\n", "\n440.12346\n"},
        {"kbm file", file("m\r.kbm", [&](const std::string& p) { return def.writeKbmFile(p); }),
         "! m .kbm\n!\n! Size of map:\n12\n", "\n440.123456789\n"},
        {"linear kbm file", file("l.kbm", [&](const std::string& p) { return writeLinearKbmFile(def, p); }),
         "! l.kbm\n!\n! Size of map:\n0\n", "\n440.123456789\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.substr(0, c.head.size()), c.head) << c.what;
        EXPECT_NE(c.text.find(c.part), std::string::npos) << c.what;
    }

    ScaleDefinition back;
    ASSERT_TRUE(back.importFile((dir / "x\ty.scl").string()));
    EXPECT_EQ(back.description, "two lines  and control");
    EXPECT_EQ(back.octsize, 12);
}

// A NUL byte would cut the path short and write another file.
TEST_F(ScaleFiles, PathsWithNulWriteNothing) {
    ScaleDefinition def;
    const std::string cut = (dir / "x").string();
    // The length is given because a plain C string would end at the leading NUL and append
    // nothing.
    const std::string bad = cut + std::string("\0.ext", 5);
    EXPECT_EQ(def.writeSclFile(bad), 0);
    EXPECT_FALSE(def.writeKbmFile(bad));
    EXPECT_FALSE(writeLinearKbmFile(def, bad));
    EXPECT_FALSE(def.writeTunFile(bad));
    EXPECT_FALSE(def.writeTunFile(""));
    // This is the file a C-style open would have created from the cut path.
    EXPECT_FALSE(std::filesystem::exists(cut));
}

TEST_F(ScaleFiles, DefaultScaleThroughTun) {
    ScaleDefinition def;
    const std::string path = (dir / "default.tun").string();
    ASSERT_TRUE(def.writeTunFile(path));
    ScaleDefinition back;
    ASSERT_TRUE(back.importFile(path));
    EXPECT_EQ(back.octsize, 12);
    EXPECT_EQ(back.mapsize, 12);
    EXPECT_EQ(back.period.num, 2);
    EXPECT_EQ(back.period.den, 1);
    // A .tun file holds pitches per note, so the importer has to find the 12-note period itself.
    // Equal steps come back as 2^(i/12), degree i in step i - 1.
    for (int i = 1; i <= 11; ++i)
        EXPECT_NEAR(back.steps[i - 1].value(), std::pow(2.0, i / 12.0), 1e-12);
    expectSameFrequencies(def, back, "default");
}

TEST_F(ScaleFiles, JustScaleThroughTunOnSeveralUnisonKeys) {
    ScaleDefinition just;
    ASSERT_TRUE(just.importFile(write("just.scl", kTwelve)));
    // Covers both ends of the keyboard and several pitch classes, where the period search has the
    // fewest notes below or above the unison.
    for (int tonic : {0, 5, 55, 60, 62, 66, 127}) {
        ScaleDefinition def = just;
        // Unison and reference share the key, so that key sounds at exactly 300 Hz.
        def.tonickey = tonic;
        def.refkey = tonic;
        def.reffreq = 300;
        def.computeFrequencies();
        std::ostringstream text;
        ASSERT_TRUE(def.writeTun(text));
        const std::string path = write("just" + std::to_string(tonic) + ".tun", text.str());
        ScaleDefinition back;
        ASSERT_TRUE(back.importFile(path));
        expectSameFrequencies(def, back, "unison on key " + std::to_string(tonic));
        EXPECT_EQ(back.octsize, 12) << tonic;
        // The import may place the unison in another octave, so only the pitch class counts: for
        // 127 it is 7.
        EXPECT_EQ(back.tonickey % 12, tonic % 12) << tonic;
        for (int i = 0; i < 11; ++i) {
            // Numerator and denominator must match exactly: 16/15 has to come back as that ratio,
            // not as a nearby decimal.
            EXPECT_EQ(back.steps[i].num, def.steps[i].num) << tonic << " step " << i + 1;
            EXPECT_EQ(back.steps[i].den, def.steps[i].den) << tonic << " step " << i + 1;
        }
    }
    // A white-key layout: 7 keys per period.
    ScaleDefinition white = just;
    white.mapsize = 7;
    const int degrees[] = {0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 7; ++i)
        white.mapping[i] = degrees[i];
    // The reference stays on key 60, now two keys below the unison. That is slot 5 of the pass
    // below, so degree 9 is what sounds at 261.63 Hz there.
    white.tonickey = 62;
    white.computeFrequencies();
    white.writeTunFile((dir / "white.tun").string());
    ScaleDefinition back;
    ASSERT_TRUE(back.importFile((dir / "white.tun").string()));
    expectSameFrequencies(white, back, "white keys");
}

TEST_F(ScaleFiles, AnaMarkSectionsKeepTheFileFrequencies) {
    const std::string head = "[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n"
                             "FormatSpecs = \"http://www.mark-henning.de/eternity/tuningspecs.html\"\n";
    // Steps of 98.5 cents never add up to an exact 1200-cent octave within the first twelve notes,
    // so a reader that assumes one would shift the pitches.
    std::string exact = head + "[Exact Tuning]\nBaseFreq = 8.1757989156437\n";
    std::string tuning = head + "[Tuning]\n";
    for (int n = 0; n < 128; ++n) {
        exact += "note " + std::to_string(n) + " = " + std::to_string(50.0 + n * 98.5) + "\n";
        tuning += "note " + std::to_string(n) + " = " + std::to_string(37 + n * 100) + "\n";
    }
    exact += "[Scale End]\n";
    tuning += "[Scale End]\n";
    std::string chain = head + "[Functional Tuning]\nnote 0 = \"!100\"\nnote 1 = \"#>-1 *3 /2 ~12\"\n"
                               "note 13 = \"#>-12 *2 ~200\"\n[Scale End]\n";
    struct Case {
        const char* name;
        std::string text;
    };
    // One relative looping formula looks like a period of one note: it is not.
    std::string fifths = head + "[Functional Tuning]\nnote 0 = \"!100\"\nnote 1 = \"#>-1 *3 /2 ~12\"\n[Scale End]\n";
    const Case cases[] = {{"exact.tun", exact}, {"tuning.tun", tuning}, {"chain.tun", chain}, {"fifths.tun", fifths}};
    for (const Case& c : cases) {
        const std::string path = write(c.name, c.text);
        // Reads the file directly with the library as the yardstick; the import may choose any
        // scale and map as long as every key sounds the same.
        TUN::CSingleScale file;
        TUN::CStringParser parser(path);
        ASSERT_GT(file.read(parser), 0) << c.name << file.errorText();
        ScaleDefinition def;
        ASSERT_TRUE(def.importFile(path)) << c.name;
        for (int k = 0; k < kNumKeys; ++k)
            ASSERT_NEAR(def.frequencies[k], file.frequencies[file.mappedNote(k)], 1e-9 * file.frequencies[k])
                << c.name << " key " << k;
    }
    ScaleDefinition def;
    ASSERT_TRUE(def.importFile(write("exact.tun", exact)));
    // The even spacing is not folded into a short period: 128 notes give 127 degrees above note 0.
    EXPECT_EQ(def.octsize, 127);
    EXPECT_EQ(def.tonickey, 0);
    // Note 1 less note 0 is 148.5 - 50 = 98.5 cents; the 50-cent offset belongs to the base pitch,
    // not to the steps.
    EXPECT_NEAR(def.steps[0].value(), std::pow(2.0, 98.5 / 1200), 1e-12);
}

TEST_F(ScaleFiles, NameIsTheFileNameCut) {
    // With its extension the name has 204 characters; the first 127 are kept, so the extension is
    // lost too.
    const std::string longName(200, 'n');
    ScaleDefinition def;
    ASSERT_TRUE(def.importFile(write(longName + ".scl", kTwelve)));
    EXPECT_EQ(def.name, longName.substr(0, 127));
    // A shorter name with multi-byte characters must survive whole, and it replaces the long one
    // from the import before.
    ASSERT_TRUE(def.importFile(write("Grüße ✓.scl", kTwelve)));
    EXPECT_EQ(def.name, "Grüße ✓.scl");
}
