// Scala .scl and .kbm reader: edge cases, every error message, our fixture files, public corpus.
#include "libTun/CSCL_Import.h"
#include "libTun/CStringParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace TUN;

namespace {
// Checks how CSCL_Import reads scales and key mappings, from texts built in memory and from files
// on disk. The text tests wrap the bytes in a CStringParser, run readScl or readKbm, and then look
// at the importer's public fields or at errorText(). The file tests share three helpers: one for
// files that must read, one for pairs that differ only in line ends, and one for files with a
// fixed outcome. Each helper runs on the project's fixtures and on a corpus whose tests are
// skipped when its directory is absent.
const std::string kCorpus = SORVANE_TEST_DATA_DIR "/scala-tuning-library";

// The FromBytes tag selects the constructor that takes the text itself; the file tests pass a path
// instead. The parser ends with this call, so results and errors are read from scl.
bool readSclText(CSCL_Import& scl, const std::string& text)
{
    CStringParser p(CStringParser::FromBytes{}, text);
    return scl.readScl(p);
}

// The importer may already hold a scale: a mapping of size 0 takes its size from the scale read
// before it, and HeaderClampsAndLinearMaps depends on that.
bool readKbmText(CSCL_Import& scl, const std::string& text)
{
    CStringParser p(CStringParser::FromBytes{}, text);
    return scl.readKbm(p);
}

// Turns a ratio into cents so that pitches can be compared on an even scale: 3/2 gives about
// 701.955 and 2/1 gives 1200.
double cents(double num, double den) { return 1200.0 * std::log2(num / den); }

// Builds a mapping text with a comment line before each header value, so the reader has to skip
// comments between values as well. The header must hold its seven values in the file's order:
// size, first, last, middle and reference note, reference frequency, octave degree.
std::string kbmText(const std::vector<std::string>& header, const std::vector<std::string>& entries)
{
    std::string t = "! test.kbm\n!\n";
    for (const auto& h : header)
        t += "! value\n" + h + "\n";
    t += "! Mapping:\n";
    for (const auto& e : entries)
        t += e + "\n";
    return t;
}
} // namespace

TEST(SclReader, ReadsNameCountAndPitches)
{
    CSCL_Import scl;
    // Mixes leading spaces, labels after the pitch, and blank and comment lines after the last
    // pitch; none of these may count as further data.
    ASSERT_TRUE(readSclText(scl, "! name.scl\n!\nMy scale\n 4\n!\n 100.0\n 3/2 fifth\n -50.0 cents\n 2\n\n! end\n\n"))
        << scl.errorText();
    EXPECT_EQ(scl.scaleName, "My scale");
    EXPECT_EQ(scl.noteCount, 4);
    // Index 0 is the unison 1/1, which the file does not list. Its pitches start at index 1, so
    // noteCount 4 means that indexes 0 to 4 are filled.
    EXPECT_EQ(scl.numerators[0], 1);
    EXPECT_EQ(scl.denominators[0], 1);
    // A pitch in cents is stored as a ratio over 1, here 2^(100/1200) or about 1.0595, while
    // centsValues keeps the number as written.
    EXPECT_DOUBLE_EQ(scl.numerators[1], std::pow(2.0, 100.0 / 1200));
    EXPECT_EQ(scl.denominators[1], 1);
    EXPECT_TRUE(scl.inCents[1]);
    EXPECT_EQ(scl.centsValues[1], 100.0);
    EXPECT_EQ(scl.numerators[2], 3);
    EXPECT_EQ(scl.denominators[2], 2);
    EXPECT_FALSE(scl.inCents[2]);
    EXPECT_DOUBLE_EQ(scl.numerators[3], std::pow(2.0, -50.0 / 1200));
    EXPECT_EQ(scl.numerators[4], 2);
    EXPECT_EQ(scl.denominators[4], 1);
}

