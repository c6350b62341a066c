// AnaMark .tun reader and writer.
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "libTun/TunText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

using namespace TUN;

namespace {
// Reads and writes .tun text in memory through CSingleScale and checks frequencies, fields and
// error texts. The reader returns 1 for a scale, 0 when the text holds none and -1 on an error,
// whose message errorText() then gives. The writer tests look for exact pieces of the output and
// feed it back to the reader, whole or cut down to single sections. Tables are compared by key
// through mappedNote, so a mapping counts as part of the result.
int readText(CSingleScale& s, const std::string& text)
{
    CStringParser p(CStringParser::FromBytes{}, text);
    return s.read(p);
}

// A failed write is recorded with EXPECT because ASSERT can only be used in functions that return
// void.
std::string writeText(const CSingleScale& s)
{
    std::ostringstream out;
    EXPECT_TRUE(s.write(out));
    return out.str();
}

// Cents count upwards from kMidiNote0Hz, so 0 gives that frequency and 1200 gives its double.
double fromCents(double c) { return kMidiNote0Hz * std::pow(2.0, c / 1200.0); }

const std::string kV200 = "[Scale Begin]\nFormat = \"AnaMark-TUN\"\nFormatVersion = 200\n";

// Compares what each key sounds, not the raw arrays: every scale looks up its own mapping first.
// The tolerance is relative to the frequency, as an absolute one would be far stricter for high
// notes than for low ones.
void expectSameTable(const CSingleScale& a, const CSingleScale& b, double relTol, const std::string& what)
{
    for (int n = 0; n < 128; ++n)
        ASSERT_NEAR(a.frequencies[a.mappedNote(n)], b.frequencies[b.mappedNote(n)],
                    a.frequencies[a.mappedNote(n)] * relTol)
            << what << " key " << n;
}
// No value of a key line holds "nan" or "inf".
bool valuesAreNumbers(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Comments and lines without " = " are passed over, as words in them may hold these
        // letters. A text value such as a name containing "info" would count as a hit, so the
        // scales checked here must not use one.
        size_t eq = line.find(" = ");
        if (line.empty() || line[0] == ';' || eq == std::string::npos)
            continue;
        // Lower case first, so that spellings such as "NaN" or "INF" are found too.
        std::string value = lowerCopy(line.substr(eq + 3));
        if (value.find("nan") != std::string::npos || value.find("inf") != std::string::npos)
            return false;
    }
    return true;
}
} // namespace

TEST(TunReader, VersionZeroFile)
{
    CSingleScale s;
    // Text before the first section and a "Note" without an index are ignored, and key names match
    // in either case.
    ASSERT_EQ(readText(s, "; comment\nignored line\n[Tuning]\nnote 60 = 6050\nNote 0 = -20\nNote = 7\n"), 1)
        << s.errorText();
    EXPECT_EQ(s.format, "AnaMark-TUN");
    EXPECT_EQ(s.formatVersion, 100);
    EXPECT_EQ(s.formatSpecs, kFormatSpecsText);
    // The kind tells which section the table came from: 5 for [Tuning], 6 for [Exact Tuning] and 7
    // for [Functional Tuning].
    EXPECT_EQ(s.tuningKind, 5);
    EXPECT_DOUBLE_EQ(s.frequencies[60], fromCents(6050));
    EXPECT_DOUBLE_EQ(s.frequencies[0], fromCents(-20));
    EXPECT_DOUBLE_EQ(s.frequencies[61], fromCents(6100)); // notes not given keep n * 100 cents
    // A table of plain values is kept as one formula per note, stored from note 127 down to note
    // 0.
    EXPECT_EQ(s.formulas.size(), 128u);
    EXPECT_EQ(s.formulas.front().startNote, 127);
    EXPECT_EQ(s.formulas.back().startNote, 0);
}

TEST(TunReader, ExactTuningWinsWhateverTheOrder)
{
    // The same two sections in both orders: the exact 125.5 has to win over the rounded 150 even
    // when it comes first.
    for (const char* text : {"[Tuning]\nNote 1 = 150\n[Exact Tuning]\nNote 1 = 125.5\n",
                             "[Exact Tuning]\nNote 1 = 125.5\n[Tuning]\nNote 1 = 150\n"}) {
        CSingleScale s;
        ASSERT_EQ(readText(s, text), 1) << s.errorText();
        EXPECT_EQ(s.tuningKind, 6);
        EXPECT_DOUBLE_EQ(s.frequencies[1], fromCents(125.5)) << text;
    }
}

