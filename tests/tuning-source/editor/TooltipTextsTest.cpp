// The help texts: the rules by tag (step cells by the scale's size, list
// rows, macro parameters, generator cells, preference items), every fixed
// text by its tag number, and the strip an editor writes them into.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/nToolTips.h"
#include "tuning-source/editor/TooltipTexts.h"
#include "tuning-source/engine/GridHost.h"
#include "tuning-source/grid/LaunchpadModels.h"

using namespace zirade;

namespace {

// The expected texts for step cells come in pairs: a step text and a period text. The period text
// belongs to the last cell of a column, the one whose offset equals the scale's step count, so a
// 12-step scale has steps 1 to 11 and the period at 12.
const char* kStepRatio = "Drag or double-click to edit step interval as ratio. Right-click for table options.";
const char* kPeriodRatio = "Drag or double-click to set the period as a ratio. Right-click for table options.";
const char* kStepLog =
    "Drag or double-click to edit step interval in interval measures. Right-click for table options.";
const char* kPeriodLog = "Drag or double-click to set the period in interval measures. Right-click for table options.";
const char* kStepFreq = "Drag or double-click to edit step frequency. Right-click for table options.";
const char* kPeriodFreq = "Drag or double-click to edit the period frequency. Right-click for table options.";
const char* kStepInterval = "Drag or double-click to edit interval between selected step and previous step. Right-click "
                            "for table options.";
const char* kPeriodInterval =
    "Drag or double-click to edit interval between the period and previous step. Right-click for table options.";
// Key cells have no period variant. Their offsets count from 0 where the other step columns count
// from 1, so 12 steps take tags 14000 to 14011.
const char* kKey = "Click and drag to keyboard to map this step to a key. Right-click for table options.";
const char* kScaleRow = "Click to select scale. Right-click for scale options. Drag in list to reorder, or drag to "
                        "the file manager to export file.";
const char* kMacro = "Set macro value. Right-click for macro options.";

// Two items that differ in the point under test: Alpha has a "tooltip" and Beta has none. Their
// order matters, because an item's tag is the first preference tag plus its index, which puts
// Alpha at 50000 and Beta at 50001.
const char* kDefinitions = R"({
  "Alpha": {"value": 1, "page": 0, "datatype": 0, "values": [0, 9], "controltype": "textvalue", "tooltip": "Alpha help."},
  "Beta": {"value": 1, "page": 0, "datatype": 0, "values": [0, 9], "controltype": "textvalue"}
})";

} // namespace

