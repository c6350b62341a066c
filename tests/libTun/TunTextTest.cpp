// Text basics of the tuning files: error prefix, line reader, text functions.
#include "libTun/CErr.h"
#include "libTun/CStringParser.h"
#include "libTun/TunText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace TUN;

namespace {
// One result of readLine(): the trimmed text and the line number reported with it.
struct Line {
    std::string text;
    long number;
    bool operator==(const Line&) const = default;
};

// Collects every line and then adds an "<end>" entry with the number left by the call that
// returned false, so tests can check the final count too.
std::vector<Line> readAll(const std::string& bytes)
{
    CStringParser p(CStringParser::FromBytes{}, bytes);
    std::vector<Line> out;
    // A start value that no test expects, so a readLine() that leaves the number unset shows up.
    long n = -99;
    while (p.readLine(n))
        out.push_back({p.line(), n});
    out.push_back({"<end>", n});
    return out;
}

// Drops empty lines but keeps the numbers of the others, so a gap still shows where a blank line
// was counted.
std::vector<Line> nonEmpty(std::vector<Line> lines)
{
    std::erase_if(lines, [](const Line& l) { return l.text.empty(); });
    return lines;
}
} // namespace

TEST(TunErr, PrefixReplacesAndNegativeLineAppends)
{
    CErr e;
    // Null text means no error and returns true; setting a message returns false.
    EXPECT_TRUE(e.setError(nullptr, 3));
    EXPECT_FALSE(e.setError("first", 0));
    EXPECT_EQ(e.text(), "Line 0: first");
    EXPECT_FALSE(e.setError("second", 12));
    EXPECT_EQ(e.text(), "Line 12: second");
    // A negative line adds to the present text without a new "Line" prefix.
    EXPECT_FALSE(e.setError(" more", -1));
    EXPECT_EQ(e.text(), "Line 12: second more");
}

TEST(TunStringParser, LineEndsOfEveryKindGiveTheSameNumbers)
{
    // The blank line after "b" has number 2. nonEmpty() removes it, but it still counts, so "c" is
    // 3.
    const std::vector<Line> want = {{"a", 0}, {"b", 1}, {"c", 3}, {"<end>", 3}};
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        std::string bytes = std::string("  a \t") + eol + "b" + eol + eol + "c" + eol;
        EXPECT_EQ(nonEmpty(readAll(bytes)), want) << "line end " << (int)eol[0] << "," << (int)eol[1];
    }
    // Only the kind of line end met first counts: here CR (of CR LF), so the
    // lone LF after "b" ends that line without counting.
    EXPECT_EQ(nonEmpty(readAll("a\r\nb\nc\r\n")), (std::vector<Line>{{"a", 0}, {"b", 0}, {"c", 1}, {"<end>", 1}}));
}

TEST(TunStringParser, EmptyFileLastLineAndBom)
{
    EXPECT_EQ(readAll(""), (std::vector<Line>{{"", -1}, {"<end>", -1}}));
    // A last line without a line end is not counted: the number stays that
    // of the line that ended last.
    EXPECT_EQ(readAll("x"), (std::vector<Line>{{"x", -1}, {"<end>", -1}}));
    EXPECT_EQ(readAll("x\n"), (std::vector<Line>{{"x", 0}, {"", 0}, {"<end>", 0}}));
    // The literal is split because a hex escape takes in all hex digits that follow: "\xBFabc"
    // would be read as one escape.
    EXPECT_EQ(readAll("\xEF\xBB\xBF" "abc\n").front(), (Line{"abc", 0}));
    // A byte-order mark later in the file is text.
    EXPECT_EQ(readAll("a\n\xEF\xBB\xBF" "b").at(1).text, "\xEF\xBB\xBF" "b");
}

TEST(TunStringParser, LongLinesAndFilesAreReadWhole)
{
    std::string longLine(200000, 'q');
    auto lines = readAll("x\n" + longLine + "\r\ny");
    // The entries are "x", the long line, "y" and the end marker; CR LF may not add an empty one.
    // "y" has no line end, so it keeps number 1 from the long line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].text, longLine);
    EXPECT_EQ(lines[2], (Line{"y", 1}));
}