TEST(SclReader, PitchForms)
{
    // One pitch line with the numerator and denominator it must produce.
    struct Case {
        const char* line;
        double num, den;
    };
    // A decimal point makes the value cents; without one it is a ratio, so "5" means 5/1. A point
    // after the slash does not count: "3/2.5" stays a ratio with denominator 2.5.
    const Case cases[] = {
        {"100.0", std::pow(2.0, 100.0 / 1200), 1},
        {"-100.", std::pow(2.0, -100.0 / 1200), 1}, // negative cents stay valid
        {".5", std::pow(2.0, 0.5 / 1200), 1},
        {"-.5", std::pow(2.0, -0.5 / 1200), 1},
        {"+700.0", std::pow(2.0, 700.0 / 1200), 1},
        {"3/2", 3, 2},
        {"3 / 2", 3, 2},
        {"5", 5, 1},
        {"81/64 ! comment", 81, 64},
        {"701.955 fifth", std::pow(2.0, 701.955 / 1200), 1},
        {"1,5", 1, 1},            // a comma is not a decimal point
        {"3/2.5", 3, 2.5},
        {"12345678901234567890/1", 12345678901234567890.0, 1},
    };
    for (const auto& c : cases) {
        CSCL_Import scl;
        // The text declares a single note, so the pitch under test always lands at index 1.
        ASSERT_TRUE(readSclText(scl, std::string("d\n1\n") + c.line + "\n")) << c.line << ": " << scl.errorText();
        EXPECT_DOUBLE_EQ(scl.numerators[1], c.num) << c.line;
        EXPECT_DOUBLE_EQ(scl.denominators[1], c.den) << c.line;
    }
}

TEST(SclReader, DescriptionIsTheFirstLineThatIsNotAComment)
{
    // A whole file text with the name and the note count expected from it.
    struct Case {
        const char* text;
        const char* name;
        int count;
    };
    // The first line that is not a comment is used up as the description even when blank, and the
    // default name then stands in. A byte order mark and outer spaces are left out of the name,
    // and the last line may lack its line end.
    const Case cases[] = {
        {"! c\n\n 2\n100.0\n2/1\n", "Equal tempered (Default)", 2}, // blank description
        {"2024\n2\n100.0\n2/1\n", "2024", 2},                         // digits are a description
        {"\xEF\xBB\xBF" "Bom\n1\n2/1\n", "Bom", 1},
        {"! c\r\n\r\n 1\r\n2/1\r\n", "Equal tempered (Default)", 1},
        {"  Spaced  \n1\n2/1", "Spaced", 1},
    };
    for (const auto& c : cases) {
        CSCL_Import scl;
        ASSERT_TRUE(readSclText(scl, c.text)) << c.text << ": " << scl.errorText();
        EXPECT_EQ(scl.scaleName, c.name) << c.text;
        EXPECT_EQ(scl.noteCount, c.count) << c.text;
    }
}