TEST(TunReader, ExactTuningRepeatsUpToTheHighestNote)
{
    CSingleScale s;
    ASSERT_EQ(readText(s, "[Exact Tuning]\nNote 0 = 0\nNote 4 = 390\nNote 12 = 1200\nBaseFreq = 10\n"), 1);
    // The highest note given, 12 at 1200 cents, sets the period. Note 16 is 1200 + 390 = 1590,
    // note 28 is 2400 + 390 = 2790 and note 124 is 12000 + 390 = 12390. Note 5 is not given, keeps
    // 500, and so leads to 1700 at note 17.
    const std::pair<int, double> want[] = {{4, 390}, {5, 500}, {12, 1200}, {16, 1590}, {17, 1700}, {28, 2790}, {124, 12390}};
    for (auto [note, cents] : want)
        EXPECT_NEAR(s.frequencies[note], 10 * std::pow(2.0, cents / 1200), 1e-9) << note;
}

// The periodic fill starts above the highest note h: note h keeps its value
// (the period), and later notes build on filled ones.
TEST(TunReader, ExactTuningFillWithNoteZeroAwayFromZero)
{
    CSingleScale s;
    ASSERT_EQ(readText(s, "[Exact Tuning]\nNote 0 = 10\nNote 2 = 250\n"), 1);
    // Note 3 is note 1 plus 250, which is 350, and note 4 is 250 + 250 = 500. Note 5 builds on the
    // filled note 3: 350 + 250 = 600. The 10 cents of note 0 are not taken off the period.
    const std::pair<int, double> want[] = {{0, 10}, {1, 100}, {2, 250}, {3, 350}, {4, 500}, {5, 600}, {6, 750}};
    for (auto [note, cents] : want)
        EXPECT_NEAR(s.frequencies[note], fromCents(cents), 1e-9) << note;
}

TEST(TunReader, FunctionalTuningAndInitEqual)
{
    CSingleScale s;
    ASSERT_EQ(readText(s, kV200 + "[Functional Tuning]\nNote 1 = \"*3\"\nInitEqual = ( 60 , 261.6 )\n"
                                  "Note 67 = \"#=60 *3 /2\"\nNote 72 = \"#>-12 *2\"\n[Scale End]\n"),
              1)
        << s.errorText();
    EXPECT_EQ(s.tuningKind, 7);
    EXPECT_EQ(s.formatVersion, 200);
    EXPECT_EQ(s.equalBaseNote, 60);
    EXPECT_EQ(s.equalBaseFrequency, 261.6);
    ASSERT_EQ(s.formulas.size(), 2u); // the formula before InitEqual is dropped
    // The text comes from the parsed formula, not from the input, so numbers are written in the
    // formula's own style with a trailing point.
    EXPECT_EQ(s.formulas[0].toText(), "#=60 *3. /2.");
    // "#=60" refers to note 60 itself: 261.6 * 3 / 2 = 392.4. In the next check "#>-12" refers to
    // the note twelve below 72, again note 60, and doubles it.
    EXPECT_DOUBLE_EQ(s.frequencies[67], 392.4);
    EXPECT_DOUBLE_EQ(s.frequencies[72], 523.2);
    // With its formula dropped, note 1 falls back to equal temperament, 59 semitones below the
    // base note 60.
    EXPECT_DOUBLE_EQ(s.frequencies[1], 261.6 * std::pow(2.0, -59 / 12.0));
}

