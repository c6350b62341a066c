// The tuning source's element factory: what each name builds, what the editor
// keeps, and the links between tables, containers, graphs and the tooltip.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CBitmap.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/editor/elements/ElementNames.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroStepDragPage.h"
#include "tuning-source/views/MiddleBoxDragFrame.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/TuningLine.h"
#include "tuning-source/views/TuningTable.h"

using namespace elementtest;
using namespace zirade;
using VSTGUI::CView;

namespace {

// One plug is shared by the whole suite: it is created before the first test and deleted after the
// last. Tests therefore see whatever state an earlier test left in it. Views and their slots
// belong to the Build that each test makes for itself, so those start fresh.
class ElementFactoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    static Plug* plug;
};
// A static data member needs this definition outside the class. It stays null until SetUpTestSuite
// runs.
Plug* ElementFactoryTest::plug = nullptr;

// One row per element name. The class name is the one viewdump reports and can differ from the
// element name: "MacroDiscreteList" builds a MacroStepList. The function reads the slot in
// ChildViews where the built view must be found.
struct KeptCase {
    const char* name;
    const char* className;
    std::function<CView*(const ChildViews&)> kept; // null: not kept
};

// Walks the table in step with elementName, so one pass checks the order of the names, the class
// built for each, the slot it lands in and the lookup in capitals.
TEST_F(ElementFactoryTest, EachNameBuildsItsClassAndKeepsWhatTheEditorAddresses) {
    using CV = const ChildViews&;
    // Row i is compared with elementName(i), so a new element needs its row at the same index, not
    // just anywhere in the list. A null last column only skips the slot check; it does not assert
    // that the view is absent from ChildViews.
    const KeptCase cases[] = {
        {"ScaleInfo", "ScaleInfoBox", [](CV v) -> CView* { return v.scaleInfoBox; }},
        {"TuningTableContainer", "nTableContainer", [](CV v) -> CView* { return v.tuningTableContainer; }},
        {"TuningTable", "TuningTable", nullptr},
        {"Keyboard", "Keyboard", [](CV v) -> CView* { return v.keyboard; }},
        {"nTTLabelledKickButton2", "nTTLabelledKickButton", nullptr},
        {"TuningControlText", "nQuexTuningControlText", nullptr},
        {"DualTuningControlText", "nQuexTuningControlText", [](CV v) -> CView* { return v.periodText; }},
        {"ConnectionInfoText", "nToolTips", [](CV v) -> CView* { return v.connectionStatusLine; }},
        {"MacroInfoText", "nToolTips", [](CV v) -> CView* { return v.macroInfoLine; }},
        {"ScaleListContainer", "nTableContainer", [](CV v) -> CView* { return v.scaleListContainer; }},
        {"ScaleList", "ScaleList", nullptr},
        {"MacroListContainer", "nTableContainer", [](CV v) -> CView* { return v.macroListContainer; }},
        {"MacroList", "MacroList", nullptr},
        {"MacroStepListContainer", "nTableContainer", [](CV v) -> CView* { return v.macroStepListContainer; }},
        {"MacroStepList", "MacroStepList", nullptr},
        {"MacroDiscreteListContainer", "nTableContainer",
         [](CV v) -> CView* { return v.macroDiscreteListContainer; }},
        {"MacroDiscreteList", "MacroStepList", nullptr},
        {"GeneratorListContainer", "nTableContainer", [](CV v) -> CView* { return v.generatorListContainer; }},
        {"GeneratorList", "nLazyTable", nullptr},
        {"PrimeTableContainer", "nTableContainer", [](CV v) -> CView* { return v.macroPrimeTableContainer; }},
        {"PrimeTable", "PrimeTable", nullptr},
        {"TuningLine", "TuningLine", [](CV v) -> CView* { return v.tuningLine; }},
        {"LineGraph", "LineGraph", [](CV v) -> CView* { return v.lineGraph; }},
        {"CircleGraph", "CircleGraph", [](CV v) -> CView* { return v.circleGraph; }},
        {"GraphTooltip", "GraphTooltip", [](CV v) -> CView* { return v.graphTooltip; }},
        {"TextDisplay", "nTextDisplay", nullptr},
        {"ScaleCreatorControlSection", "CGViewContainer", nullptr},
        {"ScaleCreatorTuningLine", "TuningLine", [](CV v) -> CView* { return v.creatorTuningLine; }},
        {"ExportLocationTable", "ExportLocationTable", nullptr},
        {"MiddleBoxDragFrame", "MiddleBoxDragFrame", nullptr},
        {"MacroStepDragPage", "MacroStepDragPage", nullptr},
    };
    // Asserted before the loop, so a name added without a row stops the test here, and elementName
    // is not asked for an index past its count.
    ASSERT_EQ(std::size(cases), size_t(kTuningSourceElementCount));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const KeptCase& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(elementName(int(i)), c.name) << "comparison order";
        // A new Build for each row means the slot read below can only have been filled by this one
        // element.
        Build build(plug);
        CView* v = build.element(c.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(viewdump::className(v), c.className);
        if (c.kept) {
            // Compares addresses: the slot must hold the very view that was returned, not another
            // of the same class.
            EXPECT_EQ(c.kept(build.views), v);
        }

        // Without regard to case, and only once per name.
        std::string upper = c.name;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values other than EOF.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        Build again(plug);
        CView* w = again.element(upper.c_str());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(viewdump::className(w), c.className);
    }
}