TEST(SclReader, ErrorMessages)
{
    // Text and message are std::string rather than char pointers because some rows are put
    // together from big.
    struct Case {
        std::string text;
        std::string error;
    };
    // 400 nines exceed the largest double, about 1.8e308, so both the ratio and the cents form run
    // out of range.
    const std::string big(400, '9');
    const Case cases[] = {
        {"", "No data in file."},
        {"! only a comment\n", "Line 0: No data in file."},
        {"Desc\n! c\n", "Line 1: No data in file."},
        {"Desc\n3\n100.0\n2/1\n", "Line 3: Less tuning entries found than expected."},
        {"Desc\n0\n", "Line 1: Scale size not allowed. Must be within [1;2047]."},
        {"Desc\n2048\n", "Line 1: Scale size not allowed. Must be within [1;2047]."},
        {"Desc\n-3\n", "Line 1: Scale size not allowed. Must be within [1;2047]."},
        {"Desc\ntwelve\n", "Line 1: Scale size not allowed. Must be within [1;2047]."},
        {"Desc\n1\n2/1\n3/1\n", "Line 3: End of file expected, but further data found."},
        {"Desc\n1\n3/0\n", "Line 2: Division by zero."},
        {"Desc\n1\nWhat is this\n", "Line 2: Pitch value is not a number."},
        {"Desc\n1\n.\n", "Line 2: Pitch value is not a number."},
        {"Desc\n1\n3/x\n", "Line 2: Pitch value is not a number."},
        {"Desc\n1\n0/1\n", "Line 2: Ratio must be above zero."},
        {"Desc\n1\n0\n", "Line 2: Ratio must be above zero."},
        {"Desc\n1\n-3/2\n", "Line 2: Ratio must be above zero."},
        {"Desc\n1\n3/-2\n", "Line 2: Ratio must be above zero."},
        {"Desc\n1\n2000000.0\n", "Line 2: Pitch value out of range."},
        {"Desc\n1\n-2000000.0\n", "Line 2: Pitch value out of range."},
        {"Desc\n1\n" + big + "/1\n", "Line 2: Pitch value out of range."},
        {"Desc\n1\n" + big + "." + "\n", "Line 2: Pitch value out of range."},
        // Line numbers count real line ends, whatever their kind.
        {"\xEF\xBB\xBF" "Desc\r\n1\r\nabc\r\n", "Line 2: Pitch value is not a number."},
        {"Desc\r1\r\r\rabc\r", "Line 4: Pitch value is not a number."},
        {"! c\r\n!\r\nDesc\r\n2\r\n2/1\r\n", "Line 4: Less tuning entries found than expected."},
    };
    for (const auto& c : cases) {
        CSCL_Import scl;
        // EXPECT rather than ASSERT lets the remaining rows run after one has failed.
        EXPECT_FALSE(readSclText(scl, c.text)) << c.text;
        EXPECT_EQ(scl.errorText(), c.error) << c.text;
    }
}

TEST(SclReader, LargestScale)
{
    // 2047 is the highest count accepted; ErrorMessages shows 2048 being refused. Note k is k
    // cents, so the last pitch identifies its own index.
    std::string text = "big\n2047\n";
    for (int k = 1; k <= 2047; ++k)
        text += std::to_string(k) + ".0\n";
    CSCL_Import scl;
    ASSERT_TRUE(readSclText(scl, text)) << scl.errorText();
    EXPECT_EQ(scl.noteCount, 2047);
    // The unison takes index 0, so the arrays need 2048 places for 2047 notes.
    EXPECT_DOUBLE_EQ(scl.numerators[2047], std::pow(2.0, 2047.0 / 1200));
}

TEST(KbmReader, ReadsHeaderAndEntries)
{
    CSCL_Import kbm;
    // The entries mix both spellings of x, numbers outside the range on either side, and a comment
    // after a value.
    ASSERT_TRUE(readKbmText(kbm, kbmText({"12", "0", "127", "60", "69", "440.0", "12"},
                                         {"0", "x", "X", "3", "3000", "-5", "6 ! six", "7", "8", "9", "10", "11"})))
        << kbm.errorText();
    EXPECT_EQ(kbm.mapSize, 12);
    EXPECT_EQ(kbm.firstNote, 0);
    EXPECT_EQ(kbm.lastNote, 127);
    EXPECT_EQ(kbm.middleNote, 60);
    EXPECT_EQ(kbm.referenceNote, 69);
    EXPECT_EQ(kbm.referenceFrequency, 440.0);
    EXPECT_EQ(kbm.octaveDegree, 12);
    // Both x and X become -1, the mark for an unmapped key. 3000 is cut to 2047, -5 is raised to
    // 0, and "6 ! six" keeps its 6.
    const int want[12] = {0, -1, -1, 3, 2047, 0, 6, 7, 8, 9, 10, 11};
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(kbm.mapping[j], want[j]) << j;
}

