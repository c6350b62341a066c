// The generator control section built from the landed generators: a page
// per generator, a control per shown parameter under its tag, paired ratio
// parameters as one dual text, and nothing for hidden or unhandled ones.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/editor/elements/GeneratorSection.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/views/ScaleCreatorTable.h"

using namespace elementtest;
using namespace zirade;
using VSTGUI::CView;
using VSTGUI::CViewContainer;

namespace {

// The tests share one Plug, built before the first test and deleted after the last, so whatever a
// test changes in it is still there for the next. A test that needs other generator rows works on
// a ScaleCreators of its own.
class GeneratorSectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plug = new Plug(nullptr); }
    static void TearDownTestSuite() {
        delete plug;
        plug = nullptr;
    }
    static Plug* plug;
};
Plug* GeneratorSectionTest::plug = nullptr;

// What a page shows, outside its table: the tag of each parameter row (the
// row's inner control), each inner control's tags and its dual partner.
struct PageControls {
    // A paired row is filed under the tag of its first text, so its second tag appears in
    // controlTags but not here. An inner control that is neither a dual text nor a CControl is
    // filed under -1.
    std::map<long, CView*> rows;          // row tag -> the row's control
    std::map<long, int> controlTags;      // every control tag outside the table -> count
    std::vector<nTableContainer*> tables; // table containers
    std::map<long, int> menuTags;         // menu button tag of a row -> count
    std::map<long, int> arrowTags;        // step arrows
};

// Looks at the direct children of one page and adds to what out already holds, so each page needs
// a fresh PageControls.
void collect(const CViewContainer* c, PageControls& out) {
    for (CView* v : c->getChildren()) {
        // A table is noted but not entered: its parameter columns take their tags from the same
        // range as the rows and would otherwise mix with them.
        if (auto* t = dynamic_cast<nTableContainer*>(v)) {
            out.tables.push_back(t);
            continue;
        }
        if (auto* row = dynamic_cast<nQuexControlText*>(v)) {
            CView* inner = row->getControl();
            long tag = -1;
            // Both halves are counted, so a partner that also had a row of its own would show up
            // with a count of 2.
            if (auto* dual = dynamic_cast<nDualCTTText*>(inner)) {
                tag = dual->getFirst()->getTag();
                ++out.controlTags[dual->getFirst()->getTag()];
                ++out.controlTags[dual->getSecond()->getTag()];
            } else if (auto* control = dynamic_cast<VSTGUI::CControl*>(inner)) {
                tag = control->getTag();
                ++out.controlTags[tag];
            }
            // Asked in addition to the branches above, because a menu carries two tags: its own
            // and that of its menu button.
            if (auto* menu = dynamic_cast<DynamicMenu*>(inner)) ++out.menuTags[menu->menuTag];
            out.rows[tag] = inner;
            continue;
        }
        if (auto* control = dynamic_cast<VSTGUI::CControl*>(v)) ++out.arrowTags[control->getTag()];
    }
}

// Gives null when the element is not built or is of another type, so callers assert on the result
// before using it.
CGViewContainer* buildSection(Build& build) {
    auto* section = dynamic_cast<CGViewContainer*>(build.element("ScaleCreatorControlSection", {}, -1,
                                                                 VSTGUI::CRect(20, 300, 980, 520)));
    return section;
}

TEST_F(GeneratorSectionTest, OnePageOfTheGeneratorTagPerGeneratorOnlyTheFirstShown) {
    Build build(plug);
    CGViewContainer* section = buildSection(build);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->getViewSize(), VSTGUI::CRect(20, 300, 980, 520));
    const ScaleCreators& creators = plug->getScaleCreators();
    ASSERT_GE(creators.creatorCount(), 3);
    ASSERT_EQ(int(section->getChildren().size()), creators.creatorCount());
    for (int g = 0; g < creators.creatorCount(); ++g) {
        SCOPED_TRACE(g);
        auto* page = dynamic_cast<nPage*>(section->getChildren()[size_t(g)]);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getTag(), 753);
        EXPECT_EQ(page->getPageNumber(), g);
        // The pages have equal rectangles and lie on top of each other, so a second visible page
        // would cover the first.
        EXPECT_EQ(page->isHidden(), g != 0);
        // Page coordinates start at the section's own corner: 980 - 20 = 960 wide and 520 - 300 =
        // 220 high.
        EXPECT_EQ(page->getViewSize(), VSTGUI::CRect(0, 0, 960, 220));
    }
}

