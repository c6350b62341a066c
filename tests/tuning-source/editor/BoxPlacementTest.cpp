// The relayout's plans as tables: the window for master, layout mode and help,
// and the boxes of the main area for page, graph type, table mode, layout
// mode, generator mode and drop list.
#include "tuning-source/editor/layout/BoxPlacement.h"
#include "tuning-source/model/TagNumbers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using zirade::BoxInputs;
using zirade::BoxRect;
using zirade::BoxState;
using zirade::guiTag;

// Layout mode 1 leaves only the keyboard. The help strip is 48 high: it adds to a master's window,
// 702 to 750, but is taken from the overlay of a non-master, 702 to 654.
TEST(BoxPlacement, WindowByMasterLayoutAndHelp) {
    struct Case {
        bool master;
        int layoutMode;
        bool help;
        int height, hide, overlayBottom;
        BoxRect keyboard, undoRedo;
    };
    // The keyboard moves up by 446, from 495 to 49, and keeps its height of 160. A master's window
    // shrinks by the same 446, from 702 to 256; a non-master moves the keyboard but stays at 702.
    const BoxRect fullKeys{16, 495, 976, 655}, onlyKeys{16, 49, 976, 209};
    const BoxRect fullUndo{0, 0, 70, 33}, onlyUndo{222, 0, 292, 33};
    const Case cases[] = {
        {true, 0, false, 702, 1, 702, fullKeys, fullUndo},
        {true, 0, true, 750, 0, 702, fullKeys, fullUndo}, // the overlay ends at the strip
        {true, 1, false, 256, 1, 256, onlyKeys, onlyUndo},
        {true, 1, true, 256, 1, 256, onlyKeys, onlyUndo}, // help does not matter
        {false, 0, true, 702, 0, 654, fullKeys, fullUndo}, // a non-master keeps the base height
        {false, 1, false, 702, 1, 702, onlyKeys, onlyUndo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "master " << c.master << " mode " << c.layoutMode << " help " << c.help);
        zirade::WindowInputs in;
        in.master = c.master;
        in.layoutMode = c.layoutMode;
        in.mouseoverHelp = c.help;
        const zirade::WindowPlan p = zirade::planWindow(in);
        EXPECT_EQ(p.width, 992);
        EXPECT_EQ(p.height, c.height);
        // Tooltips are left on only where the help strip is shown, so mode 1 hides them even with
        // help on.
        EXPECT_EQ(p.hideTooltips, c.hide);
        EXPECT_EQ(p.overlay, (BoxRect{0, 32, 992, c.overlayBottom}));
        EXPECT_EQ(p.keyboardBox, c.keyboard);
        EXPECT_EQ(p.undoRedoBox, c.undoRedo);
        // An 18 by 18 corner that has to follow the height, or it would lie outside a shorter
        // window.
        EXPECT_EQ(p.resize, (BoxRect{974, c.height - 18, 992, c.height}));
    }
}

// The overlay starts at 32, so a height of 20 would put its bottom above its top, and the help
// strip would take off another 48. Only the order of the edges is checked, not their values.
TEST(BoxPlacement, OverlayNeverTurnsInsideOut) {
    zirade::WindowInputs in;
    in.baseHeight = 20; // below the header
    in.mouseoverHelp = true;
    in.master = false;
    const zirade::WindowPlan p = zirade::planWindow(in);
    EXPECT_LE(p.overlay.left, p.overlay.right);
    EXPECT_LE(p.overlay.top, p.overlay.bottom);
}

// The plan sorted by tag. A tag that is absent from a map was not given that property at all,
// which is different from being hidden or having height 0.
struct Seen {
    std::map<int, int> shown;
    std::map<int, BoxRect> whole;
    std::map<int, int> height;
};

// One state may carry visibility, a rectangle or a height, and a tag may occur more than once. A
// negative shown means that the state says nothing about visibility and must not overwrite an
// earlier answer.
Seen apply(const BoxInputs& in) {
    Seen s;
    for (const BoxState& b : zirade::placeBoxes(in)) {
        if (b.shown >= 0) s.shown[b.tag] = b.shown; // the last value given wins
        if (b.place == BoxState::kWhole) s.whole[b.tag] = b.rect;
        if (b.place == BoxState::kHeight) s.height[b.tag] = b.height;
    }
    return s;
}

// The tags are looked up by name at compile time, so the tests do not repeat their numbers.
constexpr int kInfo = guiTag("kGUIScaleInfoBox"), kList = guiTag("kGUIScaleListBox");
constexpr int kMacros = guiTag("kGUIMacroListBox"), kSettings = guiTag("kGUIMacroSettingsBox");
constexpr int kStats = guiTag("kGUIScaleStatsBox"), kGenerators = guiTag("kGUIGeneratorListBox");
constexpr int kTable = guiTag("kGUITuningTableBox"), kCreator = guiTag("kGUIScaleCreatorBox");
constexpr int kLine = guiTag("kGUILineGraphBox"), kCircle = guiTag("kGUICircleGraphBox");
constexpr int kKeys = guiTag("kGUIKeyboardBox"), kProcess = guiTag("kGUIProcessMIDIBox");

