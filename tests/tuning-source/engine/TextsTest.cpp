// The value texts of the tuning source: parameters, scale and tuning-table
// tags, statistics, the held chord, menus and the macro pages.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Framework/QuexGlobalPreferences.h"

#include "platform/os/NumberText.h"
#include "tuning-source/engine/texts/TextFormat.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/macros/Macro.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <random>

using namespace zirade;
using namespace enginetest;

namespace {

// Checks the texts that a complete Plug writes for parameters and editor tags. Tests build a JSON
// state with scale(), load it and drain the worker through the Texts fixture, then read one text
// at a time with display() or value(). TextEditor supplies the selection and hover state that many
// tags depend on; the Plug owns it, and tests keep a raw pointer to change its fields. Expected
// texts are either written out or computed from the same formula with formatFixed.
class TextEditor : public EditorDouble {
public:
    TextEditor() : EditorDouble(false) {}
    int selectedMacro() const override { return selected; }
    int macroListSelectedRow() const override { return listRow; }
    int stepListSelectedRow() const override { return stepRow; }
    int discreteListSelectedRow() const override { return discreteRow; }
    int discreteListActiveRow() const override { return discreteActive; }
    int primeTableSelectedRow(int) const override { return primeRow; }
    int tuningTableSelectedStep() const override { return tableStep; }
    int graphTooltipStep(bool reference) const override { return reference ? refTooltip : tooltip; }
    HoveredHarmonic hoveredHarmonic() const override { return harmonic; }
    int uiGraphDisplay() const override { return graph; }
    HoveredHarmonic harmonic;
    int tooltip = -1, refTooltip = -1, graph = 0;
    int selected = -1, listRow = -1, stepRow = -1, discreteRow = -1, discreteActive = -1, primeRow = -1, tableStep = -1;
};

// Eleven steps; the period is not listed. With octsize 12 this leaves step 12 as the period, and
// index 6, the seventh step, is 3/2.
const char* kJust =
    "[{\"num\":16,\"den\":15},{\"num\":9,\"den\":8},{\"num\":6,\"den\":5},{\"num\":5,\"den\":4},{\"num\":4,\"den\":3},"
    "{\"num\":45,\"den\":32},{\"num\":3,\"den\":2},{\"num\":8,\"den\":5},{\"num\":5,\"den\":3},{\"num\":9,\"den\":5},"
    "{\"num\":15,\"den\":8}]";

// Builds the JSON of one list entry. The name goes in unescaped, so it may hold no quotes or
// backslashes. steps must be a JSON array, and extra lands beside scaleDef, so it has to begin
// with a comma.
std::string scale(const std::string& name, const std::string& steps = kJust, double reffreq = 440,
                  const std::string& extra = "") {
    return "{\"scaleDef\":{\"name\":\"" + name + "\",\"octsize\":12,\"mapsize\":12,\"tonickey\":60,\"refkey\":69," +
           "\"reffreq\":" + std::to_string(reffreq) + ",\"steps\":" + steps + "}" + extra + "}";
}

class Texts : public ::testing::Test {
protected:
    // The product folder is removed before and after each test, so files left by one test cannot
    // change the texts of another.
    void SetUp() override { std::filesystem::remove_all(productFolder()); }
    void TearDown() override { std::filesystem::remove_all(productFolder()); }
    // An ASSERT that fails in this helper leaves only the helper, not the test that called it.
    void load(Plug& plug, const std::string& text) {
        ASSERT_TRUE(plug.waitForEditLog(5s));
        ASSERT_TRUE(loadText(plug, text)) << text;
        // The wait is repeated so that entries queued while an earlier one was being applied are
        // finished too before texts are read.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(5s));
    }
    TextEditor* attach(Plug& plug) {
        auto editor = std::make_unique<TextEditor>();
        TextEditor* raw = editor.get();
        plug.attachEditor(std::move(editor));
        return raw;
    }
    static std::string display(Plug& plug, int tag, int precision = -1, bool compact = false) {
        char text[PlugBase::kParameterTextSize];
        std::strcpy(text, "<none>");
        plug.getParameterDisplayText(tag, text, compact, precision);
        return text;
    }
    // Takes the plain value, such as 1500 for a release in ms, and converts it first, because
    // getParameterText expects the normalized one.
    static std::string value(Plug& plug, int index, float plain, int precision = -1) {
        char text[PlugBase::kParameterTextSize];
        std::strcpy(text, "<none>");
        plug.getParameterText(index, plug.valueToNormalized(index, plain), text, false, precision);
        return text;
    }
};

TEST(TextFormat, TrimmingRatiosAndTheByteCut) {
    struct Trim {
        const char* in;
        const char* out;
    };
    // Zeros go only after a decimal point, and the point goes with them when nothing is left:
    // "0.0" becomes "0", while "700" keeps its zeros.
    for (const Trim& c : {Trim{"12.500", "12.5"}, Trim{"3.000", "3"}, Trim{"700", "700"}, Trim{"1/1", "1/1"},
                          Trim{"0.0", "0"}, Trim{"10.010", "10.01"}}) {
        std::string s = c.in;
        textformat::trimTrailingZeros(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
    EXPECT_EQ(textformat::ratioText(3, 2, -1), "3/2");
    // 2^63 is too large for a signed 64-bit integer but fits an unsigned one, so it still prints
    // as a whole ratio.
    EXPECT_EQ(textformat::ratioText(std::ldexp(1.0, 63), 1, -1), "9223372036854775808/1");
    // 2^64 does not fit an unsigned 64-bit integer: decimal form.
    EXPECT_EQ(textformat::ratioText(std::ldexp(1.0, 64), std::ldexp(1.0, 64), -1), "1.000");
    EXPECT_EQ(textformat::ratioText(std::ldexp(1.0, 66), 3, 0), sorvane::numtext::formatFixed(std::ldexp(1.0, 66) / 3, 0));
    // Interval sizes: ln r x units per period / ln period, with the unit name.
    LIMConvert cents;
    LIMConvert commas;
    // 53 units per 2/1, and below 13 units per 3/1, so both the unit count and a period other than
    // the octave enter the formula.
    ASSERT_TRUE(commas.set(53, 2, 1, "commas"));
    LIMConvert tritave;
    ASSERT_TRUE(tritave.set(13, 3, 1, "steps"));
    // 3.0 lies beyond the octave and 0.75 below 1, which gives a negative size. For 1.5 the cents
    // are ln 1.5 x 1200 / ln 2 = 701.955, printed as "701.96 cents"; in the 53-unit system it is
    // "31.00 commas".
    for (double r : {1.5, 1.25, 81.0 / 80, 3.0, 0.75}) {
        EXPECT_EQ(textformat::intervalText(cents, r, -1, true),
                  sorvane::numtext::formatFixed(std::log(r) * 1200 / std::log(2.0), 2) + " cents") << r;
        EXPECT_EQ(textformat::intervalText(commas, r, -1, true),
                  sorvane::numtext::formatFixed(std::log(r) * 53 / std::log(2.0), 2) + " commas") << r;
        // An explicit precision trims trailing zeros, unlike the default of two decimals above,
        // and false leaves out the unit name.
        EXPECT_EQ(textformat::intervalText(tritave, r, 4, false), [&] {
            std::string t = sorvane::numtext::formatFixed(std::log(r) * 13 / std::log(3.0), 4);
            textformat::trimTrailingZeros(t);
            return t;
        }()) << r;
    }
    // 300 bytes of two-byte characters after one ASCII byte: cut to 255 bytes
    // at a character boundary, terminated.
    std::string name = "x";
    while (name.size() < 300) name += "\xc3\xa9";
    char text[PlugBase::kParameterTextSize];
    // Filled with 'z' so that no zero byte already in the buffer can pass for the terminator.
    std::memset(text, 'z', sizeof text);
    textformat::writeText(text, name);
    // 1 + 127 x 2 = 255, so the cut falls exactly between two characters.
    EXPECT_EQ(std::strlen(text), 255u);
    EXPECT_EQ(std::string(text), name.substr(0, 255));
    // With two ASCII bytes in front, byte 255 would be the first half of a character. The text
    // therefore stops at 2 + 126 x 2 = 254.
    name = "xy" + name.substr(1);
    textformat::writeText(text, name);
    EXPECT_EQ(std::strlen(text), 254u);
}

TEST_F(Texts, ParameterValues) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("first") + "," + scale("second") + "," + scale("\xe5\xb0\xba 3") + "]}");
    struct Case {
        int index;
        float plain;
        int precision;
        const char* text;
    };
    // A plain value past the list names the last scale: 127 with three scales reads 3. Release
    // times show one decimal below 10 ms, none up to 1 s and then change to seconds. Volume is 20
    // x log10 of the gain, so 0.5 gives -6.0 dB and 0 gives -inf.
    const Case cases[] = {
        {kScale, 127, -1, "3 : \xe5\xb0\xba 3"},
        {kScale, 1, -1, "2 : second"},
        {kMorphScale, 0, -1, "1 : first"},
        {kSynthRelease, 9.99f, -1, "10.0 ms"},
        {kSynthRelease, 999.4f, -1, "999 ms"},
        {kSynthRelease, 1500, -1, "1.5 s"},
        {kSynthRelease, 12000, -1, "12 s"},
        {kSynthVolume, 0, -1, "-inf dB"},
        {kSynthVolume, 0.5f, -1, "-6.0 dB"},
        {kSynthVelSense, 0, -1, "OFF"},
        {kSynthMode, 0, -1, "OFF"},
        {kSynthMode, 4, -1, "TRIANGLE"},
        {kMacroParam0, 100, -1, "100"},  // no macro there
    };
    for (const Case& c : cases) EXPECT_EQ(value(plug, c.index, c.plain, c.precision), c.text) << c.index << " " << c.plain;
    // Neither index is a parameter, and the buffer must be left alone.
    EXPECT_EQ(value(plug, -1, 0), "<none>");
    EXPECT_EQ(value(plug, 300, 0), "<none>");
}

// Every value of the host's lane names the scale the engine then plays, for
// the active and the morph scale alike.
TEST_F(Texts, ScaleParameterNamesTheScaleThatPlays) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("first") + "," + scale("second") + "," + scale("third") + "]}");
    const char* const names[] = {"first", "second", "third"};
    for (int index : {int(kScale), int(kMorphScale)}) {
        for (int v = 0; v < 128; ++v) {
            const float normalised = static_cast<float>(v) / 127.f;
            plug.setParameter(index, normalised);
            // The change reaches the engine through the worker, so the scale that plays is known
            // only once the queue is drained.
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(plug.waitForEditLog(5s));
            const int plays = index == kScale ? plug.getActiveScaleIndex() : plug.getMorphScaleIndex();
            // Checked with ASSERT because plays indexes names below.
            ASSERT_GE(plays, 0);
            ASSERT_LT(plays, 3);
            char text[PlugBase::kParameterTextSize] = "";
            // The text is asked for with the host's own value, not the stored one, so the text and
            // the engine must map it to a scale in the same way.
            plug.getParameterText(index, normalised, text, false, -1);
            EXPECT_EQ(std::string(text), std::to_string(plays + 1) + " : " + names[plays]) << index << " " << v;
        }
    }
}