// Names must match whole. "ScaleInfoX" would pass a prefix comparison and "Tuning Table" differs
// from a known name only by a space, yet both must give null, as must the empty name.
TEST_F(ElementFactoryTest, NamesOfOtherFactoriesBuildNothing) {
    Build build(plug);
    for (const char* name : {"nPage", "TableContainer", "ControlText", "ScaleInfoX", "", "Tuning Table"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(build.element(name), nullptr);
    }
    // A null name goes straight to buildElement and must also yield null. The temporary Attributes
    // lives until the full expression ends, so what get() returns stays usable during the call.
    EXPECT_EQ(zirade::buildElement(build.context, nullptr, VSTGUI::CRect(), nullptr, 0, build.frame.get(),
                                   Attributes().get()),
              nullptr);
}

// Pairs a table with the container that must hold it. The slot function returns the typed
// container pointer, so it can be compared directly with the container that was built.
struct TableCase {
    const char* container;
    const char* table;
    std::function<nTableContainer*(const ChildViews&)> slot;
};

// Each pair is built in three ways: container first, table alone, and table first. Only the first
// order links them, so a layout has to list a container ahead of its table.
TEST_F(ElementFactoryTest, TablesGoToTheContainerBuiltBeforeThem) {
    using CV = const ChildViews&;
    const TableCase cases[] = {
        {"TuningTableContainer", "TuningTable", [](CV v) { return v.tuningTableContainer; }},
        {"ScaleListContainer", "ScaleList", [](CV v) { return v.scaleListContainer; }},
        {"MacroListContainer", "MacroList", [](CV v) { return v.macroListContainer; }},
        {"MacroStepListContainer", "MacroStepList", [](CV v) { return v.macroStepListContainer; }},
        {"MacroDiscreteListContainer", "MacroDiscreteList", [](CV v) { return v.macroDiscreteListContainer; }},
        {"GeneratorListContainer", "GeneratorList", [](CV v) { return v.generatorListContainer; }},
        {"PrimeTableContainer", "PrimeTable", [](CV v) { return v.macroPrimeTableContainer; }},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.table);
        {
            Build build(plug);
            auto* container = dynamic_cast<nTableContainer*>(build.element(c.container));
            ASSERT_NE(container, nullptr);
            CView* table = build.element(c.table);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(c.slot(build.views), container);
            // The cast brings both sides to CView pointers, so the comparison is about the same
            // object whatever type getTable returns.
            EXPECT_EQ(static_cast<CView*>(container->getTable()), table);
        }
        {
            // Alone: built and returned, no container kept, so no table to find.
            Build build(plug);
            EXPECT_NE(build.element(c.table), nullptr);
            EXPECT_EQ(c.slot(build.views), nullptr);
        }
        {
            // A container built after the table does not take it.
            Build build(plug);
            build.element(c.table);
            auto* container = dynamic_cast<nTableContainer*>(build.element(c.container));
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->getTable(), nullptr);
        }
    }
}

// The order is the reverse of the one for tables and containers: here the later element, the
// tooltip, hands itself to graphs that already exist. Graphs built after it keep a null tooltip.
TEST_F(ElementFactoryTest, TheTooltipFeedsOnlyTheGraphsBuiltBeforeIt) {
    {
        Build build(plug);
        build.element("LineGraph");
        build.element("CircleGraph");
        auto* tooltip = dynamic_cast<GraphTooltip*>(build.element("GraphTooltip"));
        ASSERT_NE(tooltip, nullptr);
        EXPECT_EQ(build.views.lineGraph->getTooltip(), tooltip);
        EXPECT_EQ(build.views.circleGraph->getTooltip(), tooltip);
        // The address is compared, so the tooltip must refer to the harmonics object owned by this
        // Build and not to a copy.
        EXPECT_EQ(tooltip->getHarmonics(), &build.harmonics);
    }
    {
        Build build(plug);
        auto* tooltip = dynamic_cast<GraphTooltip*>(build.element("GraphTooltip"));
        ASSERT_NE(tooltip, nullptr);
        build.element("LineGraph");
        build.element("CircleGraph");
        // The tooltip still reaches its own slot when it is built first; only the links from the
        // graphs are missing.
        EXPECT_EQ(build.views.graphTooltip, tooltip);
        EXPECT_EQ(build.views.lineGraph->getTooltip(), nullptr);
        EXPECT_EQ(build.views.circleGraph->getTooltip(), nullptr);
    }
}

