// The editor's view settings in a saved state: every key written and read
// back, keys in any letter case, the ranges a shared state is held to, the
// harmonics text, the conversion scales, and a load on another thread that
// the views take at the next UI tick.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <string>
#include <thread>

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/editor/SavedSettings.h"

using namespace zirade;

namespace {

JsonPtr parse(const std::string& text) { return JsonPtr(jsonParse(text.c_str())); }

// Every number and flag away from its initial value.
void setAll(ViewSettings& s) {
    // The two midiConvert scales are not set here: the round-trip test sets them itself, and the
    // editor test copies them across before comparing.
    s.selectedMacro = -1;
    s.valueDisplay = 0;
    s.intervalDisplay = 3;
    s.intervalMeasure = 1;
    s.macroAdjustmentDisplayDifference = true;
    s.showScaleMacros = true;
    s.showMacroAdjustmentsInTuningLine = false;
    s.showPrimeGenerators = false;
    s.showSmallTuningLine = false;
    s.uiLayoutMode = 1;
    s.lastUILayoutMode = 1;
    s.tableMode = 1;
    s.uiPage = 2;
    s.uiGraphDisplay = 1;
    s.uiCreatorDisplay = 1;
    s.labelDisplay = 2;
    s.refLabelDisplay = 1;
    s.snapSource = 0;
    s.alwaysSnap = true;
    s.showCentsScale = true;
    s.showPlayedHarmonics = true;
    s.showSelectedHarmonics = true;
    s.showHarmonicsOctaveReduced = false;
    s.harmonicsFollowMacroAdjustments = false;
    s.harmonicType = 2;
    s.circleGraphInner = 2;
    std::bitset<99> h;
    // Bits count from 0 and harmonics from 1, so these are harmonics 1, 65 and 99: both ends of
    // the range and one beyond the first 64 bits.
    h.set(0).set(64).set(98);
    s.setDisplayHarmonics(h);
}

// Two settings are compared through the text the writer makes of them. A field the writer left out
// would be missing from both texts and so go unnoticed, which is why the tests also check some
// fields directly.
std::string dump(const ViewSettings& s) {
    JsonPtr o(jsonCreateObject());
    writeViewSettings(o.get(), s);
    JsonText text(jsonPrintUnformatted(o.get()));
    // A std::string must not be built from a null pointer, so a failed print gives an empty text.
    return text ? std::string(text.get()) : std::string();
}

} // namespace

TEST(SavedSettings, EveryKeyRoundTrips) {
    ViewSettings written;
    setAll(written);
    written.midiConvertSrcScale = 2;
    written.midiConvertDestScale = 1;
    JsonPtr o(jsonCreateObject());
    writeViewSettings(o.get(), written);
    ViewSettings read; // initial values everywhere
    ConversionScales conversion;
    readViewSettings(o.get(), read, conversion);
    // The reader hands the conversion scales back separately instead of storing them in the
    // settings, so they are copied in before the dumps are compared. A key that was not found
    // becomes -9, which matches neither 2 nor 1.
    read.midiConvertSrcScale = conversion.source.value_or(-9);
    read.midiConvertDestScale = conversion.destination.value_or(-9);
    EXPECT_EQ(dump(read), dump(written));
    EXPECT_EQ(read.selectedMacro.load(), -1);
    EXPECT_EQ(read.circleGraphInner.load(), 2);
}

TEST(SavedSettings, KeysInAnyCaseAndFlagsTrueUnlessFalse) {
    ViewSettings s;
    ConversionScales c;
    readViewSettings(parse(R"({"SelectedMacro": 150, "showScaleMacros": 0, "ALWAYSSNAP": "no",
                               "showSmallTuningLine": false, "uiPage": "2"})").get(), s, c);
    EXPECT_EQ(s.selectedMacro.load(), 150);
    // The number 0 and the text "no" both leave their flag true; of the values tried here, just
    // the literal false turns one off.
    EXPECT_TRUE(s.showScaleMacros.load());
    EXPECT_TRUE(s.alwaysSnap.load());
    EXPECT_FALSE(s.showSmallTuningLine.load());
    EXPECT_EQ(s.uiPage.load(), 0); // a number key takes numbers only
    // An absent key leaves the optional empty, which tells it apart from a saved number.
    EXPECT_FALSE(c.source.has_value());
}

