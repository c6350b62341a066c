// AnaMark scale model: formulas (text, parser, evaluation), keyboard
// mapping, channel ranges and key lookup.
#include "libTun/CSingleScale.h"
#include "libTun/TunFormula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace TUN;

namespace {
// Equal-tempered reference worked out apart from the library: twelve notes double the frequency,
// so et(57) is 220 and et(60) about 261.63.
double et(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
} // namespace

TEST(TunScale, StartsAsTwelveToneEqualAt440)
{
    CSingleScale s;
    EXPECT_EQ(s.tuningKind, 0);
    EXPECT_EQ(s.frequencies.size(), 128u);
    // Note 69 must be exactly 440. The notes computed from it may differ by a few rounding steps,
    // hence EXPECT_DOUBLE_EQ below.
    EXPECT_EQ(s.frequencies[69], 440.0);
    EXPECT_DOUBLE_EQ(s.frequencies[57], 220.0);
    EXPECT_DOUBLE_EQ(s.frequencies[0], kMidiNote0Hz);
    EXPECT_EQ(s.equalBaseNote, 69);
    EXPECT_EQ(s.equalBaseFrequency, 440.0);
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(s.mappedNote(k), k);
}

TEST(TunFormulaText, ParseAndPrint)
{
    // `out` is the normal form that toText() gives, not a copy of the input: parts come in a fixed
    // order, so "+>-2 %-7.5" prints the % part first.
    struct Case {
        int start;
        const char* in;
        const char* out;
    };
    // Loop counts that leave 0..127 print as 999 or -999. Start 100 with ~50 would pass 127 and
    // gives ~999; start 5 with ~-5 gives 0, still inside, and stays as it is.
    const Case cases[] = {
        {60, "", ""},
        {60, "*2", "*2."},
        {60, "%50", "%50."},
        {60, "#=69", "#=69"},
        {60, "!440", "!440."},
        {60, "!440 *2", "!440."},          // the rest after ! is ignored
        {60, "# = 0 * 3 / 2", "#=0 *3. /2."}, // white space anywhere
        {61, "#>-1*3/2~12", "#>-1 *3. /2. ~12"},
        {100, "~50", "~999"},             // runs past 127
        {5, "~-200", "~-999"},            // runs below 0
        {5, "~-5", "~-5"},
        {60, "+=5", "+=5"},
        {60, "+>-2 %-7.5", "%-7.5 +>-2"},
        {60, "+1.5", "+1.5"},
        {60, "#2.5", "#2.5"},
        {60, "*2*3", "*3."},               // the last value wins
        {60, "%5.0000000000000002776e-02", "%5.0000000000000002776e-02"},
    };
    for (const auto& c : cases) {
        TunFormula f(c.start);
        ASSERT_TRUE(f.parse(c.in)) << c.in;
        EXPECT_EQ(f.startNote, c.start);
        EXPECT_EQ(f.toText(), c.out) << c.in;
        // The printed text has to parse back to an equal formula, so toText() may not lose
        // anything that the comparison looks at, such as the last digits of a small % value.
        TunFormula back(c.start);
        ASSERT_TRUE(back.parse(f.toText())) << f.toText();
        EXPECT_EQ(back, f) << c.in;
    }
}

TEST(TunFormulaText, SyntaxErrors)
{
    // Some of these look like numbers but do not fit: 1e999 overflows a double and 99999999999 a
    // 32-bit int. Leftover text as in "*2 x" is an error here, while after a ! part it is ignored.
    for (const char* bad : {"x", "#", "+", "*", "*abc", "#=", "#>x", "~1.5", "~", "%inf", "*nan", "!", "!-",
                            "*2 x", "*1e999", "#=99999999999"}) {
        TunFormula f(60);
        EXPECT_FALSE(f.parse(bad)) << bad;
    }
}

TEST(TunFormulaText, PlainRatio)
{
    TunFormula f(3);
    ASSERT_TRUE(f.parse("#=0 *3 /2"));
    EXPECT_EQ(f.plainRatio(), 3.0);
    // 1200 cents are a factor of 2, and times 3 that makes 6.
    ASSERT_TRUE(f.parse("#=0 %1200 *3"));
    EXPECT_DOUBLE_EQ(f.plainRatio(), 6.0);
    // 0 means that the formula is no plain ratio to a reference note: there is no #=, or a loop, a
    // sum or a ! part is present. The same object is parsed again, so parse() must drop the old
    // parts; a #=0 left over would turn "*3" into a ratio.
    for (const char* other : {"*3", "#=0 *3 ~2", "#=0 +1", "!440"}) {
        ASSERT_TRUE(f.parse(other));
        EXPECT_EQ(f.plainRatio(), 0.0) << other;
    }
}

TEST(TunFormulaEval, ChangesTheTable)
{
    // `want` also lists neighbours that must keep their old value, which catches a loop running
    // one note too far.
    struct Case {
        int start;
        const char* text;
        std::vector<std::pair<int, double>> want; // note, frequency
    };
    const double fifth = 1.5;
    // In a loop each step reads what the step before wrote: from 61, "#>-1 *3 /2 ~12" gives 1.5
    // times note 60, then 1.5 squared, up to note 72. The count includes the start note, so 73
    // stays. Factors act before the sum: "#=0 +=1 *0.5" is half of note 0 plus all of note 1. A !
    // part moves the whole table.
    const Case cases[] = {
        {60, "*2", {{60, 2 * et(60)}, {61, et(61)}}},
        {60, "%100", {{60, et(61)}, {59, et(59)}}},
        {60, "#=69", {{60, 440}}},
        {60, "!440", {{60, 440}, {69, 440 * std::pow(2.0, 9 / 12.0)}, {0, 440 * std::pow(2.0, -60 / 12.0)}}},
        {61, "#>-1 *3 /2 ~12", {{61, et(60) * fifth}, {62, et(60) * fifth * fifth}, {72, et(60) * std::pow(fifth, 12)}, {73, et(73)}}},
        {100, "*2 ~50", {{99, et(99)}, {100, 2 * et(100)}, {127, 2 * et(127)}}},
        {10, "*2 ~-3", {{11, et(11)}, {10, 2 * et(10)}, {8, 2 * et(8)}, {7, et(7)}}},
        {60, "*2 ~1", {{60, 2 * et(60)}, {61, et(61)}}},
        {60, "#=0 +=1 *0.5", {{60, 0.5 * et(0) + et(1)}}},
        {60, "#100 +-50", {{60, 50}}},
    };
    for (const auto& c : cases) {
        CSingleScale s;
        TunFormula f(c.start);
        ASSERT_TRUE(f.parse(c.text)) << c.text;
        ASSERT_TRUE(s.applyFormula(f)) << c.text;
        // A formula that was applied is also recorded, in the form it was given.
        ASSERT_EQ(s.formulas.size(), 1u);
        EXPECT_EQ(s.formulas[0], f);
        for (auto [note, freq] : c.want)
            EXPECT_NEAR(s.frequencies[note], freq, freq * 1e-12) << c.text << " note " << note;
    }
}

// Formulas that read outside the table, divide by zero or give a frequency
// that is not finite and above 0 change nothing.
TEST(TunFormulaEval, RejectsBadFormulasWithoutChanges)
{
    struct Case {
        int start;
        const char* text;
    };
    // "#>1 ~999" from 120 fails only at note 127, which would read 128, so the notes before it
    // must not be kept. "%-10000000" underflows to 0, "%10000000" overflows, and "+-1000" takes
    // note 60 below 0.
    const Case cases[] = {
        {60, "#=200"}, {60, "#=-1"}, {0, "#>-1"}, {127, "#>1"}, {60, "+=128"},
        {120, "#>1 ~999"},   // leaves the table during the loop
        {5, "#>-1 ~-999"},
        {60, "/0"}, {60, "*0"}, {60, "*-1"}, {60, "+-1000"}, {60, "*1e300 #1e300"},
        {60, "%-10000000"}, {60, "%10000000"},
    };
    for (const auto& c : cases) {
        CSingleScale s;
        // Start from a table that has already been changed, so that a rejection which resets the
        // scale is noticed as well as one that leaves half a result.
        TunFormula ok(1);
        ASSERT_TRUE(ok.parse("*2"));
        ASSERT_TRUE(s.applyFormula(ok));
        auto before = s.frequencies;
        TunFormula f(c.start);
        ASSERT_TRUE(f.parse(c.text)) << c.text;
        EXPECT_FALSE(s.applyFormula(f)) << c.text;
        EXPECT_EQ(s.frequencies, before) << c.text;
        EXPECT_EQ(s.formulas.size(), 1u) << c.text;
    }
}

TEST(TunScale, InitEqualDropsFormulas)
{
    CSingleScale s;
    TunFormula f(60);
    ASSERT_TRUE(f.parse("*2"));
    ASSERT_TRUE(s.applyFormula(f));
    s.initEqual(60, 261.6);
    EXPECT_TRUE(s.formulas.empty());
    EXPECT_EQ(s.frequencies[60], 261.6);
    EXPECT_DOUBLE_EQ(s.frequencies[72], 523.2);
}

TEST(TunScale, MappedNote)
{
    CSingleScale s;
    // With loopSize still 0, each key looks up its own entry, so only keys 0 and 1 change places.
    std::swap(s.keyboardMapping[0], s.keyboardMapping[1]);
    EXPECT_EQ(s.mappedNote(0), 1);
    EXPECT_EQ(s.mappedNote(1), 0);
    EXPECT_EQ(s.mappedNote(13), 13);
    // Now the first 12 entries repeat, moved up by 12 each time: key 12 uses entry 0 (1 + 12 =
    // 13), and key 121 is 10 * 12 + 1 and uses entry 1 (0 + 120).
    s.loopSize = 12;
    EXPECT_EQ(s.mappedNote(12), 13);
    EXPECT_EQ(s.mappedNote(121), 120);
    s.keyboardMapping[7] = 500; // clamped into the table
    EXPECT_EQ(s.mappedNote(127), 127);
    s.keyboardMapping[7] = -500;
    EXPECT_EQ(s.mappedNote(7), 0);
    // Key 127 adds 120 to entry 7, which would overflow a 32-bit int if it were added before
    // widening or clamping.
    s.keyboardMapping[7] = 2147483647; // no overflow
    EXPECT_EQ(s.mappedNote(127), 127);
    s.resetKeyboardMapping();
    EXPECT_EQ(s.loopSize, 0);
    EXPECT_EQ(s.mappedNote(0), 0);
}

TEST(TunScale, ChannelRanges)
{
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {"1-16, 3", true, {{1, 16}, {3, 3}}},
        {"", true, {}},
        {" 1 - 2 ,,65535", true, {{1, 2}, {65535, 65535}}},
        {"4-9x", true, {{4, 9}}}, // text after the last channel is ignored
        {"0", false, {}},
        {"16-1", false, {}},
        {"1-70000", false, {}},
        {"a", false, {}},
        {"1-", false, {}},
        {"5x", false, {}},
        {"65536", false, {}},
        {"2, 0-3", false, {{2, 2}}}, // ranges before the error stay
    };
    for (const auto& c : cases) {
        CSingleScale s;
        // The line number is set by hand because no file is read; it must show up in the error
        // prefix checked below.
        s.line = 7;
        EXPECT_EQ(s.setChannelRanges(c.text), c.ok) << c.text;
        std::vector<std::pair<int, int>> got;
        for (const auto& r : s.channelRanges)
            got.emplace_back(r.firstChannel, r.lastChannel);
        EXPECT_EQ(got, c.ranges) << c.text;
        if (!c.ok) {
            EXPECT_EQ(s.errorText(), "Line 7: Error in MIDI channel range: syntax error or values exceed the range 1-65535!");
        }
    }
    EXPECT_EQ(CMIDIChannelRange(1, 16).toText(), "1-16");
    EXPECT_EQ(CMIDIChannelRange(3, 3).toText(), "3");
}