// The accepted steps run from 0 to the scale size inclusive, and -1 stands for no selection. With
// a size of 12, step 12 is kept while 13 reads back as -1.
TEST_F(ElementFactoryTest, TooltipClearsASelectedStepBeyondTheActiveScale) {
    Build build(plug);
    auto* tooltip = dynamic_cast<GraphTooltip*>(build.element("GraphTooltip"));
    ASSERT_NE(tooltip, nullptr);
    const int size = plug->getActiveScale()->getSize();
    ASSERT_GT(size, 0);
    struct StepCase {
        int step, kept;
    };
    // All rows run on the same tooltip, so the row after size + 1 also shows that a new step can
    // be selected once the previous one was cleared.
    for (const StepCase& c : {StepCase{0, 0}, StepCase{size, size}, StepCase{size + 1, -1}, StepCase{2, 2},
                              StepCase{-1, -1}}) {
        tooltip->setSelectedStep(c.step);
        EXPECT_EQ(tooltip->getSelectedStep(), c.kept) << c.step;
    }
}

// Reads constructor arguments back through getters, all within one Build. Where an element is
// built without attributes, the expected numbers do not come from the layout.
TEST_F(ElementFactoryTest, KeyArgumentsReachTheViews) {
    Build build(plug);
    auto* info = dynamic_cast<ScaleInfoBox*>(build.element("ScaleInfo", {{"pagenumber", "3"}}, 540));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getPageNumber(), 3);
    EXPECT_EQ(info->getTag(), 540);
    EXPECT_EQ(info->getEngine(), plug);
    // Both sides are reduced to raw pointers, so the box must share the engine's active scale
    // object, not hold an equal one.
    EXPECT_EQ(info->activeScale().get(), plug->getActiveScale().get());
    EXPECT_NE(info->getFont(), nullptr) << "Montserrat-Bold";

    auto* graph = dynamic_cast<LineGraph*>(build.element("LineGraph"));
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getLabelWidths(), &build.widths);
    EXPECT_EQ(graph->getHarmonics(), &build.harmonics);
    EXPECT_EQ(graph->getEngine(), plug);

    // Two names build the same class, and editability is what separates them: the creator's line
    // is read-only.
    auto* creatorLine = dynamic_cast<TuningLine*>(build.element("ScaleCreatorTuningLine"));
    auto* line = dynamic_cast<TuningLine*>(build.element("TuningLine"));
    ASSERT_TRUE(creatorLine && line);
    EXPECT_FALSE(creatorLine->isEditable());
    EXPECT_TRUE(line->isEditable());

    auto* prime = dynamic_cast<PrimeTable*>(build.element("PrimeTable"));
    ASSERT_NE(prime, nullptr);
    EXPECT_EQ(prime->getRowHeight(), 24);

    auto* list = dynamic_cast<nLazyTable*>(build.element("GeneratorList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getMaxRows(), 2048);
    EXPECT_EQ(list->getRowHeight(), 24);
    EXPECT_EQ(list->getCellGap(), 2);
    EXPECT_EQ(list->getMarginLeft(), 8);

    // The tag 600 is passed in but must not arrive: the container reports -1.
    auto* container = dynamic_cast<nTableContainer*>(build.element("TuningTableContainer", {}, 600));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getTag(), -1);

    auto* connection = dynamic_cast<nToolTips*>(build.element("ConnectionInfoText"));
    auto* macroInfo = dynamic_cast<nToolTips*>(build.element("MacroInfoText"));
    ASSERT_TRUE(connection && macroInfo);
    EXPECT_EQ(connection->getColour(), 0xFFBE8F57u);
    EXPECT_EQ(macroInfo->getColour(), 0xFF808080u);

    auto* display = dynamic_cast<nTextDisplay*>(
        build.element("TextDisplay", {{"text", "HELLO"}, {"fontsize", "18"}, {"col", "0x123456"}}));
    ASSERT_NE(display, nullptr);
    EXPECT_STREQ(display->getText(), "HELLO");

    // The row wraps a label and an inner control. The tag 566 belongs to the inner text control,
    // which is why the test goes through getControl before reading it.
    auto* single = dynamic_cast<nQuexTuningControlText*>(
        build.element("TuningControlText", {{"label", "PERIOD"}, {"colonXPos", "80"}}, 566));
    ASSERT_NE(single, nullptr);
    auto* text = dynamic_cast<CTTText*>(single->getControl());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getTag(), 566);
    // The std::string on the right makes this a comparison of characters rather than of pointers.
    // The factory adds two spaces and a colon to the label.
    EXPECT_EQ(single->getLabel()->getText(), std::string("PERIOD  :"));
    // The text begins 6 to the right of the colon position: colonXPos 80 gives a left edge of 86.
    EXPECT_EQ(text->getViewSize().left, 86);
}