TEST(SavedSettings, NumbersAreHeldToTheirRanges) {
    struct Case {
        const char* key;
        double value;
        // The member pointer lets one loop check whichever field the key should fill.
        std::atomic<int> ViewSettings::*member;
        int want;
    };
    // Values outside a range land on its nearer end, and fractions are cut off, so 145.9 gives
    // 145. The 1e300 entries matter because converting such a double to int is undefined: the
    // limit has to be applied before the conversion.
    const Case cases[] = {
        {"uiPage", 7, &ViewSettings::uiPage, 2},
        {"uiPage", -3, &ViewSettings::uiPage, 0},
        {"snapSource", 3, &ViewSettings::snapSource, 2},
        {"harmonicType", 1e300, &ViewSettings::harmonicType, 2},
        {"circleGraphInner", -1, &ViewSettings::circleGraphInner, 0},
        {"labelDisplay", 9, &ViewSettings::labelDisplay, 2},
        {"uiGraphDisplay", 2, &ViewSettings::uiGraphDisplay, 1},
        {"refLabelDisplay", -1e300, &ViewSettings::refLabelDisplay, 0},
        {"intervalMeasure", 5, &ViewSettings::intervalMeasure, 1},
        {"valueDisplay", 2, &ViewSettings::valueDisplay, 1},
        {"uiLayoutMode", 4, &ViewSettings::uiLayoutMode, 1},
        {"lastUILayoutMode", -2, &ViewSettings::lastUILayoutMode, 0},
        {"tableMode", 3, &ViewSettings::tableMode, 1},
        {"uiCreatorDisplay", 6, &ViewSettings::uiCreatorDisplay, 1},
        {"selectedMacro", 292, &ViewSettings::selectedMacro, 291},
        {"selectedMacro", -2, &ViewSettings::selectedMacro, -1},
        {"selectedMacro", 145.9, &ViewSettings::selectedMacro, 145},
    };
    for (const Case& c : cases) {
        ViewSettings s;
        ConversionScales conversion;
        JsonPtr o(jsonCreateObject());
        jsonAddItemToObject(o.get(), c.key, jsonCreateNumber(c.value));
        readViewSettings(o.get(), s, conversion);
        EXPECT_EQ((s.*c.member).load(), c.want) << c.key << " " << c.value;
    }
}

TEST(SavedSettings, HarmonicsText) {
    struct Case {
        std::string text;
        std::vector<int> harmonics; // shown, 1-based
    };
    const std::string longText = "1" + std::string(96, '0') + "11" + std::string(21, '1'); // 120 characters
    // The last character kept is harmonic 1 and the count rises to the left, so "0001" is harmonic
    // 1 alone. Cut to 99 characters, longText is a 1, 96 zeros and 11: its first digit is harmonic
    // 99 and its last two are harmonics 2 and 1.
    const Case cases[] = {
        {"101", {1, 3}},
        {"", {}},
        {longText, {1, 2, 99}}, // the first 99 characters, the 99th harmonic 1
        {"1x1", {1, 3}},        // outside the format: reads as '0'
        {"0001", {1}},
    };
    for (const Case& c : cases) {
        std::bitset<99> want;
        for (int h : c.harmonics) want.set(std::size_t(h - 1));
        EXPECT_EQ(harmonicsFromText(c.text), want) << c.text;
    }
    std::bitset<99> one;
    one.set(0);
    // The written text has all 99 digits, leading zeros included, with bit 0 last, the same order
    // the reader expects.
    EXPECT_EQ(harmonicsText(one), std::string(98, '0') + "1");
    ViewSettings s;
    ConversionScales c;
    readViewSettings(parse(R"({"displayHarmonics": 101})").get(), s, c);
    EXPECT_TRUE(s.displayHarmonics().none()); // not a text: ignored
}