TEST(KbmReader, HeaderClampsAndLinearMaps)
{
    // A header as written in the file, the size of a scale read beforehand, and the header values
    // expected after clamping.
    struct Case {
        std::vector<std::string> header;
        int sclNotes; // 0: no .scl read before
        int mapSize, first, last, middle, ref;
        double freq;
        int octave;
    };
    // Values out of range are clamped, not refused: size 500 becomes 128, reference note 128
    // becomes 127, frequency 0 becomes 0.001. Size 0 asks for a linear map, which takes size and
    // octave degree from the scale: 7 notes give 7 and 7, and 300 notes give 128 and 300. With no
    // scale both are 128, and the file's 99 goes unused in each case.
    const Case cases[] = {
        {{"128", "0", "127", "60", "69", "440", "12"}, 0, 128, 0, 127, 60, 69, 440, 12},
        {{"500", "-4", "900", "-1", "128", "0", "5000"}, 0, 128, 0, 127, 0, 127, 0.001, 2047},
        {{"12", "0", "127", "60", "69", "1e9", "-3"}, 0, 12, 0, 127, 60, 69, 100000, 0},
        {{"0", "0", "127", "60", "60", "261.6", "99"}, 7, 7, 0, 127, 60, 60, 261.6, 7},
        {{"0", "0", "127", "60", "60", "261.6", "99"}, 0, 128, 0, 127, 60, 60, 261.6, 128},
        {{"0", "0", "127", "60", "60", "261.6", "99"}, 300, 128, 0, 127, 60, 60, 261.6, 300},
    };
    for (const auto& c : cases) {
        CSCL_Import kbm;
        // The scale has to be read into the same object and before the mapping, because a size of
        // 0 is resolved from the note count found there.
        if (c.sclNotes) {
            std::string scl = "d\n" + std::to_string(c.sclNotes) + "\n";
            for (int k = 1; k <= c.sclNotes; ++k)
                scl += std::to_string(k * 10) + ".0\n";
            ASSERT_TRUE(readSclText(kbm, scl)) << kbm.errorText();
        }
        std::vector<std::string> entries;
        // The number of entries follows the clamped size, so the header that asks for 500 gets 128
        // lines.
        for (int j = 0; j < c.mapSize; ++j)
            entries.push_back(std::to_string(j));
        // A mapping of size 0 must have no entries; even one would be refused as additional data.
        if (c.header[0] == "0")
            entries.clear();
        ASSERT_TRUE(readKbmText(kbm, kbmText(c.header, entries))) << c.header[0] << ": " << kbm.errorText();
        EXPECT_EQ(kbm.mapSize, c.mapSize) << c.header[0];
        EXPECT_EQ(kbm.firstNote, c.first);
        EXPECT_EQ(kbm.lastNote, c.last);
        EXPECT_EQ(kbm.middleNote, c.middle);
        EXPECT_EQ(kbm.referenceNote, c.ref);
        EXPECT_DOUBLE_EQ(kbm.referenceFrequency, c.freq);
        EXPECT_EQ(kbm.octaveDegree, c.octave);
        // Entry j was written as j, and a linear map is the identity too, so one check serves both
        // kinds.
        for (int j = 0; j < kbm.mapSize; ++j)
            ASSERT_EQ(kbm.mapping[j], j);
        if (c.header[0] == "0") { // the file's own header stays visible
            EXPECT_EQ(kbm.fileMapSize, 0);
            EXPECT_EQ(kbm.fileOctaveDegree, 99);
        }
    }
}

TEST(KbmReader, MissingEntriesStayUnmapped)
{
    CSCL_Import kbm;
    // Five keys are declared but only two are given; the file still reads, and keys 2 to 4 stay at
    // -1.
    ASSERT_TRUE(readKbmText(kbm, kbmText({"5", "0", "127", "60", "69", "440", "12"}, {"4", "3"})));
    const int want[5] = {4, 3, -1, -1, -1};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(kbm.mapping[j], want[j]);
    // A later read starts again from the default mapping.
    ASSERT_TRUE(readKbmText(kbm, kbmText({"1", "0", "127", "60", "69", "440", "12"}, {})));
    // Key 0 is declared without an entry and so is unmapped. Key 1 lies outside the declared size
    // and shows the default 1, not the 3 left by the first read.
    EXPECT_EQ(kbm.mapping[0], -1);
    EXPECT_EQ(kbm.mapping[1], 1);
}