TEST(TunStringParser, MissingFileIsNotOpen)
{
    CStringParser p("/nonexistent/dir/file.scl");
    EXPECT_FALSE(p.isOpen());
    long n = 5;
    EXPECT_FALSE(p.readLine(n));
    EXPECT_FALSE(CStringParser("").isOpen());
}

// A file over the cap gives no line at all and says why; a sparse file keeps
// the test free of disk cost.
TEST(TunStringParser, FileOverTheCapGivesNoLine)
{
    const std::string path = ::testing::TempDir() + "tun_text_over_cap.scl";
    // A file of exactly the cap is still read; one byte more is refused.
    for (const unsigned long long size : {CStringParser::kMaxFileBytes, CStringParser::kMaxFileBytes + 1}) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // resize_file() extends it with zero bytes.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "first line\n";
        std::filesystem::resize_file(path, size);
        CStringParser p(path);
        // Opening succeeds even over the cap. The refusal comes with readLine(), and tooLarge()
        // tells it from an ordinary end of file.
        EXPECT_TRUE(p.isOpen());
        long n = 5;
        const bool over = size > CStringParser::kMaxFileBytes;
        EXPECT_EQ(p.readLine(n), !over) << size;
        EXPECT_EQ(p.tooLarge(), over) << size;
        if (!over) {
            EXPECT_EQ(p.line(), "first line");
        }
    }
    std::filesystem::remove(path);
}

TEST(TunText, TrimLowerAndWhiteSpace)
{
    std::string s = "\t\n\v\f\r  Ab C \r\n";
    trim(s);
    EXPECT_EQ(s, "Ab C");
    std::string blank = " \t\r\n";
    trim(blank);
    EXPECT_EQ(blank, "");
    // Only ASCII letters change; the two UTF-8 bytes in the middle stay as they are, so multi-byte
    // characters are not broken.
    EXPECT_EQ(lowerCopy("AbC\xC3\x84Z"), "abc\xC3\x84z");
    std::string w = " a\tb\nc\vd\fe\rf g ";
    removeWhiteSpace(w);
    EXPECT_EQ(w, "abcdefg");
}