TEST(TunReader, InfoMappingAssignmentAndIgnoredParts)
{
    CSingleScale s;
    // Empty keywords and compositions, an unknown key, the lines of [Editor Specifics] and
    // everything after [Scale End] must all be passed over without an error.
    ASSERT_EQ(readText(s, kV200 + "FormatSpecs = \"spec\"\n[Info]\nName = \"N \\\"q\\\"\"\nDate = \"2024-02-29\"\n"
                                  "Keyword = \"\"\nKeyword = \"k1\"\nComposition = \"\"\nComposition = \"a|b|c|d|e\"\n"
                                  "Unknown = 5\n[Editor Specifics]\nanything at all\n[Assignment]\n"
                                  "MIDIChannels = \"1-16, 3\"\n[Mapping]\nLoopSize = 12\nKeyboard 0 = 1\nKeyboard 1 = 0\n"
                                  "[Functional Tuning]\nNote 0 = \"*2\"\n[Scale End]\nafter the end\n"),
              1)
        << s.errorText();
    EXPECT_EQ(s.formatSpecs, "spec");
    EXPECT_EQ(s.name, "N \"q\"");
    EXPECT_EQ(s.date, "2024-02-29");
    EXPECT_EQ(s.keywords, std::vector<std::string>{"k1"});
    EXPECT_EQ(s.compositions, std::vector<std::string>{"a|b|c|d|e"});
    ASSERT_EQ(s.channelRanges.size(), 2u);
    EXPECT_EQ(s.loopSize, 12);
    // The mapping repeats every 12 keys and moves up with them: key 12 is key 0 one loop higher,
    // so 12 + 1 = 13, and key 13 gives 12 + 0 = 12.
    EXPECT_EQ(s.mappedNote(12), 13);
    EXPECT_EQ(s.mappedNote(13), 12);
}

TEST(TunReader, VersionRules)
{
    // A whole text with the return value of read and the message left behind; a successful read
    // leaves the message empty.
    struct Case {
        std::string text;
        int result;
        std::string error;
    };
    // A [Scale Begin] text of version 200 must be closed by [Scale End], while one of version 100
    // reads without it. A text with no scale at all returns 0, but a scale that was begun and has
    // no tuning data is an error and returns -1.
    const Case cases[] = {
        {"[Scale Begin]\nFormat = \"AnaMark-TUN\"\n[Tuning]\nNote 0 = 0\n", -1, "Line 2: Section not version compliant."},
        {"[Tuning]\nNote 0 = 0\n[Info]\n", -1, "Line 2: Section not version compliant."},
        {"[Tuning]\nNote 0 = 0\n[Scale End]\n", -1, "Line 2: Section not version compliant."},
        {kV200 + "[_DataSet_]\n", -1, "Line 3: Section not version compliant."},
        {kV200 + "[Tuning]\nNote 0 = 0\n", -1, "Line 4: [Scale End] missing at file end or read error."},
        {"[Scale Begin]\nFormatVersion = 100\n[Exact Tuning]\nNote 0 = 0\n", 1, ""},
        {"[Scale Begin]\nFormatVersion = 100\n[Unknown Section]\nx = 1\n[Tuning]\nNote 0 = 0\n", 1, ""},
        {"", 0, "No scale dataset found"},
        {"; only\n; comments\n", 0, "Line 1: No scale dataset found"},
        {kV200 + "[Info]\n[Scale End]\n", -1, "Line 4: No tuning data found!"},
        {"[Scale Begin]\nFormatVersion = 100\n", -1, "Line 1: No tuning data found!"},
    };
    for (const auto& c : cases) {
        CSingleScale s;
        EXPECT_EQ(readText(s, c.text), c.result) << c.text;
        EXPECT_EQ(s.errorText(), c.error) << c.text;
    }
}