TEST(TunKeys, KeyIndexAndDate)
{
    // An index of 0 means that the key is unknown. The note is set only for keys with a number
    // from 0 to 127 and is otherwise left at -1. Lookup is case-sensitive, as splitKeyValue()
    // already gives keys in lower case.
    struct Case {
        const char* key;
        int index, note;
    };
    const Case cases[] = {
        {"note 60", kKeyNote, 60}, {"note", 0, -1}, {"keyboard 12", kKeyKeyboard, 12},
        {"keyboard", 0, -1}, {"note 128", 0, -1}, {"note -1", 0, -1}, {"format", kKeyFormat, -1},
        {"formatversion", kKeyFormatVersion, -1}, {"midichannels", kKeyMIDIChannels, -1},
        {"", 0, -1}, {"Format", 0, -1}, {"unknown", 0, -1}, {"note 127", kKeyNote, 127},
    };
    for (const auto& c : cases) {
        int note = -1;
        EXPECT_EQ(keyIndex(c.key, note), c.index) << c.key;
        EXPECT_EQ(note, c.note) << c.key;
    }
    EXPECT_TRUE(isDate("2024-02-29"));
    for (const char* bad : {"2024-2-29", "2024/02/29", "2024-02-290", "abcd-ef-gh", ""})
        EXPECT_FALSE(isDate(bad)) << bad;
}