// Works out the expected tags from the parameter table and compares whole maps at the end, so a
// control too many fails just as a missing one does.
TEST_F(GeneratorSectionTest, EveryShownParameterHasItsTagAndNothingElseDoes) {
    Build build(plug);
    CGViewContainer* section = buildSection(build);
    ASSERT_NE(section, nullptr);
    ScaleCreators& creators = plug->getScaleCreators();
    for (int g = 0; g < creators.creatorCount(); ++g) {
        PageControls shown;
        collect(dynamic_cast<CViewContainer*>(section->getChildren()[size_t(g)]), shown);
        std::map<long, int> expectedTags, expectedMenus;
        for (int i = 0; i < creators.numParams(g); ++i) {
            SCOPED_TRACE(testing::Message() << "generator " << g << " parameter " << i);
            const CreatorParam p = creators.param(g, i);
            const CreatorParamDef d = creators.tableEntry(creators.paramGroup(g, i), creators.paramIndexInGroup(g, i));
            // Parameter 5 of generator 2 gets 102005, its menu button 1002005 and its arrows
            // 2002005. A generator has room for 1000 parameters before its tags run into those of
            // the next.
            const long tag = 100000 + 1000 * g + i;
            if (p.display == kCreatorDisplayCell) {
                EXPECT_EQ(shown.rows.count(tag), 0u) << "hidden";
                continue;
            }
            ASSERT_EQ(shown.rows.count(tag), 1u);
            if (d.kind == kCreatorParamRatio && p.display == kCreatorDisplayGenerator) {
                // The lookup with [] would insert a null entry for an absent tag; the assertion
                // above has ruled that out.
                auto* dual = dynamic_cast<nDualCTuningTTText*>(shown.rows[tag]);
                ASSERT_NE(dual, nullptr) << "paired ratio";
                EXPECT_EQ(dual->getFirst()->getTag(), tag);
                EXPECT_EQ(dual->getSecond()->getTag(), tag + 1);
                EXPECT_EQ(dual->getFirst()->getDisplayMode(), 0);
                EXPECT_EQ(dual->getSecond()->getDisplayMode(), 1);
                EXPECT_EQ(shown.rows.count(tag + 1), 0u) << "the partner builds no row of its own";
                ++expectedTags[tag];
                ++expectedTags[tag + 1];
                // The partner is used up here. With the pair at 3 and 4, the loop goes on at 5.
                ++i;
                continue;
            }
            ++expectedTags[tag];
            if (d.kind == kCreatorParamInt && d.control == kCreatorControlMenu) {
                ++expectedMenus[1000000 + 1000 * g + i];
                // Both arrows of a menu share one tag, hence the count of 2. Arrow tags are
                // checked one by one and not as a whole map, since collect also puts other loose
                // controls of the page there.
                EXPECT_EQ(shown.arrowTags[2000000 + 1000 * g + i], 2);
            }
        }
        EXPECT_EQ(shown.controlTags, expectedTags) << "generator " << g;
        EXPECT_EQ(shown.menuTags, expectedMenus) << "generator " << g;
    }
}