TEST(KbmReader, ErrorMessages)
{
    // A complete mapping text and the exact message its refusal must give.
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "Premature end of file."},
        {"! c\n12\n0\n127\n60\n69\n440\n", "Line 6: Premature end of file."},
        {"12\r\n0\r\n127\r\n60\r\n69\r\n440\r\n", "Line 5: Premature end of file."},
        {"12\n64\n64\n60\n69\n440\n12\n", "Setting out of range. Last note exceeds First note."},
        {"12\n100\n20\n60\n69\n440\n12\n", "Setting out of range. Last note exceeds First note."},
        {"3\n0\n127\n60\n69\n440\n3\n0\ngarbage\n2\n", "Line 8: Mapping entry is neither a number nor \"x\"."},
        {"3\n0\n127\n60\n69\n440\n3\n0\n1\n2\n3\n", "Line 10: End of file expected, but additional data found."},
        {"0\n0\n127\n60\n69\n440\n3\n\n! c\n0\n", "Line 9: End of file expected, but additional data found."},
    };
    for (const auto& c : cases) {
        CSCL_Import kbm;
        EXPECT_FALSE(readKbmText(kbm, c.text)) << c.text;
        EXPECT_EQ(kbm.errorText(), c.error) << c.text;
    }
}

namespace {

// The public corpus is optional; our own fixtures pin the same outcomes.
const std::string kFixtures = SORVANE_SOURCE_DIR "/tests/libTun/fixtures";

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define SKIP_WITHOUT_CORPUS()                                                                  \
    if (!std::filesystem::is_directory(kCorpus))                                               \
    GTEST_SKIP() << "public Scala corpus not found at " << kCorpus

// An equal division: its file, the number of notes, and the period as a frequency ratio, 2 for an
// octave and 3 for a division of 3/1.
struct Edo {
    const char* file;
    int notes;
    double period;
};

// What one file must lead to: the exact error text, or success when that text is empty.
struct Outcome {
    const char* file;
    const char* error; // empty: reads
    bool shortMap;     // reads a 12-key map with the last key left unmapped
};

// The extension alone picks the reader; a name that does not end in .kbm is read as a scale.
bool readFile(CSCL_Import& imp, CStringParser& parser, const std::string& file)
{
    return file.ends_with(".kbm") ? imp.readKbm(parser) : imp.readScl(parser);
}

// Every file outside bad/ reads; pitches of the equal divisions match
// period^(k/n), computed here from what the table says of each file.
void expectGoodFilesRead(const std::string& dir, int minScl, int minKbm, const std::vector<Edo>& edos)
{
    namespace fs = std::filesystem;
    // The counts are compared with minimums after the walk, so a directory that is empty or only
    // partly there cannot pass without notice.
    int scl = 0, kbm = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::string path = entry.path().string();
        if (path.find("/bad/") != std::string::npos)
            continue;
        CStringParser parser(path);
        // In a helper, ASSERT leaves only the helper: the walk stops at the first file that cannot
        // be opened, and the calling test goes on.
        ASSERT_TRUE(parser.isOpen()) << path;
        CSCL_Import imp;
        if (entry.path().extension() == ".scl") {
            EXPECT_TRUE(imp.readScl(parser)) << path << ": " << imp.errorText();
            ++scl;
        } else if (entry.path().extension() == ".kbm") {
            EXPECT_TRUE(imp.readKbm(parser)) << path << ": " << imp.errorText();
            ++kbm;
        }
    }
    EXPECT_GE(scl, minScl);
    EXPECT_GE(kbm, minKbm);