TEST(TunReader, ErrorMessages)
{
    // Only the part after the shared header; each row must fail with -1.
    struct Case {
        std::string body; // after a version 200 header (lines 0-2)
        std::string error;
    };
    const Case cases[] = {
        {"[Info]\nno equals sign\n", "Line 4: Syntax error"},
        {"[Info]\n1abc = \"x\"\n", "Line 4: Syntax error"},
        {"[Info]\nName = x\n", "Line 4: Value type mismatch. String expected!"},
        {"[Info]\nName = \"\n", "Line 4: Value type mismatch. String expected!"},
        {"[Tuning]\nNote 1 = 1.5\n", "Line 4: Value type mismatch. Integer expected!"},
        {"[Tuning]\nNote 1 = 99999999999\n", "Line 4: Value type mismatch. Integer expected!"},
        {"[Exact Tuning]\nNote 1 = 1.5x\n", "Line 4: Value type mismatch. Float expected!"},
        {"[Exact Tuning]\nBaseFreq = nan\n", "Line 4: Value type mismatch. Float expected!"},
        {"[Info]\nDate = \"2024-2-29\"\n", "Line 4: Date format mismatch. YYYY-MM-DD expected!"},
        {"[Info]\nComposition = \"a|b|c\"\n",
         "Line 4: Composition format mismatch. \"Musician or Band|Album|Title|Year|Misc\" expected!"},
        {"[Functional Tuning]\nNote 1 = \"*x\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 1 = \"#=128\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 0 = \"#>-1\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 120 = \"#>1 ~20\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 1 = \"/0\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 1 = \"*-2\"\n", "Line 4: Formula syntax error or parameter refers to invalid note index!"},
        {"[Functional Tuning]\nNote 1 = *2\n", "Line 4: Value type mismatch. String expected!"},
        {"[Functional Tuning]\nInitEqual = 60, 440\n", "Line 4: Value type mismatch. Function parameter block expected!"},
        {"[Functional Tuning]\nInitEqual = (60 440)\n", "Line 4: Coma after parameter 1 missing!"},
        {"[Functional Tuning]\nInitEqual = (60, 440 x)\n", "Line 4: No more data expected after parameter 2!"},
        {"[Functional Tuning]\nInitEqual = (60, 0)\n",
         "Line 4: Frequency out of range: every frequency must be finite and above 0."},
        {"[Assignment]\nMIDIChannels = \"0-3\"\n",
         "Line 4: Error in MIDI channel range: syntax error or values exceed the range 1-65535!"},
        {"[Exact Tuning]\nNote 1 = 1e7\n[Scale End]\n",
         "Line 5: Frequency out of range: every frequency must be finite and above 0."},
        {"[Exact Tuning]\nBaseFreq = -8\n[Scale End]\n",
         "Line 5: Frequency out of range: every frequency must be finite and above 0."},
    };
    for (const auto& c : cases) {
        CSingleScale s;
        EXPECT_EQ(readText(s, kV200 + c.body), -1) << c.body;
        EXPECT_EQ(s.errorText(), c.error) << c.body;
    }
    // Kept out of the table because the fault is in the header itself, which the rows above share.
    CSingleScale s;
    EXPECT_EQ(readText(s, "[Scale Begin]\r\nFormat = \"Other\"\r\n"), -1);
    EXPECT_EQ(s.errorText(), "Line 1: Format not supported.");
}

TEST(TunReader, ReadingTwiceStartsAfresh)
{
    CSingleScale s;
    // A failed read comes first on purpose, as it leaves an error text that the next successful
    // read has to clear.
    ASSERT_EQ(readText(s, kV200 + "[Info]\nName = x\n"), -1);
    ASSERT_EQ(readText(s, "[Tuning]\nNote 0 = 100\n"), 1);
    EXPECT_EQ(s.errorText(), "");
    EXPECT_EQ(s.name, "");
}