TEST_F(ElementFactoryTest, DragFrameAndPageColoursAreOpaqueWithRedAndBlueSwapped) {
    // The bytes 12 34 56 come out as 56 34 12 under an alpha of FF. Zero is no exception here and
    // becomes opaque black.
    EXPECT_EQ(layoutColourWord(0x123456), 0xFF563412u);
    EXPECT_EQ(layoutColourWord(0), 0xFF000000u);

    Build build(plug);
    auto* frame = dynamic_cast<MiddleBoxDragFrame*>(build.element(
        "MiddleBoxDragFrame", {{"fill", "0x123456"}, {"stroke", "0xA0B0C0"}, {"radius", "9"}, {"flags", "3"}}, 797));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFill().packed(), 0xFF563412u);
    EXPECT_EQ(frame->getStroke().packed(), 0xFFC0B0A0u);
    EXPECT_EQ(frame->getRadius(), 9);
    EXPECT_EQ(frame->getFlags(), 3);
    EXPECT_EQ(frame->getEngine(), plug);
    // A frame that has not taken part in a drag starts with drop state -1 and drop time 0.
    EXPECT_EQ(frame->getDropState(), -1);
    EXPECT_EQ(frame->getDropTime(), 0.0);

    struct PageCase {
        const char* fill;
        bool transparent;
        uint32_t word;
    };
    // For a page, a fill of "0" means the same as no fill at all: transparent, not the opaque
    // black that layoutColourWord(0) gives. The word in those two rows is a filler, since the
    // colour is compared only for an opaque page.
    for (const PageCase& c : {PageCase{"0", true, 0}, PageCase{nullptr, true, 0}, PageCase{"0x123456", false, 0xFF563412u}}) {
        SCOPED_TRACE(c.fill ? c.fill : "absent");
        // When fill is null the key is left out entirely, so the factory meets a missing attribute
        // rather than an empty one.
        Attributes attrs = c.fill ? Attributes{{"fill", c.fill}, {"pagenumber", "2"}} : Attributes{{"pagenumber", "2"}};
        auto* page = dynamic_cast<MacroStepDragPage*>(build.element("MacroStepDragPage", attrs, 12));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->isTransparentPage(), c.transparent);
        EXPECT_EQ(page->getPageNumber(), 2);
        EXPECT_EQ(page->getEngine(), plug);
        if (!c.transparent) {
            EXPECT_EQ(page->getBackgroundColor().packed(), c.word);
        }
    }
}