// Runs a table of tags through tooltipText with one 12-step scale, two generator texts and two
// preference items. The tags sit on both sides of the range edges, so a bound that is off by one
// shows up as a wrong or missing text.
TEST(TooltipTexts, RulesChooseByTagAndScaleSize) {
    GlobalPreferences prefs("Software\\QuexSound\\SorvaneTooltipTest");
    prefs.initFromDefaults(kDefinitions);
    // Keyed by generator and parameter, both counted from 0. The tag is 100000 plus 1000 per
    // generator plus the parameter, so 102017 splits into generator 2 and parameter 17.
    const std::map<std::pair<int, int>, std::string> generators = {{{0, 0}, "First parameter."},
                                                                   {{2, 17}, "Third generator, parameter 17."}};
    TooltipSources s;
    s.stepCount = 12;
    // Hands out a pointer into the map rather than a copy, so the map has to outlive the calls to
    // tooltipText. A null pointer means there is no help for that pair, and the table expects an
    // empty text then, as for 100001.
    s.generatorHelp = [&](int c, int p) -> const std::string* {
        auto it = generators.find({c, p});
        return it == generators.end() ? nullptr : &it->second;
    };
    s.prefs = &prefs;
    // Item tags count up from here. With two definitions, 50000 and 50001 are items and 50002 is
    // already past the end, which yields an empty text.
    s.firstPreferenceTag = 50000;
    struct Case {
        int tag;
        // Null and "" are different expectations: null wants no value at all, so the strip is left
        // as it is, while "" wants a value that blanks the strip.
        const char* text; // null: the strip keeps its text
    };
    // Read each column by its edges. For ratios, 2011 is the last plain step, 2012 the period and
    // 2013 is outside. 2000 is empty because steps start at 1, yet 8000 has a text of its own, the
    // reference frequency. Scale rows cover 128 tags, 1000 to 1127, and macros run from 8 to 299.
    const Case cases[] = {
        {-1, ""},
        {2001, kStepRatio},       {2011, kStepRatio},       {2012, kPeriodRatio}, {2013, ""},
        {2000, ""},               {5001, kStepLog},         {5012, kPeriodLog},   {5013, ""},
        {8001, kStepFreq},        {8011, kStepFreq},        {8012, kPeriodFreq},  {8013, ""},
        {11001, kStepInterval},   {11012, kPeriodInterval}, {11013, ""},
        {14000, kKey},            {14011, kKey},            {14012, ""},          {13999, ""},
        {8000, "Drag or double-click to set the reference frequency."},
        {1000, kScaleRow},        {1127, kScaleRow},        {1128, ""},           {999, ""},
        {8, kMacro},              {299, kMacro},            {300, ""},
        {100000, "First parameter."}, {102017, "Third generator, parameter 17."},
        {100001, ""},             {105000, ""},
        {50000, "Alpha help."},   {50001, nullptr},         {50002, ""},
        {564, "Information about the current scale. Double-click to edit."},
        {12345, ""},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> text = tooltipText(c.tag, s);
        // An item without help text, here Beta, must give an empty optional. An empty string would
        // fail this check, since it would wipe the strip.
        if (!c.text) {
            EXPECT_FALSE(text.has_value()) << c.tag;
            continue;
        }
        // Has to be an ASSERT: the next line dereferences the optional, so the test must stop here
        // if there is no value. The tag is streamed so that a failure names its row.
        ASSERT_TRUE(text.has_value()) << c.tag;
        EXPECT_EQ(*text, c.text) << c.tag;
    }
}