TEST_F(Texts, MacroParameterValuesWithNoteRanges) {
    Plug plug(nullptr);
    MacroNoteRange range;
    range.low = 60;
    range.high = 72;
    const std::string ranged = std::to_string(range.pack());
    // Only this flag changes between the two pack calls, so the two words describe the same keys
    // 60 to 72 and differ in how the range is read.
    range.relative = true;
    const std::string relative = std::to_string(range.pack());
    load(plug, "{\"scaleList\":[" + scale("s") + "],\"macros\":{\"macros\":[{\"type\":7}," +
                   "{\"type\":7,\"midiControl\":5,\"midiCC\":" + ranged + "}," +
                   "{\"type\":9,\"midiControl\":5,\"midiCC\":" + relative + "}," +
                   "{\"type\":0,\"midiControl\":5,\"midiCC\":" + ranged + "}]}}");
    struct Case {
        int macro;
        float plain;
        std::string text;
    };
    // Types 7 and 9 show the plain value minus 64 and add it to the low key: 66 gives 2 and key
    // 62, while 0 in the relative range gives -64 and 60 - 64 = -4. Type 0 shows the plain value
    // and takes it as the key itself. In the ranges that are not relative, values outside 60 to 72
    // get no note.
    const Case cases[] = {
        {0, 64, "0"},
        {0, 70, "6"},
        {1, 66, "2 (" + plug.getNoteLabel(62) + ")"},
        {1, 50, "-14"},  // below the range
        {2, 0, "-64 (-4)"},  // relative range reaches below key 0: the key's number
        {2, 66, "2 (" + plug.getNoteLabel(62) + ")"},
        {3, 61, "61 (" + plug.getNoteLabel(61) + ")"},
        {3, 59, "59"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value(plug, kMacroParam0 + c.macro, c.plain), c.text) << c.macro << " " << c.plain;
}

TEST_F(Texts, ScaleAndTuningTableCells) {
    Plug plug(nullptr);
    // Mixes an irrational step, a ratio with a fractional denominator and whole-number ratios, to
    // cover both the decimal and the fraction form.
    const std::string steps = "[{\"num\":1.0594630943592953,\"den\":1},{\"num\":1.5,\"den\":1.0000000001},{\"num\":5,\"den\":4},"
                              "{\"num\":3,\"den\":2},{\"num\":2,\"den\":1}]";
    std::string def = scale("mixed", steps, 440);
    // The 12 here is the length of the replaced text "octsize":12 with its quotes. Five steps are
    // listed, so the last one, 2/1, is the period.
    def.replace(def.find("\"octsize\":12"), 12, "\"octsize\":5");
    load(plug, "{\"scaleList\":[" + def + "]}");
    // Rows shown by value display write nothing without an editor.
    EXPECT_EQ(display(plug, 11004), "<none>");
    // The ratio column does not depend on the value display, so it has a text even without an
    // editor.
    EXPECT_EQ(display(plug, 2004), "3/2");
    TextEditor* editor = attach(plug);
    struct Case {
        int tag;
        int precision;
        const char* text;
    };
    // Cells from 11000 on hold the interval to the row before: row 4 is 3/2 over 5/4 = 6/5, and
    // the tonic row has none. An explicit precision trims zeros, so 1.500 becomes 1.5 at precision
    // 2.
    const Case cases[] = {
        {2000, -1, "1/1"},       {2001, -1, "1.059"},    {2001, 5, "1.05946"}, {2002, -1, "1.500"},
        {2002, 2, "1.5"},        {2004, -1, "3/2"},      {2005, -1, "2/1"},    {571, -1, "2/1"},
        {11001, -1, "1.059"},    {11004, -1, "6/5"},     {11000, -1, "-"},     {5000, -1, "0.00"},
        {565, -1, "5"},          {570, -1, "440 Hz"},    {570, 2, "440 Hz"},   {563, -1, "mixed"},
        {1000, -1, "mixed"},     {1001, -1, ""},         {1500, -1, "FREE"},   {1501, -1, "-"},
        {14005, -1, "-"},        {736, -1, "NONE"},      {572, -1, "1200 cents"},
        {100000 + 999 * 1000, -1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(display(plug, c.tag, c.precision), c.text) << c.tag;
    // Interval sizes against ln r x units per period / ln period.
    editor->valueShown = 1;
    // Repeats the loaded steps as plain numbers, so the cells are checked against the formula and
    // not against the scale's own arithmetic.
    const double values[] = {1.0594630943592953, 1.5 / 1.0000000001, 1.25, 1.5, 2.0};
    for (int k = 1; k <= 5; ++k) {
        const double cents = std::log(values[k - 1]) * 1200 / std::log(2.0);
        EXPECT_EQ(display(plug, 5000 + k), sorvane::numtext::formatFixed(cents, 2)) << k;
        // The first step is measured from the tonic, 1.0. Row 4 is 1.5 / 1.25 = 1.2, which is
        // 315.641 cents.
        const double step = std::log(values[k - 1] / (k > 1 ? values[k - 2] : 1.0)) * 1200 / std::log(2.0);
        EXPECT_EQ(display(plug, 11000 + k, 3), [&] {
            std::string s = sorvane::numtext::formatFixed(step, 3);
            textformat::trimTrailingZeros(s);
            return s;
        }()) << k;
    }
    // A value display the column does not know writes nothing, even with an editor attached.
    editor->valueShown = 7;
    EXPECT_EQ(display(plug, 11004), "<none>");
    // Frequencies: the tonic's and the period's.
    ScaleRef s = plug.getActiveScale();
    const double tonic = s->stepFrequency(0);
    EXPECT_EQ(display(plug, 8000, 4), [&] {
        std::string t = sorvane::numtext::formatFixed(tonic, 4);
        textformat::trimTrailingZeros(t);
        return t;
    }());
    // Row 5 is the period 2/1, so its frequency is twice the tonic's.
    EXPECT_EQ(display(plug, 8005), sorvane::numtext::formatFixed(tonic * 2, 2));
}

TEST_F(Texts, ReferenceFrequencyAndMenus) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("s", kJust, 261.6256, ",\"autoMappingTag\":10,\"autoMappingNumOctaves\":2") +
                   "]}");
    EXPECT_EQ(display(plug, 570), "261.63 Hz");
    // The state stores the mapping relative to the menu's own tag: 613 + 10 = 623.
    ASSERT_EQ(plug.getActiveScale()->getAutoMappingTag(), 623);
    // The 2 at the end is the number of octaves from the state.
    EXPECT_EQ(display(plug, 613), "BLACK RESTART 2");
    EXPECT_EQ(display(plug, 762), "-");  // no editor
    EXPECT_EQ(display(plug, 80000), "-");
}

TEST_F(Texts, HeldChord) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("just") + "]}");
    TextEditor* editor = attach(plug);
    EXPECT_EQ(display(plug, 720), "-");
    editor->intervalShown = 1;
    // With the tonic on key 60 these keys play 1/1, 5/4 and 3/2, which over a common denominator
    // are 4 : 5 : 6.
    plug.scaleSide().setHeldKeys({60, 64, 67});
    plug.scaleSide().analyseHeldChord();
    EXPECT_EQ(display(plug, 720), "4 : 5 : 6");
    // The analysis follows the settings it ran with: successive intervals here.
    editor->valueShown = 1;
    plug.scaleSide().analyseHeldChord();
    // From 1/1 to 5/4 is 386.31 cents, and from 5/4 to 3/2 is 6/5, or 315.64 cents.
    EXPECT_EQ(display(plug, 720), "386.31, 315.64");
    editor->valueShown = 0;
    editor->intervalShown = 0;
    plug.scaleSide().analyseHeldChord();
    EXPECT_EQ(display(plug, 720), "5/4, 6/5");
    editor->valueShown = 5;
    // No new analysis is run here: the value display is also checked when the text is read.
    EXPECT_EQ(display(plug, 720), "-");
    // Without macro factors the adjustment of a step reads "-".
    editor->valueShown = 0;
    editor->tableStep = 3;
    EXPECT_EQ(display(plug, 582), "-");
    editor->tableStep = -1;
    EXPECT_EQ(display(plug, 582), "-");
}