TEST(SavedSettings, ConversionScalesStayInTheListAndOffTheActiveScale) {
    struct Case {
        int value, scales, active, want;
    };
    // The value is held to the list first: 9 of 3 scales becomes 2, and -4 becomes 0. If that is
    // the active scale a neighbour is taken, so 0 moves up to 1, and 2, the last of three, moves
    // down to 1. With no scale besides the active one, the result is -1.
    const Case cases[] = {
        {0, 3, 1, 0}, {0, 3, 0, 1}, {0, 1, 0, -1}, {0, 0, -1, -1}, {9, 3, 0, 2},
        {-4, 3, 2, 0}, {2, 3, 2, 1}, {-1, 4, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(conversionScaleIndex(c.value, c.scales, c.active), c.want)
            << c.value << " " << c.scales << " " << c.active;
}

TEST(SavedSettings, TheEditorWritesAndReadsThroughTheState) {
    plugedtest::EditedPlug<> a, b;
    setAll(a.editor->viewSettings());
    JsonPtr state(jsonCreateObject());
    a.editor->saveUISettings(state.get(), false);
    const JsonNode* settings = jsonGetObjectItem(state.get(), "settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(jsonGetObjectItem(settings, "uimode"), nullptr); // the framework's keys come first
    EXPECT_NE(jsonGetObjectItem(settings, "displayHarmonics"), nullptr);

    b.editor->loadUISettings(state.get(), false);
    ViewSettings& read = b.editor->viewSettings();
    // One scale: no conversion scale to choose.
    EXPECT_EQ(read.midiConvertSrcScale.load(), -1);
    // The load fitted these two to the one-scale list, so they may differ from what was saved.
    // Copying them over lets the dumps compare everything else.
    read.midiConvertSrcScale = a.editor->viewSettings().midiConvertSrcScale.load();
    read.midiConvertDestScale = a.editor->viewSettings().midiConvertDestScale.load();
    EXPECT_EQ(dump(read), dump(a.editor->viewSettings()));

    // A state without "settings" changes nothing.
    b.editor->viewSettings().uiPage = 1;
    // The page was just set to 1, which is neither the initial 0 nor the 2 loaded above, so both a
    // reset and a repeated load would show.
    JsonPtr bare(jsonCreateObject());
    b.editor->loadUISettings(bare.get(), false);
    EXPECT_EQ(b.editor->viewSettings().uiPage.load(), 1);
}

TEST(SavedSettings, ALoadOnAnotherThreadReachesTheViewsAtTheNextTick) {
    plugedtest::EditedPlug<> p;
    p.openHeadless();
    JsonPtr state = parse(R"({"settings": {"uiPage": 1, "uiState": {"Keyboard": {"scroll": 0.25, "zoom": 2}}}})");
    std::thread loader([&] { p.editor->loadUISettings(state.get(), false); });
    // Joining at once means nothing here runs concurrently; the thread matters just because the
    // load does not come from the thread that later runs the tick.
    loader.join();
    EXPECT_EQ(p.editor->uiPage(), 1);
    // The page number is already readable, but the view state tree must not change under the views
    // before the tick, so it may be null or lack the loaded key.
    const JsonNode* before = p.editor->viewStateTree();
    EXPECT_TRUE(!before || !jsonGetObjectItem(before, "Keyboard"));
    // A save on another thread meanwhile carries the loaded tree.
    JsonPtr saved(jsonCreateObject());
    std::thread saver([&] { p.editor->saveUISettings(saved.get(), false); });
    saver.join();
    const JsonNode* savedTree = jsonGetObjectItem(jsonGetObjectItem(saved.get(), "settings"), "uiState");
    ASSERT_NE(savedTree, nullptr);
    EXPECT_NE(jsonGetObjectItem(savedTree, "Keyboard"), nullptr);

    // The tick runs on the test's own thread and puts the loaded tree in place. The tree is then
    // fetched again, as the earlier pointer may refer to the one it replaced.
    p.editor->doIdleStuff();
    const JsonNode* after = p.editor->viewStateTree();
    ASSERT_NE(after, nullptr);
    EXPECT_NE(jsonGetObjectItem(after, "Keyboard"), nullptr);
}
