/*
 * Pins down the exact text numbers are printed as and how text is read back, including partial,
 * malformed and overflowing input. One table of parse cases serves two tests: one checks values
 * and consumed lengths directly, the other feeds the same texts through allFormats under two
 * locales. That comparison requires identical output whatever decimal sign the C locale uses.
 */
#include "platform/os/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

using namespace sorvane::numtext;

namespace {

// The last field is the number of characters consumed, leading blanks included: "  -0.25x" uses 2
// blanks and 5 characters, so 7. It is 0 when no number was found.
struct ParseCase { const char* text; double value; std::size_t used; };

// An exponent without digits is not part of the number, so "1e+" stops after 1 character. Out of
// range input is still consumed whole and becomes infinity or 0.
const std::vector<ParseCase> kParseCases = {
    {"2.5", 2.5, 3},     {"  -0.25x", -0.25, 7}, {"+4", 4, 2},    {"1e3", 1000, 3},
    {"1e", 1, 1},        {"1e+", 1, 1},          {".5", 0.5, 2},  {"5.", 5, 2},
    {"abc", 0, 0},       {"", 0, 0},             {"-", 0, 0},     {"2,5", 2, 1},
    {"1e999", INFINITY, 5}, {"1e-999", 0, 6},    {"inf", INFINITY, 3},
};

std::string allFormats() {
    std::string s;
    for (double v : {0.5, -1234.5678, 1e-7, 3e9, 1.0594630943592953}) {
        s += formatFixed(v, 10) + "|" + formatScientific(v) + "|" + formatGeneral(v, 8) + "|" +
             formatShortest(v) + "|";
    }
    // Parsed values are printed too, so a locale that changed how "2.5" or "2,5" is read would
    // also change the joined text.
    for (const auto& c : kParseCases) s += formatShortest(parseDouble(c.text)) + ";";
    return s;
}

TEST(NumberText, Printing) {
    EXPECT_EQ(formatInt(-2147483648LL), "-2147483648");
    EXPECT_EQ(formatFixed(0.5, 10), "0.5000000000");
    // 2.5 is exact in binary and lies halfway, so it rounds to the even digit, 2.
    EXPECT_EQ(formatFixed(2.5, 0), "2");
    EXPECT_EQ(formatFixed(-1.23456, 3), "-1.235");
    EXPECT_EQ(formatScientific(1e-7), "1.000000e-07");
    EXPECT_EQ(formatScientific(1e60), "1.000000e+60");
    EXPECT_EQ(formatGeneral(0.0001234, 3), "0.000123");
    // The precision counts significant digits here, not decimals: 3 of them give 1.23.
    EXPECT_EQ(formatGeneral(1234567.0, 3), "1.23e+06");
    EXPECT_EQ(formatShortest(0.1), "0.1");
}

TEST(NumberText, ParseDouble) {
    for (const auto& c : kParseCases) {
        const char* end = nullptr;
        double v = parseDouble(c.text, &end);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.used) << c.text;
    }
    // NaN differs from itself, so it cannot go through the EXPECT_EQ of the table.
    EXPECT_TRUE(std::isnan(parseDouble("nan")));
    EXPECT_EQ(toDouble(nullptr), 0.0);
}

// Values beyond 32 bits stop at the nearest limit and still count as success. When no digits are
// found the result is false and the caller's value stays, which the 123 set before each call
// shows.
TEST(NumberText, ParseIntSaturates) {
    struct Case { const char* text; bool ok; int32_t value; };
    const std::vector<Case> cases = {
        {" 42abc", true, 42}, {"-7", true, -7}, {"+3", true, 3},
        {"99999999999", true, 2147483647}, {"-99999999999", true, -2147483647 - 1},
        {"x1", false, 123}, {"", false, 123}, {"-", false, 123},
    };
    for (const auto& c : cases) {
        int32_t v = 123;
        EXPECT_EQ(parseInt(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    EXPECT_EQ(saturatingInt(-1e20), -2147483647 - 1);
    EXPECT_EQ(saturatingInt(NAN), 0);
    // The fraction is cut towards zero, not rounded down to -3.
    EXPECT_EQ(saturatingInt(-2.9), -2);
}

TEST(NumberText, SameTextUnderCommaDecimalLocale) {
    const std::string plain = allFormats();
    // The name is copied because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 missing: run scripts/setup.sh";
    const std::string german = allFormats();
    // The locale is restored before the checks, so it is back in place whatever they find.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(german, plain);
    // Two equal texts could both hold commas; this shows that the common form uses a point.
    EXPECT_NE(plain.find("0.5000000000"), std::string::npos);
}

} // namespace