TEST_F(Texts, MacroPages) {
    Plug plug(nullptr);
    MacroNoteRange anyChannel;
    anyChannel.low = 60;
    anyChannel.high = 72;
    MacroNoteRange third = anyChannel;
    // Channels are stored from 0, so 2 is shown as "NOTE (3)"; the untouched default reads as any
    // channel.
    third.channel = 2;
    // One entry for each of the 128 control values. Entry 0 has the numerator -1, which means no
    // change and shows the scale's own step; the other 127 are 7/4.
    std::string vals = "{\"num\":-1}";
    for (int v = 1; v < 128; ++v) vals += ",{\"num\":7,\"den\":4}";
    const std::string macros =
        "{\"type\":3,\"bypass\":true,\"operator\":1,\"refFreqRangeNum\":9,\"refFreqRangeDen\":8}," +  // 0
        std::string("{\"type\":1,\"midiControl\":3,\"midiCC\":20,\"stepCC\":336860180,") +          // 1: +/- learned
        "\"discreteStepMods\":[{\"discreteStep\":6,\"discreteVals\":[" + vals + "]}]}," +
        "{\"type\":1,\"stepCC\":336860180}," +                                                        // 2
        "{\"type\":0,\"midiControl\":4,\"midiCC\":7,\"stepMods\":[{\"steps\":[2,4],\"amountNum\":3,\"amountDen\":2}]}," +  // 3
        "{\"type\":0,\"midiControl\":5,\"midiCC\":" + std::to_string(anyChannel.pack()) + "}," +     // 4
        "{\"type\":0,\"midiControl\":5,\"midiCC\":" + std::to_string(third.pack()) + "}," +          // 5
        "{\"type\":0,\"midiControl\":8,\"midiCC\":11}," +                                             // 6
        "{\"type\":0,\"midiControl\":8,\"midiCC\":4}," +                                              // 7
        "{\"type\":0,\"midiControl\":8,\"midiCC\":12}," +                                             // 8
        "{\"type\":2,\"regenTrigger\":3,\"regenMidi\":64," +                                          // 9
        "\"stepMods\":[{\"steps\":[],\"amountNum\":3,\"amountDen\":2}]}," +
        "{\"type\":7,\"resetDriftTrigger\":2,\"resetDriftMidi\":131132}," +                           // 10
        "{\"type\":6,\"tenneyHeight\":12.5}," +                                                      // 11
        "{\"type\":6,\"tenneyHeight\":0}";                                                           // 12
    load(plug, "{\"scaleList\":[" + scale("just") + "],\"macros\":{\"macros\":[" + macros + "]}}");
    TextEditor* editor = attach(plug);
    struct Case {
        int selected;  // also the list row
        int tag;
        std::string text;
        bool compact = false;
    };
    // The reference is 440 Hz and the range 9/8: up is 495 - 440 = 55 Hz, down is 391.11 - 440 =
    // -48.89 Hz. Step indexes are shown from 1, so discreteStep 6 reads "7", its default is the
    // scale's 3/2, and [2,4] reads "3, 5". The drift trigger 131132 is 2 x 65536 + 60: channel 2,
    // key 60. CC7 is paired with 7 + 32 = 39. Row 40 is past the list.
    const Case cases[] = {
        {0, 631, "-"},
        {0, 632, "-"},
        {1, 631, "SWITCH"},
        {1, 633, "CC20 +/-"},
        {2, 633, "- (+/-)"},
        {3, 633, "CC7/CC39"},
        {4, 633, "NOTE (ANY)"},
        {5, 633, "NOTE (3)"},
        {6, 633, "VEL (P)"},
        {7, 633, "VEL (5)"},
        {8, 633, "VEL (-)"},
        {40, 631, ""},
        {1, 654, "default (3/2)"},
        {1, 654, "3/2", true},
        {1, 653, "7"},
        {9, 671, "CC64"},
        {10, 693, "NOTE " + plug.getNoteLabel(60) + " : CHANNEL 2"},
        {0, 656, "55 Hz"},
        {0, 657, "-48.89 Hz"},
        {0, 655, "9/8"},
        {11, 688, "12.50"},
        {12, 688, "OFF"},
        {3, 650, "3, 5"},
        {3, 651, "3/2"},
        {4, 650, "-"},
        {4, 651, "<none>"},
        {40, 656, "<none>"},
    };
    for (const Case& c : cases) {
        // Some tags follow the selected macro and others the list row, so both are set to the same
        // macro.
        editor->selected = editor->listRow = c.selected;
        editor->discreteRow = editor->discreteActive = editor->stepRow = 0;
        EXPECT_EQ(display(plug, c.tag, -1, c.compact), c.text) << c.selected << " tag " << c.tag;
    }
}