// Checks every listed tag twice: straight from the fixed table, and through tooltipText with its
// range rules in front. The second pass would catch a range that grew over a fixed tag, for
// instance a macro range starting at 7 instead of 8.
TEST(TooltipTexts, EveryFixedTextByItsTagNumber) {
    const std::pair<int, const char*> fixed[] = {
        {0, "Bypass retuning and set all devices to use 12-TET."},
        {1, "Click to send pitch bend/sysex dump update from all connected MIDI clients."},
        {4, "Set the waveform for the built-in synth."},
        {5, "Set the release time for the built-in synth."},
        {6, "Set the oscillator output level for the built-in synth."},
        {7, "Set the velocity sensitivity for the built-in synth."},
        {501, "Click to show/hide the setup options page."},
        {506, "Undo last action."},
        {507, "Redo last undone action."},
        {508, "Click and drag to resize the UI."},
        {528, "Display of number of steps in scale."},
        {529, "Click to set the current morph scale."},
        {530, "Click to add/import a scale to end of list."},
        {532, "Click for scale list load and export options."},
        {536, "Click for scale list settings."},
        {563, "Name of the current scale. Double-click to edit."},
        {564, "Information about the current scale. Double-click to edit."},
        {565, "Set the number of scale steps."},
        {566, "Set the size of the keyboard map."},
        {567, "Set the starting key for the keyboard map."},
        {569, "Set the reference note."},
        {570, "Set the reference note frequency."},
        {571, "Set the period as a ratio. Right-click to snap to ratio."},
        {572, "Set the period in interval measures."},
        {573, "Link the reference note to the keyboard map start key. Alt-click to set ref freq to that of map start key."},
        {574, "Click for scale load, save and export options."},
        {583, "Sort tuning table by step."},
        {584, "Sort tuning table by key."},
        {585, "Sort tuning table by ratio."},
        {588, "Click for tuning table options."},
        {593, "Linear tuning graph. Click and drag steps to edit tuning. Double-click to add steps. Right-click to delete."},
        {594, "Drag left/right or use mousewheel to scroll keyboard. Drag up/down or use shift+mousewheel to zoom."},
        {595, "Click keys to play notes. Right-click keys for mapping options."},
        {596, "Click for keyboard mapping load and save options."},
        {599, "Click for keyboard mapping options."},
        {613, "Select a mapping preset that will automatically be applied if the number of steps changes."},
        {629, "Add a new macro."},
        {631, "Click to change the type for this macro. Alt-click to toggle bypass."},
        {632, "Click to select macro polarity."},
        {633, "Click for macro MIDI control assignment options."},
        {634, "Click to toggle between global and scale macros"},
        {635, "Select whether macros are processed in series or parallel."},
        {636, "Click for macro options."},
        {649, "Add a new destination for this macro."},
        {650, "Select steps for this macro destination."},
        {651, "Set detune amount for this macro destination."},
        {653, "Select step for this macro destination."},
        {654, "Set the interval for the current macro value. Ctrl/Cmd-click to use default step interval."},
        {655, "Set the range for this macro as an interval."},
        {656, "Set the range for this macro in positive absolute Hz shift."},
        {657, "Set the range for this macro in negative absolute Hz shift."},
        {658, "Set the step interval for this macro."},
        {659, "Set the priority for the used to determine which step this macro will edit."},
        {660, "Set the priority number for the used to determine which step this macro will edit."},
        {661, "Set the interval range for this macro."},
        {663, "If enabled, macro will have no effect until its value is either changed or returns to 0 after its active note changes."},
        {664, "Set whether changes from this macro directly affect tuning values, or are only temporary until keys released."},
        {665, "Set the type of morph for this macro."},
        {666, "Set whether the each step/freq moves to the equivalent or nearest step/freq in the morph scale."},
        {667, "Shift the reference frequency of the scale being morphed to."},
        {668, "Set whether the scale to morph to follows the selected morph scale in the Scale List, or is fixed to a single scale."},
        {669, "Set the scale this macro will morph to."},
        {670, "Set the limit to which steps will be randomised by this macro."},
        {671, "Set whether random values are regenerated when the macro control value goes to zero."},
        {673, "Set which scale steps this macro will apply to."},
        {674, "Select individual scale steps to which this macro will apply. Drag selected steps from tuning table for quick selection."},
        {682, "Generate new random values for this macro."},
        {683, "Set the maximum ratio by which this macro will expand the scale."},
        {684, "Set the maximum ratio by which this macro will contract the scale."},
        {686, "Set the upper prime limit allowed when converting intervals to integer ratios."},
        {687, "Set the maximum error allowed when converting intervals to integer ratios."},
        {688, "Set the maximum Tenney height allowed when converting intervals to integer ratios."},
        {689, "Set the maximum number of primary ratios of which a snapped ratio may consist."},
        {690, "Set the type of transposition or modulation."},
        {691, "Set whether the scale is modulated using original scale intervals or adjusted intervals output from previous macro."},
        {692, "Modulate by intervals relative to the original tonic (off) or modulated tonic (on)."},
        {693, "Assign a MIDI note or CC to reset the tonic drift."},
        {703, "Click to reset the tonic drift."},
        {704, "Set whether this prime will be included in the snapped ratios."},
        {706, "Set the minimum exponent of this prime in the snapped ratios. Ctrl/Cmd-click to reset for no minimum."},
        {707, "Set the maximum exponent of this prime in the snapped ratios. Ctrl/Cmd-click to reset for no maximum."},
        {711, "Set whether this prime will be included when using the snap to ratio right-click menu option."},
        {713, "Set the minimum exponent of this prime in the snapped ratio. Ctrl/Cmd-click to reset for no minimum."},
        {714, "Set the maximum exponent of this prime in the snapped ratio. Ctrl/Cmd-click to reset for no maximum."},
        {722, "Linear tuning graph. Click and drag steps to edit intervals. Double-click to add steps. Right-click to delete."},
        {723, "Click for graph options."},
        {735, "Switch markers in middle line between harmonics and interval measure scale."},
        {736, "Select the reference scale to show."},
        {745, "Circular tuning graph. Click and drag steps to edit intervals. Double-click to add steps. Right-click to delete."},
        {758, "Define a mode pattern by entering space-separated step sizes."},
        {760, "Click to change the display of interval values between ratio and interval measures."},
        {762, "Toggle box between scale parameters and tuning table."},
        {764, "Click to select the GUI page."},
        {766, "Click here to hide this tooltip bar. Re-enable it from Setup page."},
        {771, "Select the graph type."},
        {772, "Set locations and file formats to use when performing a bulk scale export."},
        {776, "Click for display options."},
        {782, "Click to change the display of interval values between ratio and interval measures."},
        {799, "Drag and drop to export converted MIDI, or click to export via file save dialog."},
        {8000, "Drag or double-click to set the reference frequency."},
    };
    // Carries no generator help and no preferences, so a text found for these tags can't have come
    // from either source.
    TooltipSources none;
    for (const auto& [tag, text] : fixed) {
        EXPECT_STREQ(fixedTooltipText(tag), text) << tag;
        // No rule before the table covers these tags, whatever the scale's size
        // (none without an active scale).
        for (int steps : {0, 128}) {
            // The two sizes are far apart on purpose. At 128 steps the frequency column reaches up
            // to 8128, and 8000 must still give the reference frequency text because the column
            // starts at 8001.
            none.stepCount = steps;
            EXPECT_EQ(tooltipText(tag, none).value_or("(kept)"), text) << tag << " " << steps;
        }
    }
}