TEST(TunText, SplitKeyValue)
{
    struct Case {
        const char* line;
        bool ok;
        const char* key;
        const char* value;
    };
    // The first = splits the line, so a value may contain more of them. A key starts with a letter
    // or an underscore, and leading white space is refused: the line must be trimmed beforehand.
    const Case cases[] = {
        {"Note 60 = 6000", true, "note 60", "6000"},
        {"_Key= \"a = b\" ", true, "_key", "\"a = b\""},
        {"x=", true, "x", ""},
        {"9note = 1", false, "", ""},
        {"= 1", false, "", ""},
        {"NoEquals", false, "", ""},
        {"", false, "", ""},
        {" Note = 1", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string key, value;
        EXPECT_EQ(splitKeyValue(c.line, key, value), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(key, c.key) << c.line;
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

TEST(TunText, SplitList)
{
    // The old entry shows that splitList() replaces the list and does not append.
    std::vector<std::string> list = {"old"};
    splitList(" 1-16 , ,3,", list);
    EXPECT_EQ(list, (std::vector<std::string>{"1-16", "3"}));
    splitList("", list);
    EXPECT_TRUE(list.empty());
}

TEST(TunText, EscapeRoundTripsEveryByte)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back((char)b);
    std::string esc = escape(all);
    // Escaped text holds only bytes from 32 to 254, so no control character or line end can break
    // up a line of the file.
    for (char c : esc)
        EXPECT_TRUE((unsigned char)c >= 32 && (unsigned char)c != 255);
    EXPECT_EQ(unescape(esc), all);
    // Hex escapes are written with three digits, the same number that unescape() skips after an x.
    EXPECT_EQ(escape(std::string("\x1F\x05\"\\?'\n", 7)), "\\x01F\\x005\\\"\\\\\\?\\'\\n");
    EXPECT_EQ(quote("a\"b"), "\"a\\\"b\"");
    EXPECT_EQ(bracket("Scale End"), "[Scale End]");
}

TEST(TunText, UnescapeStopsAtTheEnd)
{
    struct Case {
        std::string in, out;
    };
    // In "\x41Z" the three characters "41Z" are used up but hex reading stops at Z, which leaves
    // 0x41, an A. In "\x041B" the digits are 041, and the B is ordinary text.
    const Case cases[] = {
        {"abc\\", "abc\\"},               // a backslash at the very end stays
        {"\\x4", "\x04"},                 // fewer than three characters left
        {"\\x", std::string(1, '\0')},    // nothing after the x
        {"\\x41Z", "A"},                  // three characters always skipped
        {"\\x4G1z", "\x04" "z"},          // hex reading stops at a non-digit
        {"\\x041B", "AB"},
        {"\\q\\\"", "q\""},               // other escaped characters stand for themselves
    };
    for (const auto& c : cases)
        EXPECT_EQ(unescape(c.in), c.out) << c.in;
}

TEST(TunText, RealToText)
{
    struct Case {
        double v;
        const char* text;
    };
    // Whole numbers keep a trailing point. The digits show the stored double: around 1.2e17
    // doubles lie 16 apart, so ...678 prints as ...680. Small values such as 0.05 and very large
    // ones switch to an exponent.
    const Case cases[] = {
        {440, "440."},
        {1.5, "1.5"},
        {3, "3."},
        {0, "0."},
        {100, "100."},
        {0.25, "0.25"},
        {-2.5, "-2.5"},
        {0.1, "0.10000000000000000555"},
        {0.05, "5.0000000000000002776e-02"},
        {1e25, "1.0000000000000000906e+25"},
        {0.0625, "6.25e-02"},
        {-0.0625, "-6.25e-02"},
        {123456789012345678.0, "123456789012345680."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realToText(c.v), c.text) << c.v;
    EXPECT_EQ(intToText(-42), "-42");
}

TEST(TunText, NumbersIgnoreTheCLocale)
{
    const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!old)
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    EXPECT_EQ(realToText(1.5), "1.5");
    EXPECT_EQ(fixedText(440, 3), "440.000");
    double v = 0;
    EXPECT_TRUE(parseWholeReal("261.5", v));
    EXPECT_EQ(v, 261.5);
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECT, not ASSERT, so a failure still gets here.
    std::setlocale(LC_ALL, "C");
}

TEST(TunText, NumberReaders)
{
    long long i = 0;
    // The result is the number of characters used, with leading white space: two blanks and "-12"
    // make 5. 0 means no number was found.
    EXPECT_EQ(readLeadingInt("  -12abc", i), 5u);
    EXPECT_EQ(i, -12);
    EXPECT_EQ(readLeadingInt("abc", i), 0u);
    // Too many digits are still all used up, and the value ends up very large instead of wrapping
    // around.
    EXPECT_EQ(readLeadingInt("99999999999999999999999", i), 23u);
    EXPECT_GT(i, 1000000000000000000LL);
    double d = 0;
    EXPECT_EQ(readLeadingReal(" +.5x", d), 4u);
    EXPECT_EQ(d, 0.5);
    for (const char* bad : {"inf", "nan", "-", ".", "", "x1"})
        EXPECT_EQ(readLeadingReal(bad, d), 0u) << bad;
    // Overflow still counts as a number that was read, so callers must check for a finite value
    // themselves.
    EXPECT_EQ(readLeadingReal("1e999", d), 5u);
    EXPECT_FALSE(std::isfinite(d));
    EXPECT_EQ(readLeadingReal("1e-999", d), 6u);
    EXPECT_EQ(d, 0);
    // With false as last argument the exponent is not read, and reading stops before the "e".
    EXPECT_EQ(readLeadingReal("1.5e3", d, false), 3u);
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(parseWholeInt("+7", i));
    // The whole-text readers refuse white space on either side, unlike the leading readers above.
    for (const char* bad : {"7 ", " 7", "7.0", "", "x"})
        EXPECT_FALSE(parseWholeInt(bad, i)) << bad;
    for (const char* bad : {"1.0.0", "1e999", "nan", " 1", "1,5"})
        EXPECT_FALSE(parseWholeReal(bad, d)) << bad;
}