TEST_F(Texts, KindsAndOperatorsOutsideTheirNames) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("s") + "],\"macros\":{\"macros\":[{\"type\":0}]}}");
    TextEditor* editor = attach(plug);
    editor->listRow = 0;
    {
        // The list is changed directly under its own lock. The block ends before the texts are
        // read, so the lock is not held while display() runs.
        std::lock_guard<Macros> lock(plug.getGlobalMacros());
        plug.getGlobalMacros().at(0)->type = 12;
        plug.getGlobalMacros().at(0)->op = 5;
    }
    EXPECT_EQ(display(plug, 631), "?");
    EXPECT_EQ(display(plug, 632), "?");
}

TEST_F(Texts, SameTextsInACommaDecimalLocale) {
    Plug plug(nullptr);
    load(plug, "{\"scaleList\":[" + scale("s", kJust, 261.6256) + "],\"macros\":{\"macros\":[{\"type\":6,\"tenneyHeight\":12.5}]}}");
    TextEditor* editor = attach(plug);
    editor->selected = 0;
    // Covers decimals from different sources: tags of the scale, the tuning table and a macro, and
    // two parameters, whose indexes also serve as tags.
    const int tags[] = {570, 5003, 8000, 2001, 688, kSynthRelease, kSynthVolume};
    std::vector<std::string> before;
    for (int tag : tags) before.push_back(display(plug, tag));
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so nothing has to be restored before the
    // skip.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    for (size_t i = 0; i < std::size(tags); ++i) EXPECT_EQ(display(plug, tags[i]), before[i]) << tags[i];
    // The locale belongs to the whole process; left in place, it would reach the tests that run
    // after this one.
    std::setlocale(LC_ALL, old.c_str());
}