namespace {

// An open editor whose layout holds the strip.
struct StripFixture {
    // The order counts. Help is switched on before the editor opens, the layout is built before
    // the preferences are applied to it, and the strip is fetched last because it comes out of
    // that layout. A constructor can't use ASSERT to abort the test, so each test checks strip for
    // null itself.
    StripFixture() {
        prefs.setString("Mouseover Help", "On");
        p.openHeadless();
        // The size passed on is that of the array less one, which leaves out the terminating zero.
        // This works because layout is an array; with a pointer, sizeof would give the pointer's
        // size.
        static const char layout[] = "<ui><ToolTips y=654 width=992 height=48/></ui>";
        p.editor->buildFromXml(layout, sizeof layout - 1);
        p.editor->applyPreferences();
        strip = p.editor->getToolTipsBar();
    }
    // The preferences are one shared instance that outlives the fixture. A test that leaves help
    // "Off" would otherwise pass that on to whichever test runs next.
    ~StripFixture() { prefs.setString("Mouseover Help", "On"); }
    // A reference to the shared instance, not a private copy, so what a test sets here is visible
    // to the editor as well.
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    plugedtest::EditedPlug<> p;
    // Not owned here, and tied to the layout built in the constructor. After the editor is closed
    // and opened again, the strip must be fetched anew from the editor.
    nToolTips* strip = nullptr;
};

} // namespace