TEST(BoxPlacement, BoxesByPageGraphTableModeAndDropList) {
    struct Case {
        const char* name;
        BoxInputs in;
        std::map<int, BoxRect> placed;
        std::vector<int> shown; // every other box of the table below is hidden
    };
    auto inputs = [](int page, int graph, bool table, bool generator, int creator, bool drop) {
        BoxInputs in;
        in.page = page;
        in.graphDisplay = graph;
        in.tableMode = table;
        in.generatorLayout = generator;
        in.creatorDisplay = creator;
        in.dropList = drop;
        return in;
    };
    // Two columns 472 wide and two rows 207 high, with gaps of 16 between them.
    const BoxRect left{16, 49, 488, 256}, right{504, 49, 976, 256};
    const BoxRect lowLeft{16, 272, 488, 479}, lowRight{504, 272, 976, 479};
    // The keyboard gives way only where the tuning table is really on screen in table mode. A
    // graph page, a generator or the drop list takes the table's place and the keyboard stays,
    // even with tableMode set.
    const Case cases[] = {
        {"scale page", inputs(0, 0, false, false, 0, false), {{kInfo, left}, {kList, right}}, {kInfo, kList, kTable, kKeys}},
        {"macro page", inputs(1, 0, false, false, 0, false), {{kMacros, left}, {kSettings, right}},
         {kMacros, kSettings, kTable, kKeys}},
        {"graph page, line graph", inputs(2, 0, false, false, 0, false), {{kStats, lowLeft}, {kGenerators, lowRight}},
         {kStats, kGenerators, kLine, kKeys}},
        {"graph page, circle graph", inputs(2, 1, false, false, 0, false), {{kStats, right}, {kGenerators, lowRight}},
         {kStats, kGenerators, kCircle, kKeys}},
        {"table mode hides the keyboard", inputs(0, 0, true, false, 0, false), {{kInfo, left}, {kList, right}},
         {kInfo, kList, kTable}},
        {"table mode on the graph page keeps it", inputs(2, 1, true, false, 0, false),
         {{kStats, right}, {kGenerators, lowRight}}, {kStats, kGenerators, kCircle, kKeys}},
        {"generator shown", inputs(0, 0, true, true, 0, false), {{kInfo, left}, {kList, right}},
         {kInfo, kList, kCreator, kKeys}},
        {"generator scale showing its table", inputs(0, 0, false, true, 1, false), {{kInfo, left}, {kList, right}},
         {kInfo, kList, kTable, kKeys}},
        {"drop list", inputs(0, 0, true, false, 0, true), {{kInfo, left}, {kList, right}}, {kInfo, kList, kProcess, kKeys}},
        {"drop list over a generator", inputs(1, 0, false, true, 0, true), {{kMacros, left}, {kSettings, right}},
         {kMacros, kSettings, kProcess, kKeys}},
    };
    const int all[] = {kInfo, kList, kMacros, kSettings, kStats, kGenerators, kTable,
                       kCreator, kLine, kCircle, kKeys, kProcess};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Seen s = apply(c.in);
        // at() throws for a tag without a rectangle, which fails the test instead of comparing
        // with an empty one.
        for (const auto& [tag, rect] : c.placed) EXPECT_EQ(s.whole.at(tag), rect) << tag;
        for (int tag : all) {
            const bool want = std::find(c.shown.begin(), c.shown.end(), tag) != c.shown.end();
            // A hidden box must be named in the plan with 0; leaving it out would not say that it
            // has to disappear.
            ASSERT_TRUE(s.shown.count(tag)) << tag;
            EXPECT_EQ(s.shown.at(tag), want ? 1 : 0) << tag;
        }
        // Heights follow tableMode even on pages that hide the table. The extra 176 is the
        // keyboard's 160 plus the gap of 16: the lower row ends at 479, and 479 + 176 = 655, the
        // keyboard's bottom edge.
        EXPECT_EQ(s.height.at(kTable), c.in.tableMode ? 207 + 176 : 207);
        EXPECT_EQ(s.height.at(guiTag("kGUITuningTableFrame")), c.in.tableMode ? 178 + 176 : 178);
        // The menu depends on the generator layout alone and stays shown under a drop list.
        EXPECT_EQ(s.shown.at(guiTag("kGUIShowCreatorDisplayMenu")), c.in.generatorLayout ? 1 : 0);
    }
}

// Page 1 also opens the drop list, which must not bring its box back in this mode. The plan gives
// visibility only, so places and heights stay as they were for the return to the full layout.
TEST(BoxPlacement, KeyboardOnlyShowsOnlyTheKeyboardAndOtherModesChangeNothing) {
    for (int page = 0; page < 3; ++page) {
        BoxInputs in;
        in.layoutMode = 1;
        in.page = page;
        in.dropList = page == 1;
        const Seen s = apply(in);
        EXPECT_TRUE(s.whole.empty());
        EXPECT_TRUE(s.height.empty());
        for (const auto& [tag, shown] : s.shown) EXPECT_EQ(shown, tag == kKeys ? 1 : 0) << tag;
        EXPECT_EQ(s.shown.size(), 12u);
    }
    // A mode that the plan does not know gives no states at all, rather than hiding everything.
    BoxInputs other;
    other.layoutMode = 2;
    EXPECT_TRUE(zirade::placeBoxes(other).empty());
}

// The container is always 25 higher than the table, the small size takes 24 off both, and table
// mode adds 176 to both: 154 + 176 = 330.
TEST(BoxPlacement, TuningTableHeights) {
    struct Case {
        bool tableMode, small;
        int container, table;
    };
    for (const Case& c : {Case{false, true, 154, 129}, Case{false, false, 178, 153}, Case{true, true, 330, 305},
                          Case{true, false, 354, 329}}) {
        const zirade::TableHeights h = zirade::tuningTableHeights(c.tableMode, c.small);
        EXPECT_EQ(h.container, c.container);
        EXPECT_EQ(h.table, c.table);
    }
}

} // namespace