TEST_F(Texts, RandomTagsNeverOverrunTheBuffer) {
    Plug plug(nullptr);
    std::string longName;
    while (longName.size() < 300) longName += "\xe2\x82\xac";
    load(plug, "{\"scaleList\":[" + scale(longName) + "],\"macros\":{\"macros\":[{\"type\":7},{\"type\":1}]}}");
    TextEditor* editor = attach(plug);
    // A fixed seed, so a failure repeats with the same sequence of tags.
    std::mt19937 rng(19);
    // The 16 bytes past the size the Plug may use act as a guard: each must still be 'z' after the
    // call.
    char text[PlugBase::kParameterTextSize + 16];
    for (int i = 0; i < 20000; ++i) {
        // The last matching line decides. At i = 997 the tag is INT32_MAX and at 1994 INT32_MIN,
        // but at i = 0 the multiple-of-7 rule wins and picks a tag from 100000 on.
        int tag = static_cast<int>(rng() % 40000);
        if (i % 5 == 0) tag = static_cast<int>(rng() % 2000000000u) - 1000000000;
        if (i % 997 == 0) tag = i % 2 ? INT32_MAX : INT32_MIN;
        if (i % 7 == 0) tag = 100000 + static_cast<int>(rng() % 10000);
        // Runs from -2 to 297, so it covers no selection, valid macros and rows far past the list.
        editor->selected = static_cast<int>(rng() % 300) - 2;
        editor->listRow = editor->selected;
        editor->valueShown = static_cast<int>(rng() % 3);
        std::memset(text, 'z', sizeof text);
        // A tag that writes nothing then leaves an empty string, and strlen below does not run
        // through the filling.
        text[0] = 0;
        plug.getParameterDisplayText(tag, text, rng() & 1, static_cast<int>(rng() % 12) - 2);
        EXPECT_LT(std::strlen(text), static_cast<size_t>(PlugBase::kParameterTextSize));
        for (size_t b = PlugBase::kParameterTextSize; b < sizeof text; ++b) ASSERT_EQ(text[b], 'z') << tag;
        // Also goes outside the normalized range of 0 to 1, on both sides.
        const float x = std::uniform_real_distribution<float>(-1.f, 2.f)(rng);
        plug.getParameterText(static_cast<int>(rng() % 320) - 10, x, text, false, -1);
        EXPECT_LT(std::strlen(text), static_cast<size_t>(PlugBase::kParameterTextSize));
    }
    // The name is 100 characters of three bytes. 255 = 85 x 3, so the cut falls between two
    // characters and matches the plain substring.
    EXPECT_EQ(display(plug, 563), longName.substr(0, 255));
}

} // namespace