    for (const auto& e : edos) {
        CStringParser parser(dir + "/" + e.file);
        CSCL_Import imp;
        ASSERT_TRUE(imp.readScl(parser)) << e.file;
        ASSERT_EQ(imp.noteCount, e.notes) << e.file;
        // Starts at 1 because index 0 is the unison and not a pitch from the file.
        for (int k = 1; k <= e.notes; ++k) {
            // Step 2 of 5 in an octave gives 1200 * 2 / 5 * 1 = 480 cents. The last step of a
            // division of 3/1 gives 1200 * log2(3), about 1901.955.
            double want = 1200.0 * k / e.notes * std::log2(e.period);
            EXPECT_NEAR(cents(imp.numerators[k], imp.denominators[k]), want, 1e-4) << e.file << " pitch " << k;
        }
    }
}

void expectSameReading(const std::string& dir, const std::vector<std::pair<const char*, const char*>>& pairs)
{
    // Fields of both readers are compared for every pair. For a mapping file the scale fields
    // simply hold what a new importer starts with, and the same goes the other way round.
    for (auto [unix, dos] : pairs) {
        CSCL_Import a, b;
        CStringParser pa(dir + "/" + unix), pb(dir + "/" + dos);
        ASSERT_TRUE(readFile(a, pa, unix)) << unix;
        ASSERT_TRUE(readFile(b, pb, dos)) << dos;
        EXPECT_EQ(a.scaleName, b.scaleName);
        EXPECT_EQ(a.noteCount, b.noteCount);
        // The max keeps index 0 in the comparison even if noteCount is not positive, as could be
        // the case when only a mapping was read.
        for (int k = 0; k <= std::max(0, a.noteCount); ++k)
            EXPECT_EQ(a.numerators[k], b.numerators[k]);
        EXPECT_EQ(a.mapSize, b.mapSize);
        EXPECT_TRUE(std::equal(std::begin(a.mapping), std::end(a.mapping), std::begin(b.mapping))) << unix;
        EXPECT_EQ(a.referenceFrequency, b.referenceFrequency);
        // Equal line counters show that CR LF counts as one line end; counted as two, the second
        // file would end on a higher number.
        EXPECT_EQ(a.line, b.line) << unix;
    }
}

// Files at the edges of the rules get the outcome of our own rules (some
// differ from the library the corpus files come from: trailing blank lines
// are fine, short maps leave the rest unmapped, extra pitch lines and garbage
// are errors).
void expectOutcomes(const std::string& dir, const std::vector<Outcome>& cases)
{
    for (const auto& c : cases) {
        CStringParser parser(dir + "/" + c.file);
        // Checked first, so that a missing file is reported as such and not as a wrong error text.
        ASSERT_TRUE(parser.isOpen()) << c.file;
        CSCL_Import imp;
        bool ok = readFile(imp, parser, c.file);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.file;
        EXPECT_EQ(imp.errorText(), c.error) << c.file;
        // Index 11 is the last of 12 keys. A false shortMap only leaves this check out; it does
        // not claim that the map is full.
        if (c.shortMap) {
            EXPECT_EQ(imp.mapSize, 12) << c.file;
            EXPECT_EQ(imp.mapping[11], -1) << c.file;
        }
    }
}

} // namespace