TEST(TunWriter, FreshScale)
{
    CSingleScale s;
    std::string text = writeText(s);
    // Every line ends in CR LF.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
    // Sections for channels and mapping are left out when there is nothing to say, whereas [Info]
    // is written even when it is empty.
    EXPECT_EQ(text.find("[Assignment]"), std::string::npos);
    EXPECT_EQ(text.find("[Mapping]"), std::string::npos);
    EXPECT_NE(text.find("\r\n[Info]\r\n\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Scale Begin]\r\nFormat = \"AnaMark-TUN\"\r\nFormatVersion = 200\r\nFormatSpecs = \""), std::string::npos);
    EXPECT_NE(text.find("[Functional Tuning]\r\nInitEqual = (69, 440.00000000000000000)\r\n\r\n"), std::string::npos);
    EXPECT_NE(text.find("Note 0 = 0.00000000000000000\r\n"), std::string::npos);
    // Only the first twelve decimals are compared, since those after them depend on the rounding
    // of the logarithm.
    EXPECT_NE(text.find("Note 69 = 6900.000000000000"), std::string::npos);
    EXPECT_NE(text.find("[Tuning]\r\nNote 0 = 0\r\nNote 1 = 100\r\n"), std::string::npos);
    EXPECT_NE(text.find("Note 127 = 12700\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("[Scale End]\r\n\r\n\r\n"));
    EXPECT_TRUE(valuesAreNumbers(text));
}

TEST(TunWriter, MappingInfoAndAssignment)
{
    CSingleScale s;
    s.loopSize = 12;
    std::swap(s.keyboardMapping[0], s.keyboardMapping[1]);
    s.keyboardMapping[20] = 3; // beyond the loop: not written
    s.name = "Quote \" and\nline";
    s.keywords = {"a", "", "b"};
    ASSERT_TRUE(s.setChannelRanges("1-16,3"));
    std::string text = writeText(s);
    // The blank line directly after Keyboard 1 shows that only changed keys are listed: keys 2 to
    // 11 still map to themselves and do not appear.
    EXPECT_NE(text.find("[Mapping]\r\nLoopSize = 12\r\nKeyboard 0 = 1\r\nKeyboard 1 = 0\r\n\r\n"), std::string::npos);
    // Quote and line feed are escaped so that the value stays on one line; reading it back below
    // has to restore both.
    EXPECT_NE(text.find("Name = \"Quote \\\" and\\nline\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("Keyword = \"a\"\r\nKeyword = \"b\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Assignment]\r\nMIDIChannels = \"1-16,3\"\r\n"), std::string::npos);

    CSingleScale back;
    ASSERT_EQ(readText(back, text), 1) << back.errorText();
    EXPECT_EQ(back.name, s.name);
    EXPECT_EQ(back.keywords, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(back.loopSize, 12);
    EXPECT_EQ(back.mappedNote(0), 1);
    ASSERT_EQ(back.channelRanges.size(), 2u);
    EXPECT_EQ(back.channelRanges[0].lastChannel, 16);
}

// Written files read back to the same table through every section: the
// formulas (kind 7), the exact cents alone and the whole cents alone.
TEST(TunWriter, RoundTripsThroughEverySection)
{
    // Element 0 is left as constructed; the other three are filled below.
    std::vector<CSingleScale> sources(4);
    // 12-tone equal temperament as it starts.
    // A just scale built by formulas relative to note 60, repeated by a loop.
    {
        CSingleScale& s = sources[1];
        const char* steps[] = {"#=60 *16 /15", "#=60 *9 /8", "#=60 *6 /5", "#=60 *5 /4", "#=60 *4 /3",
                               "#=60 *45 /32", "#=60 *3 /2", "#=60 *8 /5", "#=60 *5 /3", "#=60 *9 /5",
                               "#=60 *15 /8", "#=60 *2"};
        // Steps 0 to 11 set notes 61 to 72, each as a ratio to note 60, so step 11 places note 72
        // an octave above it.
        for (int k = 0; k < 12; ++k) {
            TunFormula f(61 + k);
            ASSERT_TRUE(f.parse(steps[k]));
            ASSERT_TRUE(s.applyFormula(f));
        }
        // These carry the octave outwards from the twelve steps: note 73 is twice note 61, going
        // up, and note 59 is half of note 71, going down. They build on notes that the steps set,
        // so they are applied after them.
        TunFormula up(73), down(59), ref(69);
        ASSERT_TRUE(up.parse("#>-12 *2 ~999"));
        ASSERT_TRUE(down.parse("#>12 /2 ~-999"));
        ASSERT_TRUE(ref.parse("!440"));
        ASSERT_TRUE(s.applyFormula(up));
        ASSERT_TRUE(s.applyFormula(down));
        ASSERT_TRUE(s.applyFormula(ref));
    }
    // A [Tuning] file whose note 0 lies octaves above 0 cents.
    ASSERT_EQ(readText(sources[2], "[Tuning]\nNote 0 = 2450\nNote 1 = 2500\nNote 2 = 1300\n"), 1);
    // InitEqual away from note 69 and a mapping.
    ASSERT_EQ(readText(sources[3], kV200 + "[Functional Tuning]\nInitEqual = (60, 250)\nNote 61 = \"%-13.7\"\n"
                                           "[Mapping]\nKeyboard 5 = 7\n[Scale End]\n"),
              1);

    for (size_t i = 0; i < sources.size(); ++i) {
        std::string text = writeText(sources[i]);
        CSingleScale full;
        ASSERT_EQ(readText(full, text), 1) << i << ": " << full.errorText();
        // The written text holds all three kinds of tuning section, and the functional one must
        // win.
        EXPECT_EQ(full.tuningKind, 7);
        EXPECT_EQ(full.formulas, sources[i].formulas) << i;
        expectSameTable(sources[i], full, 1e-13, "functional " + std::to_string(i));

        // Only the [Exact Tuning] and [Tuning] sections, as older readers see them.
        size_t f = text.find("[Functional Tuning]");
        // Cuts out the two older sections without [Scale Begin] or [Mapping]. The reader then has
        // no mapping to apply, so the writer must have put the mapped pitches into these sections:
        // for the last source, key 5 has to hold the frequency of note 7.
        size_t e = text.find(";\r\n; Version 1:");
        size_t m = text.find("[Mapping]");
        std::string v1 = text.substr(e, (m == std::string::npos ? text.find("; End of tuning") : m) - e);
        ASSERT_NE(f, std::string::npos);
        CSingleScale exact;
        ASSERT_EQ(readText(exact, v1), 1) << exact.errorText();
        EXPECT_EQ(exact.tuningKind, 6);
        expectSameTable(sources[i], exact, 1e-13, "exact " + std::to_string(i));

        // The bracket in the search text keeps it from matching inside [Exact Tuning] or
        // [Functional Tuning].
        std::string v0 = text.substr(text.find("[Tuning]"));
        v0 = v0.substr(0, v0.find(";\r\n; "));
        CSingleScale whole;
        ASSERT_EQ(readText(whole, v0), 1) << whole.errorText();
        // Rounding to whole cents is off by at most 0.5, and 2^(0.5/1200) is about 1.00029, just
        // inside this limit.
        expectSameTable(sources[i], whole, 0.0003, "whole cents " + std::to_string(i)); // within half a cent
    }
}

TEST(TunWriter, TwelveToneRoundTripKeepsEveryFrequency)
{
    CSingleScale s;
    CSingleScale back;
    ASSERT_EQ(readText(back, writeText(s)), 1);
    // Compared with the formula for equal temperament, not with the source scale, so an error
    // shared by writer and reader would show up.
    for (int n = 0; n < 128; ++n)
        EXPECT_NEAR(back.frequencies[n], 440.0 * std::pow(2.0, (n - 69) / 12.0), 1e-12 * back.frequencies[n]) << n;
}

TEST(TunWriter, CommaLocaleNeverReachesTheFile)
{
    CSingleScale s;
    TunFormula f(60);
    ASSERT_TRUE(f.parse("%12.5 *1.25"));
    ASSERT_TRUE(s.applyFormula(f));
    // Written before any locale is changed, as the text that the later output must equal.
    std::string plain = writeText(s);
    // setlocale returns null when the locale is not installed, and then there is nothing to test.
    const char* old = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!old)
        GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    std::ostringstream out;
    // The stream's locale is separate from the C locale set above, so both are switched to the
    // decimal comma.
    out.imbue(std::locale("de_DE.UTF-8"));
    ASSERT_TRUE(s.write(out));
    // Set back before the comparisons, because the C locale belongs to the whole process and would
    // affect later tests.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(out.str(), plain);
    // The writer has its own order of terms: the multiplier comes before the cents, although the
    // input had them the other way round.
    EXPECT_NE(plain.find("Note 60 = \"*1.25 %12.5\""), std::string::npos);
}

TEST(TunWriter, NeverWritesNanOrInf)
{
    CSingleScale s;
    // The fields are set directly, since the reader refuses such frequencies. Table, base
    // frequency and formula each get a bad value because they are written in different places.
    s.frequencies[3] = std::nan("");
    s.frequencies[4] = INFINITY;
    s.frequencies[5] = 0;
    s.equalBaseFrequency = INFINITY;
    TunFormula f(1);
    f.multiplier = INFINITY;
    s.formulas.push_back(f);
    std::string text = writeText(s);
    // Only asks that no such value appears; what is written in its place is left open.
    EXPECT_TRUE(valuesAreNumbers(text)) << text;
}