// The pixel at (x, y) as 0xRRGGBB.
uint32_t rgbAt(const VSTGUI::CBitmap& bm, int x, int y) {
    // Pixels take four bytes, stored blue, green, red, so bytes 56 34 12 read back as 0x123456.
    // Rows are stepped by the stride, which may exceed width times four. The caller must keep x
    // and y inside the bitmap.
    const uint8_t* p = bm.getPixels() + size_t(y) * size_t(bm.getStride()) + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST_F(ElementFactoryTest, EveryElementDrawsAndTheDragFrameFillsWithItsLayoutColour) {
    Build build(plug);
    // Every name side by side in a grid of 200 x 100 cells, the drag frame last and large.
    for (int i = 0; i < kTuningSourceElementCount; ++i) {
        const std::string name = elementName(i);
        // Left out of the grid because it is built after the loop with its own attributes and
        // rectangle.
        if (name == "MiddleBoxDragFrame") continue;
        // Seven cells per row, with a gap of 10 between neighbours. Index 8 lands in column 1, row
        // 1: left 200, top 100, right 390, bottom 190.
        const VSTGUI::CRect cell(200.0 * (i % 7), 100.0 * (i / 7), 200.0 * (i % 7) + 190, 100.0 * (i / 7) + 90);
        ASSERT_NE(build.element(name.c_str(), {}, 7, cell), nullptr) << name;
    }
    // The rectangle lies below the last grid row, so no cell covers it.
    ASSERT_NE(build.element("MiddleBoxDragFrame", {{"fill", "0x123456"}, {"stroke", "0x123456"}, {"radius", "4"}},
                            797, VSTGUI::CRect(1000, 600, 1300, 800)),
              nullptr);
    VSTGUI::CBitmap first(1400, 900), second(1400, 900);
    build.frame->renderToDIB(first, 1);
    build.frame->renderToDIB(second, 1); // deferred sizes and bitmaps are applied by the first pass
    // This is the centre of the drag frame, well away from its rounded corners. Had red and blue
    // not been swapped on the way in, the pixel would read 0x563412.
    EXPECT_EQ(rgbAt(second, 1150, 700), 0x123456u);
    // The information box draws its first caption, right-aligned in x 0..110.
    int captionPixels = 0;
    // "ScaleInfo" is the first element name, so its cell starts at the origin and bitmap
    // coordinates are also coordinates within the box.
    for (int y = 4; y < 24; ++y)
        for (int x = 0; x < 110; ++x) {
            const uint32_t c = rgbAt(second, x, y);
            // Counts pixels that are not black and have three equal channels: 0x808080 counts,
            // 0x123456 does not. Since rgbAt leaves the top byte zero, c >> 16 is red alone.
            captionPixels += c != 0 && c >> 16 == (c & 0xFF) && (c >> 8 & 0xFF) == (c & 0xFF); // grey
        }
    EXPECT_GT(captionPixels, 0) << "ScaleInfoBox caption";
}

// The preference "fine", in any mix of case, gives a plain step of 0.0005 and a modifier step of
// 0.05. Any other value tried here swaps the two; "Finer" shows that a prefix is not enough, and
// an empty preference counts as not fine.
TEST_F(ElementFactoryTest, DualTuningTextTakesItsStepsFromThePreferenceWithoutCase) {
    struct StepCase {
        const char* preference;
        double plain, modifier;
    };
    const StepCase cases[] = {
        {"Fine", 0.0005, 0.05}, {"fine", 0.0005, 0.05}, {"FINE", 0.0005, 0.05},
        {"Normal", 0.05, 0.0005}, {"Finer", 0.05, 0.0005}, {"", 0.05, 0.0005},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.preference);
        // Declared before the Build, so the preference is in place when the row is constructed and
        // outlives its views.
        TuningAdjust pref(c.preference);
        Build build(plug);
        auto* row = dynamic_cast<nQuexTuningControlText*>(
            build.element("DualTuningControlText", {{"tag2", "569"}, {"label", "PERIOD"}}, 568));
        ASSERT_NE(row, nullptr);
        auto* dual = dynamic_cast<nDualCTuningTTText*>(row->getControl());
        ASSERT_NE(dual, nullptr);
        ASSERT_TRUE(dual->getFirst() && dual->getSecond());
        // The element's own tag goes to the first half and tag2 to the second.
        EXPECT_EQ(dual->getFirst()->getTag(), 568);
        EXPECT_EQ(dual->getSecond()->getTag(), 569);
        EXPECT_FALSE(splitNumber(dual->getFirst()));
        EXPECT_TRUE(splitNumber(dual->getSecond()));
        // The halves differ in splitNumber but must share the same speeds, so both are checked.
        for (CTTText* t : {dual->getFirst(), dual->getSecond()}) {
            EXPECT_DOUBLE_EQ(coarseSpeed(t), c.plain);
            EXPECT_DOUBLE_EQ(fineSpeed(t), c.modifier);
        }
    }
}

// The previous test gives tag2 as a number; here it is a symbolic name, which must resolve to the
// index that the dictionary reports.
TEST_F(ElementFactoryTest, SecondTagIsReadThroughTheTagDictionary) {
    Build build(plug);
    const int32_t expected = TagDictionary::instance().indexOf("kScaleInfoPeriodLog");
    // Requires a real index first, so the final comparison cannot succeed on a negative result
    // shared by both sides.
    ASSERT_GE(expected, 0);
    auto* row = dynamic_cast<nQuexTuningControlText*>(
        build.element("DualTuningControlText", {{"tag2", "kScaleInfoPeriodLog"}}, 568));
    ASSERT_NE(row, nullptr);
    auto* dual = dynamic_cast<nDualCTuningTTText*>(row->getControl());
    ASSERT_NE(dual, nullptr);
    EXPECT_EQ(dual->getSecond()->getTag(), expected);
}

} // namespace