TEST(SclFixtures, GoodFilesRead)
{
    // Asks for at least 5 scales and 3 mappings outside bad/. The entry ed3-7.scl divides 3/1
    // instead of the octave.
    expectGoodFilesRead(kFixtures, 5, 3,
                        {{"5edo.scl", 5, 2}, {"5edo-crlf.scl", 5, 2}, {"ed3-7.scl", 7, 3}, {"no-description.scl", 3, 2}});
    CStringParser parser(kFixtures + "/ratios.scl");
    CSCL_Import imp;
    ASSERT_TRUE(imp.readScl(parser)) << imp.errorText();
    EXPECT_EQ(imp.scaleName, "Just major, with labels after the values");
    // Eight ratios for seven notes: the first is the unison that the reader adds itself. They are
    // compared exactly, as written ratios are kept and not turned into decimals.
    const double ratios[][2] = {{1, 1}, {9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {15, 8}, {2, 1}};
    for (int k = 0; k <= 7; ++k) {
        EXPECT_EQ(imp.numerators[k], ratios[k][0]) << k;
        EXPECT_EQ(imp.denominators[k], ratios[k][1]) << k;
    }
}

TEST(SclFixtures, CrLfAndLfReadTheSame)
{
    // One pair for each reader, since readFile chooses by extension.
    expectSameReading(kFixtures, {{"5edo.scl", "5edo-crlf.scl"}, {"whitekeys.kbm", "whitekeys-crlf.kbm"}});
}

TEST(SclFixtures, EdgeFilesGetOurOutcome)
{
    // The same kinds of faults as in the corpus table, pinned on files that are always at hand.
    // The line numbers belong to these files and differ from those of the corpus files of the same
    // name.
    expectOutcomes(kFixtures + "/bad", {
        {"badnote.scl", "Line 7: Pitch value is not a number.", false},
        {"blanknote.scl", "Line 9: Less tuning entries found than expected.", false},
        {"missingnote.scl", "Line 8: Less tuning entries found than expected.", false},
        {"extraline.scl", "Line 11: End of file expected, but further data found.", false},
        {"blank-line.kbm", "", true},
        {"missing-note.kbm", "", true},
        {"premature-end.kbm", "Line 6: Premature end of file.", false},
        {"empty-extra.kbm", "", false},
        {"extraline-long.kbm", "", false},
        {"garbage-key.kbm", "Line 13: Mapping entry is neither a number nor \"x\".", false},
    });
}

TEST(SclCorpus, GoodFilesRead)
{
    SKIP_WITHOUT_CORPUS();
    // Paths are relative to the corpus directory, so an entry may lie in a subdirectory.
    // ED4-17.scl spreads a period of 4, or 2400 cents, over 17 notes, about 141.18 cents a step.
    expectGoodFilesRead(kCorpus, 15, 25,
                        {{"31edo.scl", 31, 2}, {"31edo_dos_lineends.scl", 31, 2}, {"ED3-17.scl", 17, 3},
                         {"ED4-17.scl", 17, 4}, {"12-intune.scl", 12, 2}, {"12-intune-dosle.scl", 12, 2},
                         {"12-intune-nodesc.scl", 12, 2}, {"kbm-wrapping-7822/31edo2.scl", 31, 2}});
}

TEST(SclCorpus, DosAndUnixLineEndsReadTheSame)
{
    SKIP_WITHOUT_CORPUS();
    expectSameReading(kCorpus, {{"31edo.scl", "31edo_dos_lineends.scl"},
                                {"12-intune.scl", "12-intune-dosle.scl"},
                                {"empty-note69.kbm", "empty-note69-dosle.kbm"}});
}

TEST(SclCorpus, BadFilesGetOurOutcome)
{
    SKIP_WITHOUT_CORPUS();
    // Changing the reader's line counting or its end-of-file handling shifts these numbers, so
    // they must be checked together with the fixture table.
    expectOutcomes(kCorpus + "/bad", {
        {"badnote.scl", "Line 11: Pitch value is not a number.", false},
        {"blanknote.scl", "Line 21: Less tuning entries found than expected.", false},
        {"missingnote.scl", "Line 20: Less tuning entries found than expected.", false},
        {"extraline.scl", "Line 23: End of file expected, but further data found.", false},
        {"blank-line.kbm", "", true},
        {"missing-note.kbm", "", true},
        {"empty-bad.kbm", "Line 14: Premature end of file.", false},
        {"empty-extra.kbm", "", false},
        {"extraline-long.kbm", "", false},
        {"garbage-key.kbm", "Line 25: Mapping entry is neither a number nor \"x\".", false},
    });
}