namespace {

TEST_F(Texts, NoteLabelsInEveryFormat) {
    Plug plug(nullptr);
    std::string def = scale("s");
    // Moves the tonic to 61 and the reference to 70, two black keys, because only those change
    // between sharps and flats.
    def.replace(def.find("\"tonickey\":60"), 13, "\"tonickey\":61");
    def.replace(def.find("\"refkey\":69"), 11, "\"refkey\":70");
    load(plug, "{\"scaleList\":[" + def + "],\"macros\":{\"macros\":[{\"type\":2,\"regenTrigger\":2,\"regenMidi\":200}]}}");
    TextEditor* editor = attach(plug);
    editor->selected = 0;
    struct Case {
        const char* format;
        int accidentals;
        const char* tonic;
        const char* ref;
    };
    // The accidental setting works bit by bit: 31 has the five lowest bits set and turns both keys
    // flat, while 16 has only the highest of these and turns just key 70 into Bb. In hex, 61 is 3D
    // and 70 is 46.
    const Case cases[] = {
        {"Name", 0, "C#3", "A#3"},  {"Name", 31, "Db3", "Bb3"}, {"Name", 16, "C#3", "Bb3"},
        {"Decimal", 0, "61", "70"}, {"Hex", 31, "3Dh", "46h"},
    };
    auto& prefs = QuexGlobalPreferences::instance();
    for (const Case& c : cases) {
        prefs.setString("MIDI Note Format", c.format);
        prefs.setInt("Accidental Labelling", c.accidentals);
        // The changed preferences take effect in the Plug only with this call.
        plug.applyPreferences();
        EXPECT_EQ(display(plug, 567), c.tonic) << c.format << " " << c.accidentals;
        EXPECT_EQ(display(plug, 569), c.ref) << c.format << " " << c.accidentals;
        // A trigger word's low byte beyond the keys reads as its number.
        EXPECT_EQ(display(plug, 671), "NOTE 200") << c.format;
    }
    // The preferences object is shared by the whole process, and clearing the product folder does
    // not reset it, so the settings are put back by hand.
    prefs.setString("MIDI Note Format", "Name");
    prefs.setInt("Accidental Labelling", 0);
    plug.applyPreferences();
}

} // namespace