// Follows a text from the tag to the strip through both entry points, getTooltipText and
// showTooltip, then switches help off and checks that the strip no longer changes.
TEST(TooltipTexts, TheEditorWritesTheStripOnlyWhileHelpIsOn) {
    StripFixture f;
    ASSERT_NE(f.strip, nullptr);
    f.p.editor->getTooltipText(guiTag("kGUIUndo"));
    EXPECT_STREQ(f.strip->getTipText(), "Undo last action.");
    // A preference item shows its definition's text.
    f.p.editor->getTooltipText(f.p.editor->firstPreferenceTag() + 0);
    EXPECT_STREQ(f.strip->getTipText(), "Set the prime limit for when using the snap to ratio right-click menu option.");
    // The tag is the second argument here; the -1 in front does not blank the strip, as the
    // expected Redo text shows.
    f.p.editor->showTooltip(-1, guiTag("kGUIRedo"));
    EXPECT_STREQ(f.strip->getTipText(), "Redo last undone action.");
    // With help on, -1 resolves to an empty text, and that is written, so the strip is cleared.
    f.p.editor->getTooltipText(-1);
    EXPECT_STREQ(f.strip->getTipText(), "");

    // Puts a known text in the strip before help goes off. Without it, the last check could not
    // tell an untouched strip from an empty one.
    f.p.editor->getTooltipText(guiTag("kGUIUndo"));
    f.prefs.setString("Mouseover Help", "Off");
    f.p.editor->applyPreferences();
    f.p.editor->getTooltipText(guiTag("kGUIRedo"));
    // Neither a real tag nor -1 may reach the strip now. Switching help off freezes the last text
    // rather than clearing it.
    f.p.editor->getTooltipText(-1);
    EXPECT_STREQ(f.strip->getTipText(), "Undo last action.");
}

TEST(TooltipTexts, PreferenceItemsShowTheirMendedTexts) {
    StripFixture f;
    ASSERT_NE(f.strip, nullptr);
    const std::pair<const char*, const char*> items[] = {
        {"Default Export Format",
         "Select the file format used when scales are dragged from the scale list to the file manager."},
        {"Default Tuning Adjust",
         "Set the default mouse adjustment for interval parameters. Hold alt for the alternate adjustment type."},
        {"ProTools Opt/Shift", "Swap the function of the Alt/Option and Shift keys."},
    };
    // Items are looked up by name because their tags depend on their position in the definitions.
    // The test thus keeps working when items are added or reordered.
    for (const auto& [name, text] : items) {
        int index = -1;
        for (int i = 0; i < f.prefs.getNumEntries(); ++i)
            if (f.prefs.getEntryName(i) == name) index = i;
        // Stops on an unknown name. Going on with -1 would ask for the tag just below the first
        // preference and report a misleading text.
        ASSERT_GE(index, 0) << name;
        f.p.editor->getTooltipText(f.p.editor->firstPreferenceTag() + index);
        EXPECT_STREQ(f.strip->getTipText(), text) << name;
    }
}

// Separates choosing a text from showing it: tooltipText must return the whole text, and the strip
// alone shortens it, without splitting a UTF-8 character.
TEST(TooltipTexts, ALongTextIsCutAtACharacterBoundary) {
    StripFixture f;
    ASSERT_NE(f.strip, nullptr);
    // 300 two-byte characters: the cut falls inside the 256th.
    std::string text;
    // Each pass adds one character of two UTF-8 bytes, so the text is 600 bytes long and every
    // character starts at an even offset.
    for (int i = 0; i < 300; ++i) text += "\xC3\xA9";
    // The raw string ends right after the quote that opens the tooltip value. The next line adds
    // the text and then the closing quote and braces, so the JSON is complete only after both
    // appends.
    std::string definitions = R"({"Long": {"value": 1, "page": 0, "datatype": 0, "values": [0, 9], "tooltip": ")";
    definitions.append(text).append(R"("}})");
    GlobalPreferences prefs("Software\\QuexSound\\SorvaneTooltipCut");
    prefs.initFromDefaults(definitions.c_str());
    TooltipSources s;
    s.prefs = &prefs;
    // The first preference tag is not set in s, so this relies on its default being 50000, the tag
    // of the single item.
    const std::optional<std::string> chosen = tooltipText(50000, s);
    ASSERT_TRUE(chosen.has_value());
    // Shows that nothing was lost before the strip. A shorter text here would make the check of
    // the cut meaningless.
    ASSERT_EQ(chosen->size(), 600u);
    f.strip->setTipText(chosen->c_str());
    const std::string shown = f.strip->getTipText();
    // 510 bytes are 255 whole characters. The 256th takes up bytes 510 and 511, counted from 0,
    // and since only its first half would fit, it is dropped entirely.
    EXPECT_EQ(shown.size(), 510u);
    EXPECT_EQ(shown, text.substr(0, 510));
}