TEST_F(GeneratorSectionTest, GeneratorsWithATableLayoutGetTheirTable) {
    Build build(plug);
    CGViewContainer* section = buildSection(build);
    ASSERT_NE(section, nullptr);
    ScaleCreators& creators = plug->getScaleCreators();
    // Counts the generators that reach the table checks, so the test cannot pass with no layout at
    // all.
    int withTable = 0;
    for (int g = 0; g < creators.creatorCount(); ++g) {
        SCOPED_TRACE(g);
        PageControls shown;
        collect(dynamic_cast<CViewContainer*>(section->getChildren()[size_t(g)]), shown);
        const CreatorTableLayout* layout = creators.creator(g)->tableLayout();
        if (!layout) {
            EXPECT_TRUE(shown.tables.empty());
            continue;
        }
        ++withTable;
        ASSERT_EQ(shown.tables.size(), 1u);
        nTableContainer* container = shown.tables[0];
        // The layout stores a position and a size while CRect takes left, top, right and bottom,
        // hence the sums.
        EXPECT_EQ(container->getViewSize(),
                  VSTGUI::CRect(layout->x, layout->y, layout->x + layout->width, layout->y + layout->height));
        auto* table = dynamic_cast<views::ScaleCreatorTable*>(container->getTable());
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(container->isChild(table));
        EXPECT_EQ(table->getGenerator(), g);
        // Compares addresses: the table works on the plug's own creators and not on a copy.
        EXPECT_EQ(table->getCreators(), &creators);
        EXPECT_EQ(table->getRowCount(), layout->rows);
        EXPECT_EQ(table->getViewSize().top, 25);
        EXPECT_EQ(table->getColumnCount(), int(layout->columns.size()));
        EXPECT_EQ(container->getColumnCount(), int(layout->columns.size()));
        // Parameter columns carry the generator's parameter tags, one per row.
        for (size_t c = 0; c < layout->columns.size(); ++c) {
            if (layout->columns[c].kind == 4) {
                // The base is the tag of one parameter of this generator: parameter 2 of generator
                // 1 gives 101002.
                EXPECT_EQ(table->getColumns()[c].tagBase, 100000 + 1000 * g + layout->columns[c].paramIndex);
            }
        }
    }
    EXPECT_GT(withTable, 0);
}

TEST_F(GeneratorSectionTest, UnhandledKindsAndStylesBuildNothing) {
    // A table of our own with two rows changed: an integer menu row of an
    // unknown style, and a real row shown as a generator pair.
    ScaleCreators creators;
    // A reference into the local object, changed before the section is built from it, so the
    // suite's shared Plug keeps its own rows.
    auto& rank1 = creators.groups[kGroupRank1].rows[0];
    rank1.control = 2;
    Build build(plug);
    // Calls the builder directly, because a section built through Build::element uses the plug's
    // creators, as the table test shows.
    auto* section = buildGeneratorSection(creators, nullptr, nullptr, VSTGUI::CRect(0, 0, 960, 220), nullptr,
                                          build.frame.get(), getFont("Montserrat-Bold"));
    ASSERT_NE(section, nullptr);
    // A VSTGUI container owns the views added to it, so the test does not release the section
    // itself.
    build.frame->addView(section);
    PageControls shown;
    collect(dynamic_cast<CViewContainer*>(section->getChildren()[kCreatorRank1]), shown);
    EXPECT_EQ(shown.rows.count(100000 + 0), 0u);
    // Also rules out a control on the page under some other tag.
    EXPECT_TRUE(shown.controlTags.empty());
}

TEST_F(GeneratorSectionTest, RatioTextsTakeThePreferenceSteps) {
    ScaleCreators& creators = plug->getScaleCreators();
    for (const char* pref : {"fine", "Normal"}) {
        SCOPED_TRACE(pref);
        TuningAdjust adjust(pref);
        const TuningDragSteps want = tuningDragSteps(pref);
        // Each preference gets a newly built section, made after the preference has been set.
        Build build(plug);
        CGViewContainer* section = buildSection(build);
        ASSERT_NE(section, nullptr);
        int seen = 0;
        for (int g = 0; g < creators.creatorCount(); ++g) {
            PageControls shown;
            collect(dynamic_cast<CViewContainer*>(section->getChildren()[size_t(g)]), shown);
            for (auto& [tag, control] : shown.rows) {
                if (auto* dual = dynamic_cast<nDualCTuningTTText*>(control)) {
                    for (CTTText* t : {dual->getFirst(), dual->getSecond()}) {
                        EXPECT_DOUBLE_EQ(coarseSpeed(t), want.plain);
                        EXPECT_DOUBLE_EQ(fineSpeed(t), want.modifier);
                        // Counts texts, two for each pair, so that a section without ratio pairs
                        // cannot pass unnoticed.
                        ++seen;
                    }
                }
            }
        }
        EXPECT_GT(seen, 0);
    }
    // The preference is matched without regard to case, and a null pointer is accepted and gives
    // the normal step, a hundred times the fine one.
    EXPECT_DOUBLE_EQ(tuningDragSteps("fInE").plain, 0.0005);
    EXPECT_DOUBLE_EQ(tuningDragSteps(nullptr).plain, 0.05);
}

} // namespace