namespace {

TEST_F(Texts, AdjustmentDriftPrimeTablesAndGraphRows) {
    Plug plug(nullptr);
    const std::string macros =
        "{\"stepMods\":[{\"steps\":[3],\"amountNum\":3,\"amountDen\":2}]},"
        "{\"type\":7,\"allowDrift\":true},"
        "{\"type\":6,\"bypass\":true,\"snapPrimes\":{\"1\":{\"minExponent\":-2,\"maxExponent\":3}}}";
    load(plug, "{\"scaleList\":[" + scale("just") + "],\"macros\":{\"macros\":[" + macros + "]},\"parameters\":{\"kMacro0\":1}}");
    TextEditor* editor = attach(plug);
    // A step with macro factors: its value times both factors, by value display.
    const DegreeFactors factors = plug.tuning().degreeFactors();
    int w = -1;
    // Searches for the first step whose factors are not both 1, instead of assuming which step the
    // bend changes.
    for (int i = 1; i < static_cast<int>(factors.size()) && i <= 12 && w < 0; ++i)
        if (factors[static_cast<size_t>(i)].first != 1.0 || factors[static_cast<size_t>(i)].second != 1.0) w = i;
    ASSERT_GE(w, 1) << "the bend gives no degree factor";
    // Factors count the tonic as 0 but stepValue starts at the first step, hence w - 1. As an
    // example, factors 1.5 and 1.0 on step 4, 5/4, would give 1.875.
    const double v = factors[static_cast<size_t>(w)].first * factors[static_cast<size_t>(w)].second *
                     plug.getActiveScale()->stepValue(w - 1);
    editor->tableStep = w;
    EXPECT_EQ(display(plug, 582), sorvane::numtext::formatFixed(v, 3));
    editor->tooltip = w;
    // The graph's tooltip and the tuning table must show the same number for the same step.
    EXPECT_EQ(display(plug, 741), sorvane::numtext::formatFixed(v, 3));
    editor->valueShown = 1;
    EXPECT_EQ(display(plug, 582), sorvane::numtext::formatFixed(std::log(v) * 1200 / std::log(2.0), 2));
    editor->valueShown = 3;
    EXPECT_EQ(display(plug, 582), "<none>");
    editor->valueShown = 0;
    // Drift of a Transpose macro with no drift scale: the stored ratio.
    editor->selected = 1;
    // A stored ratio of 1 is no drift, which in cents is 0.00.
    EXPECT_EQ(display(plug, 700), "1.000");
    editor->valueShown = 1;
    EXPECT_EQ(display(plug, 700), "0.00 cents");
    editor->valueShown = 0;
    // Prime table rows of the selected macro: primes from 2.
    editor->selected = 2;
    struct Row {
        int row;
        int tag;
        const char* text;
    };
    // The key "1" in snapPrimes is the row, not the prime: row 1 is prime 3 with exponents -2 to
    // 3. Row 0 is prime 2 without an entry, so it shows "-". Rows outside the table write nothing.
    for (const Row& r : {Row{0, 705, "2"}, Row{0, 706, "-"}, Row{1, 705, "3"}, Row{1, 706, "-2"}, Row{1, 707, "3"},
                         Row{-1, 705, "<none>"}, Row{100000, 707, "<none>"}}) {
        editor->primeRow = r.row;
        EXPECT_EQ(display(plug, r.tag), r.text) << r.row << " " << r.tag;
    }
    // Graph rows.
    struct Graph {
        int tooltip;
        int tag;
        const char* text;
    };
    // Step 0 and the step equal to the scale size have names of their own; a negative step means
    // that nothing is hovered.
    for (const Graph& g : {Graph{0, 739, "TONIC"}, Graph{12, 739, "PERIOD"}, Graph{5, 739, "5"}, Graph{-1, 739, "-"},
                           Graph{-4, 739, "-"}}) {
        editor->tooltip = g.tooltip;
        EXPECT_EQ(display(plug, g.tag), g.text) << g.tooltip;
    }
    EXPECT_EQ(display(plug, 743), "-");
    editor->harmonic.step = 2;
    editor->harmonic.index = 4;
    // The harmonic's index counts from 0 and the sign is kept apart, so index 4 with negative set
    // reads "-5".
    editor->harmonic.negative = true;
    editor->harmonic.num = 5;
    editor->harmonic.den = 4;
    EXPECT_EQ(display(plug, 743), "-5");
    EXPECT_EQ(display(plug, 744), "5/4");
    EXPECT_EQ(display(plug, 742), "2");
    editor->graph = 1;
    EXPECT_EQ(display(plug, 771), "CIRCLE GRAPH");
    // The state names no reference scale, so the text is compared with whatever getRefScale
    // answers.
    EXPECT_EQ(display(plug, 745), plug.getRefScale()->getName());
}

TEST_F(Texts, ExportLocationsFromThePreferences) {
    Plug plug(nullptr);
    auto& prefs = QuexGlobalPreferences::instance();
    prefs.setItem("ExportLocations", jsonParse("[{\"PATH\":\"/music/scales\"},{\"name\":\"no path\"}]"));
    // Tag 80000 + n reads entry n. Entry 1 has no "PATH" and entry 2 does not exist, and both read
    // "-".
    EXPECT_EQ(display(plug, 80000), "/music/scales");
    EXPECT_EQ(display(plug, 80001), "-");
    EXPECT_EQ(display(plug, 80002), "-");
    // Emptied again because the shared preferences outlive this test.
    prefs.setItem("ExportLocations", jsonParse("[]"));
}

} // namespace