// A grid controller chosen where the MIDI system cannot start: nothing waits
// in the alert queue for the idle, and the strip says why once, until a
// control's own text replaces it (a later open stays quiet).
TEST(TooltipTexts, AGridWithoutAMidiSystemIsToldOnceInTheStripNeverAlerted) {
    // The alert queue is shared by the whole process and may already hold entries, so the test
    // compares with this count instead of zero. It is taken before the fixture so that alerts
    // raised while opening the editor count too.
    const std::size_t alertsBefore = Alerts::instance().pending().size();
    StripFixture f;
    ASSERT_NE(f.strip, nullptr);
    f.p.editor->doIdleStuff();
    EXPECT_STREQ(f.strip->getTipText(), ""); // no grid yet: nothing to say

    // Both factories throw the port error in place of returning a port, which imitates a machine
    // without a usable MIDI system whatever the test machine has.
    GridHost::MidiSystem none;
    none.makeIn = []() -> std::unique_ptr<sorvane::midi::MidiInPort> {
        throw sorvane::midi::MidiPortError("MidiInAlsa::initialize: error creating ALSA sequencer client object.");
    };
    none.makeOut = []() -> std::unique_ptr<sorvane::midi::MidiOutPort> {
        throw sorvane::midi::MidiPortError("MidiOutAlsa::initialize: error creating ALSA sequencer client object.");
    };
    // Must come before the model is made, so that the grid meets the failing factories and not the
    // real ones.
    f.p.plug->gridHost().setMidiSystem(none);
    std::unique_ptr<LaunchpadControl> grid = makeLaunchpadModel("Launchpad X", &f.p.plug->gridHost());
    ASSERT_NE(grid, nullptr);
    // The failure does not prevent the grid from being created; it exists, but without port
    // objects.
    EXPECT_FALSE(grid->hasPortObjects());
    // Several idle passes, because a notice repeated on each pass could pile up alerts that a
    // single pass would not reveal.
    for (int i = 0; i < 3; ++i) f.p.editor->doIdleStuff();
    EXPECT_STREQ(f.strip->getTipText(), PlugEd::kNoMidiSystemText);
    EXPECT_EQ(Alerts::instance().pending().size(), alertsBefore);

    // A control's text takes over the strip, and the idle pass after it must not bring the notice
    // back.
    f.p.editor->getTooltipText(guiTag("kGUIUndo"));
    f.p.editor->doIdleStuff();
    EXPECT_STREQ(f.strip->getTipText(), "Undo last action.");

    // Reopens the editor on the same plug while the grid still has no ports, so the cause persists
    // and only the memory of having told it keeps the strip quiet.
    f.p.editor->close();
    f.p.openHeadless();
    static const char layout[] = "<ui><ToolTips y=654 width=992 height=48/></ui>";
    f.p.editor->buildFromXml(layout, sizeof layout - 1);
    f.p.editor->applyPreferences();
    f.p.editor->doIdleStuff();
    ASSERT_NE(f.p.editor->getToolTipsBar(), nullptr);
    // Asks just that the notice is absent; what else the strip holds after reopening is not at
    // issue. The strip is read through the editor because f.strip dates from before the close.
    EXPECT_STRNE(f.p.editor->getToolTipsBar()->getTipText(), PlugEd::kNoMidiSystemText);
    EXPECT_EQ(Alerts::instance().pending().size(), alertsBefore);
    // The grid was given a pointer to the plug's GridHost, so it is released while the fixture is
    // still alive. The wait for the sender comes after the release and before the fixture is torn
    // down.
    grid.reset();
    GridSender::waitForLast();
}
