// The tuning table: rows by the scale's display order, selection rules and
// what they tell the editor, reset clicks, the "tuningtable" drag, the
// column-wise Tab walk and the sounding disc.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "platform/vst2/VstStructs.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/TuningTable.h"
#include "tuning-source/views/TuningTableRow.h"
#include "tuning-source/views/TuningTableSteps.h"
#include "tests/tuning-source/views/TuningTableFixture.h"

using namespace zirade;
using namespace VSTGUI;

namespace {

TEST(TuningTableSteps, DragImageTextNamesRunsTonicAndPeriod) {
    struct Case {
        std::vector<int> steps;
        int size;
        const char* text;
    };
    // Steps are sorted and duplicates dropped before they are named. A run becomes a range from
    // three steps on: 2, 3, 4 gives "2-4", but 7, 8 stays a list. With size 1, step 1 is already
    // the period.
    const Case cases[] = {
        {{}, 12, ""},
        {{3}, 12, "Step 3"},
        {{12, 0, 3, 2, 4}, 12, "Steps Tonic, 2-4, Period"},
        {{0, 1}, 12, "Steps Tonic, 1"},
        {{0, 1, 2}, 12, "Steps Tonic-2"},
        {{5, 7, 8}, 12, "Steps 5, 7, 8"},
        {{10, 11, 12}, 12, "Steps 10-Period"},
        {{0, 1}, 1, "Steps Tonic, Period"},
        {{4, 4}, 12, "Step 4"},
    };
    // The size decides which step is called the period, so the same steps 0 and 1 read differently
    // for sizes 12 and 1.
    for (const Case& c : cases) EXPECT_EQ(tuningDragImageText(c.steps, c.size), c.text);
}

TEST(TuningTableSteps, DragItemIsTheIdentityWithTheStepsLast) {
    JsonNode* id = jsonCreateObject();
    jsonAddItemToObject(id, "plug", jsonCreateString("0x1"));
    jsonAddItemToObject(id, "brandname", jsonCreateString("Sorvane"));
    // The steps are added to the identity object after its existing fields, so whoever fills in
    // the identity must do so before this call.
    const std::string text = tuningDragItemText(id, {0, 2, 12});
    ASSERT_FALSE(text.empty());
    // The text is handed on by its length, so a terminating zero counted into it would become part
    // of the dragged data.
    EXPECT_EQ(text.find('\0'), std::string::npos);
    JsonPtr back(jsonParse(text.c_str()));
    ASSERT_TRUE(back);
    // Walks the sibling chain to its end, because a lookup by key would not show whether the steps
    // are the last field.
    const JsonNode* last = back->child;
    while (last && last->next) last = last->next;
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->key, "tuningtable");
    EXPECT_EQ(std::string(JsonText(jsonPrintUnformatted(last)).get()), "[0,2,12]");
    EXPECT_STREQ(jsonGetObjectItem(back.get(), "plug")->valueString, "0x1");
    // Without steps there is no item at all, not an identity with an empty list.
    EXPECT_EQ(tuningDragItemText(jsonCreateObject(), {}), "");
}

TEST(TuningTableSteps, TabWalksDownEachColumnThenToTheNext) {
    // Here row and step are the same number, which keeps the expected stops easy to read.
    const std::vector<int> byStep = {0, 1, 2, 3, 4};
    // Keyboard sorting: step 1 mapped twice, the tonic in the middle, the period last.
    const std::vector<int> byKey = {1, 1, 0, 2, 3};
    struct Case {
        const char* name;
        const std::vector<int>* rows;
        TabStop from;
        bool reverse;
        TabStop to;
    };
    // A tag is the column's base plus the step: 2000 ratio, 5000 unit, 8000 frequency, 11000
    // interval. The tonic is a stop only in the frequency column. In the keyboard order row 2 is
    // the tonic, so the ratio walk goes from row 1 to row 3.
    const Case cases[] = {
        {"down the ratios", &byStep, {1, 2001}, false, {2, 2002}},
        {"last ratio to the first step's unit", &byStep, {4, 2004}, false, {1, 5001}},
        {"last unit to the tonic's frequency", &byStep, {4, 5004}, false, {0, 8000}},
        {"last frequency to the first interval", &byStep, {4, 8004}, false, {1, 11001}},
        {"the last interval stays", &byStep, {4, 11004}, false, {4, 11004}},
        {"back from the first ratio stays", &byStep, {1, 2001}, true, {1, 2001}},
        {"back from the first unit to the last ratio", &byStep, {1, 5001}, true, {4, 2004}},
        {"back from the tonic's frequency to the last unit", &byStep, {0, 8000}, true, {4, 5004}},
        {"back from the first interval to the last frequency", &byStep, {1, 11001}, true, {4, 8004}},
        {"up the frequencies", &byStep, {2, 8002}, true, {1, 8001}},
        {"keys: back from the first unit to the last row's step", &byKey, {0, 5001}, true, {4, 2003}},
        {"keys: the tonic row is passed over", &byKey, {1, 2001}, false, {3, 2002}},
        {"keys: a step in two rows walks both", &byKey, {0, 2001}, false, {1, 2001}},
        {"keys: last ratio to the first unit row", &byKey, {4, 2003}, false, {0, 5001}},
        {"keys: frequencies start at the top row", &byKey, {4, 5003}, false, {0, 8001}},
        {"not a value cell", &byStep, {1, 14001}, false, {1, 14001}},
    };
    // The walk stays put at both ends and on tags outside the four value columns, so a caller
    // recognises "nowhere to go" by getting its own cell back.
    for (const Case& c : cases)
        EXPECT_EQ(tuningTabTarget(*c.rows, c.from.row, c.from.tag, c.reverse), c.to)
            << c.name << " -> " << tuningTabTarget(*c.rows, c.from.row, c.from.tag, c.reverse).row << ","
            << tuningTabTarget(*c.rows, c.from.row, c.from.tag, c.reverse).tag;
}

using TuningTableTest = tabletest::TableFixture;

TEST_F(TuningTableTest, ASizeOneScaleShowsTonicAndPeriod) {
    restoreScale(1);
    // Two rows are the size plus one, since tonic and period both have a row in step order.
    rebuild(2, false);
    EXPECT_EQ(table->rowToStep(), (std::vector<int>{0, 1}));
    table->setStepSelected(0, true);
    table->setStepSelected(1, true);
    EXPECT_EQ(table->dragImageText(), "Steps Tonic, Period");
}

TEST_F(TuningTableTest, KeyboardSortingShowsAStepInEveryRowItIsMappedTo) {
    {
        // The scale's lock ends with this block. The rebuild after it reads the scale and takes
        // the lock for itself.
        auto s = plug->getActiveScale().lock();
        s->setSize(4);
        s->setMapSize(4);
        // The four slots map to steps 0, 1, 1, 2, so step 1 sits on two neighbouring keys and gets
        // two rows.
        for (int slot = 0; slot < 4; ++slot) s->setMappingEntry(slot, slot == 3 ? 2 : std::min(slot, 1), true);
        s->setSortOrder(kSortKeyboard, false);
    }
    rebuild(6, false);
    const std::vector<int> rows = table->rowToStep();
    ASSERT_GE(rows.size(), 5u);
    const std::vector<int> ofOne = table->rowsOfStep(1);
    ASSERT_EQ(ofOne.size(), 2u) << ::testing::PrintToString(rows);
    // When a step has several rows, the topmost one stands for it.
    EXPECT_EQ(table->rowOfStep(1), ofOne.front());
    table->selectStep(1);
    // Selecting the step marks both of its rows, yet the drag text below still names it once.
    EXPECT_EQ(selectedRows(), ofOne);
    EXPECT_TRUE(table->isStepSelected(1));
    EXPECT_FALSE(table->isStepSelected(0));
    // A step without a row gives -1 and counts as not selected; asking for it is no error.
    EXPECT_EQ(table->rowOfStep(40), -1);
    EXPECT_FALSE(table->isStepSelected(40));
    EXPECT_EQ(table->dragImageText(), "Step 1");
}

// The whole selection read at once agrees with isStepSelected step by step:
// before the rows exist (the list of steps), and with a step in two rows
// (its first row decides).
TEST_F(TuningTableTest, StepSelectionAgreesWithIsStepSelected) {
    auto agrees = [&](const char* what) {
        // 40 is well past the scale's size, so steps that have no row are compared too and must
        // read as unselected.
        const std::vector<char> on = table->stepSelection(40);
        ASSERT_EQ(on.size(), 40u);
        for (int step = 0; step < 40; ++step)
            EXPECT_EQ(on[size_t(step)] != 0, table->isStepSelected(step)) << what << ", step " << step;
    };
    // No rebuild has happened yet, so these steps have no rows to mark and must be remembered by
    // number.
    table->setStepSelected(3, true);
    table->setStepSelected(0, true);
    EXPECT_TRUE(table->isStepSelected(3));
    agrees("no rows yet");
    {
        auto s = plug->getActiveScale().lock();
        s->setSize(4);
        s->setMapSize(4);
        for (int slot = 0; slot < 4; ++slot) s->setMappingEntry(slot, slot == 3 ? 2 : std::min(slot, 1), true);
        s->setSortOrder(kSortKeyboard, false);
    }
    rebuild(6, false);
    const std::vector<int> ofOne = table->rowsOfStep(1);
    ASSERT_EQ(ofOne.size(), 2u);
    // Step 2 is selected so that both rows of step 1 start out unselected for the checks that
    // follow.
    table->selectStep(2);
    agrees("rows");
    // Marking only the lower row leaves the step unselected, although the row itself is
    // highlighted. Code that reads rows and code that reads steps can therefore differ here.
    table->setRowSelected(ofOne.back(), true);
    EXPECT_FALSE(table->isStepSelected(1));
    agrees("a step's second row");
    table->setRowSelected(ofOne.front(), true);
    EXPECT_TRUE(table->isStepSelected(1));
    agrees("a step's first row");
    // A count of zero gives an empty result even though rows are selected.
    EXPECT_TRUE(table->stepSelection(0).empty());
}

TEST_F(TuningTableTest, AKeptRebuildKeepsTheSelectedStepsThroughAResort) {
    rebuild(13, false);
    table->selectStep(2);
    table->setStepSelected(5, true);
    plug->getActiveScale().lock()->setSortOrder(kSortStep, true); // reversed: row 12 - k shows step k
    rebuild(13, true);
    EXPECT_EQ(table->rowToStep().front(), 12);
    // Steps 5 and 2 now sit in rows 12 - 5 = 7 and 12 - 2 = 10. Selection kept by row number would
    // have stayed at 2 and 5.
    EXPECT_EQ(selectedRows(), (std::vector<int>{7, 10}));
    EXPECT_TRUE(table->isStepSelected(2));
    EXPECT_TRUE(table->isStepSelected(5));
    // Without kept state the selection goes.
    rebuild(13, false);
    EXPECT_TRUE(selectedRows().empty());
    // The step that an insert selects, whatever was selected before.
    table->selectStep(3);
    // The requested step replaces the kept selection in the next rebuild, and the second argument
    // is the step to scroll to. Step 6 is in row 6 in this reversed order as well, as 12 - 6 = 6.
    table->reselectAfterRebuild(6, 6);
    table->requestRebuild(true, true);
    EXPECT_EQ(selectedRows(), (std::vector<int>{6}));
    EXPECT_EQ(table->getScrollToStep(), 6);
    // A reselect of a step that no longer exists (a refused insert) selects nothing.
    table->reselectAfterRebuild(40, -1);
    table->requestRebuild(true, true);
    EXPECT_TRUE(selectedRows().empty());
}

TEST_F(TuningTableTest, ResetClicksReturnOnlyWhatDiffersToTheSavedDefinition) {
    double savedFreq = 0, saved3num = 0, saved3den = 0, periodNum = 0, periodDen = 0;
    {
        auto s = plug->getActiveScale().lock();
        savedFreq = s->savedDefinition().reffreq;
        saved3num = s->savedStepNum(2);
        saved3den = s->savedStepDen(2);
        // The period is the last ratio, index 11 of a twelve-step scale.
        periodNum = s->savedStepNum(11);
        periodDen = s->savedStepDen(11);
    }
    const int scale = plug->getActiveScaleIndex();
    char text[200];
    struct Case {
        const char* name;
        std::function<void(Scale&)> change;
        long tag;
        std::string entry; // "" none
    };
    // The expected texts use the saved values, so the test does not depend on what the saved scale
    // contains. Only the format and the indices are fixed here.
    std::snprintf(text, sizeof text, "RefFreqEDLEntry: scale=%d, freq=%f, update=1", scale, savedFreq);
    const std::string refFreq = text;
    std::snprintf(text, sizeof text, "RatioEDLEntry: ratioIndex=%d, step=2, %f/%f, update=1", scale, saved3num,
                  saved3den);
    const std::string ratio3 = text;
    std::snprintf(text, sizeof text, "PeriodEDLEntry: scale=%d, %f/%f, update=1", scale, periodNum, periodDen);
    const std::string period = text;
    const Case cases[] = {
        {"tonic frequency changed", [](Scale& s) { s.setRefFreq(300, true); }, 8000, refFreq},
        {"tonic frequency as saved", [](Scale&) {}, 8000, ""},
        {"tonic ratio never", [](Scale& s) { s.setRefFreq(300, true); }, 2000, ""},
        {"step changed, ratio cell", [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 2003, ratio3},
        {"step changed, interval cell", [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 11003, ratio3},
        {"step as saved", [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 2004, ""},
        {"period changed", [](Scale& s) { s.setPeriodRatio(3, 1, true); }, 5012, period},
        {"beyond the period", [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 2013, ""},
        {"key cell", [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 14003, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change would otherwise leak into the next case, and "as saved" would no longer be
        // true.
        restoreScale(12);
        // The temporary lock lives until the end of this full statement, so the scale stays locked
        // during the change and is free again when the table reads it on the next line.
        c.change(*plug->getActiveScale().lock().operator->());
        // The tag alone selects the cell: 2003 and 11003 both mean step 3, ratio index 2, and give
        // the same entry. Tag 2004 gives none, since step 4 still has its saved ratio.
        EDLEntryPtr e = table->resetEntryForCell(c.tag);
        EXPECT_EQ(e ? e->describeText() : "", c.entry);
    }
}

TEST_F(TuningTableTest, TheDragCarriesSelectedStepsOfTheScaleOnly) {
    rebuild(16, false); // rows past the period stand for steps the scale no longer has
    struct Case {
        std::vector<int> steps;
        const char* list; // nullptr: no item
    };
    const Case cases[] = {
        {{4, 0, 12}, "[0,4,12]"},
        {{14}, nullptr},
        {{3, 14}, "[3]"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        table->selectStep(-1);
        // Steps are added in the order 4, 0, 12 but must appear sorted in the item.
        for (int s : c.steps) table->setStepSelected(s, true);
        CDropSource source;
        table->fillDragSource(&source);
        if (!c.list) {
            // Step 14 alone leaves nothing to carry, so the source gets no item. Together with
            // step 3 it is simply left out.
            EXPECT_EQ(source.count(), 0u);
            continue;
        }
        ASSERT_EQ(source.count(), 1u);
        const auto& item = source.all().front();
        EXPECT_EQ(item.type, CDropSource::kPrivate);
        // Built from the raw byte range, so a stray zero byte would show up in the next check
        // instead of silently ending the text.
        const std::string text(item.data.begin(), item.data.end());
        EXPECT_EQ(text.find('\0'), std::string::npos);
        JsonPtr json(jsonParse(text.c_str()));
        ASSERT_TRUE(json);
        // A drop target needs these fields to tell where the steps come from, so each has to be
        // there besides the step list.
        for (const char* key : {"plug", "brandname", "plugname", "progname"})
            EXPECT_NE(jsonGetObjectItem(json.get(), key), nullptr) << key;
        EXPECT_EQ(std::string(JsonText(jsonPrintUnformatted(jsonGetObjectItem(json.get(), "tuningtable"))).get()),
                  c.list);
    }
}

TEST_F(TuningTableTest, ClicksSelectByTheTableRules) {
    rebuild(13, false);
    auto click = [&](int row, long buttons) {
        clock.advance(1000); // never a double click unless asked
        // Rows are 24 high, so this hits the middle of a row: row 5 at 132. The x of 40 falls
        // outside the value cells.
        CPoint p(40, row * 24 + 12);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    };
    const long reset = kLButton | kControl, fine = kLButton | kShift;
    click(1, kLButton);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1}));
    click(3, reset);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
    click(5, fine); // from the last row clicked
    // The range runs from row 3, the last one clicked, to row 5 and is added to the selection,
    // which is why row 1 stays.
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3, 4, 5}));
    click(3, reset);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4, 5}));
    // A plain press on a selected row waits for the release.
    clock.advance(1000);
    CPoint p(40, 4 * 24 + 12);
    // Nothing may change yet: the press could be the start of a drag of all the selected rows.
    frame->onMouseDown(p, kLButton);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4, 5}));
    frame->onMouseUp(p, kLButton);
    EXPECT_EQ(selectedRows(), (std::vector<int>{4}));
    // The second press of a double click brings back what the plain click found.
    clock.advance(100);
    // 100 ms after the first press this counts as a double click. It works on the whole earlier
    // selection, so rows 1 and 5 have to return.
    frame->onMouseDown(p, kLButton);
    frame->onMouseUp(p, kLButton);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4, 5}));
    EXPECT_TRUE(posted.empty());
}

} // namespace

namespace {

// The editor's seven columns in layout A (no macro): the macro column takes no space.
void addColumns(TuningTable* t) {
    // The numbers after the index are left edge and width. The tests aim by them: x = 40 is in
    // this column, 250 in the ratio column and 800 in the interval column.
    t->addRowNumberColumn(0, 0, 80, 0xff808080, 1, 0);
    t->addValueColumn(1, 112, 88, 14000, true, 0xff808080, 0xff4ca0df, 1, true);
    t->addValueColumn(2, 200, 176, 2000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
    t->addValueColumn(3, 376, 176, 5000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
    t->addValueColumn(4, 552, 176, 8000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
    t->addValueColumn(5, 728, 176, 11000, false, 0xff8bafc6, 0xff4ca0df, 1, true);
    // A width of zero yields no cell, so the rows built from these seven columns have six cells.
    t->addValueColumn(6, 904, 0, 582, true, 0xff808080, 0xff808080, 1, false);
}

TEST_F(TuningTableTest, RowsLabelTagAndEnableTheirCellsByStep) {
    addColumns(table);
    struct Case {
        const char* name;
        int size;
        // Runs after the scale has been restored and before the rebuild, so the new rows already
        // see the change.
        std::function<void(Scale&)> change;
        int row;
        const char* label;
        // The tag follows the step and not the row. In reversed order row 0 shows the period and
        // carries 2012.
        long ratioTag;
        bool ratioEnabled;
    };
    const Case cases[] = {
        {"tonic", 12, [](Scale&) {}, 0, "TONIC", 2000, false},
        {"step as saved", 12, [](Scale&) {}, 4, "4", 2004, true},
        {"edited step", 12, [](Scale& s) { s.setStepRatio(2, 7, 6, true); }, 3, "3*", 2003, true},
        {"period", 12, [](Scale&) {}, 12, "PERIOD", 2012, true},
        {"size one", 1, [](Scale&) {}, 1, "PERIOD", 2001, true},
        {"reversed order", 12, [](Scale& s) { s.setSortOrder(kSortStep, true); }, 0, "PERIOD", 2012, true},
        {"reversed order, tonic last", 12, [](Scale& s) { s.setSortOrder(kSortStep, true); }, 12, "TONIC", 2000,
         false},
    };
    CBitmap bm(960, 40);
    CDrawContext ctx(bm);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreScale(c.size);
        c.change(*plug->getActiveScale().lock().operator->());
        rebuild(c.size + 1, false);
        table->scrollToRow(c.row);
        // Scrolling only records the request. No drawing pass runs here to carry it out, so it is
        // applied by hand before the row's view is looked up.
        table->applyPendingVerticalScroll(nullptr);
        nTableRow* row = nullptr;
        // Views are reused, and a hidden one may still carry an old row index, so hidden views do
        // not count.
        for (nTableRow* r : table->getRows())
            if (!r->isHidden() && r->getRowIndex() == c.row) row = r;
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->getCells().size(), 6u);
        auto* label = dynamic_cast<CStaticTextLabel*>(row->getCells()[0]);
        ASSERT_NE(label, nullptr);
        label->draw(&ctx); // takes the pending text
        EXPECT_STREQ(label->getText(), c.label);
        auto* ratio = dynamic_cast<CTuningTTText*>(row->getCells()[2]);
        auto* freq = dynamic_cast<CTuningTTText*>(row->getCells()[4]);
        ASSERT_NE(ratio, nullptr);
        ASSERT_NE(freq, nullptr);
        EXPECT_EQ(ratio->getTag(), c.ratioTag);
        // The frequency column's base is 8000, which is 6000 above the ratio column's, and both
        // add the same step.
        EXPECT_EQ(freq->getTag(), c.ratioTag + 6000);
        // The tonic's ratio is fixed and its cell disabled. It is the frequency cell that lets the
        // user change the tonic.
        EXPECT_EQ(!ratio->isDisabled(), c.ratioEnabled);
        EXPECT_FALSE(freq->isDisabled()); // the tonic's frequency too
        EXPECT_TRUE(ratio->fitWithEllipsis);
        const int step = int(c.ratioTag - 2000);
        auto s = plug->getActiveScale().lock();
        if (step > 0) {
            EXPECT_FLOAT_EQ(ratio->getValue(), float(s->stepNormalized(step - 1)));
            // The default is the saved ratio, not the current one, so an edited step shows a value
            // that differs from its default.
            EXPECT_FLOAT_EQ(ratio->getDefaultValue(), float(s->savedStepNormalized(step - 1)));
        } else {
            // The tonic's frequency is spread linearly over 0.001 to 22000: 440 would give about
            // 0.02.
            EXPECT_FLOAT_EQ(freq->getValue(), float((s->getRefFreq() - 0.001) / 21999.999));
        }
    }
}

} // namespace

namespace {

// The cell with the tag in the shown row, null when that row has no view.
CControl* shownCell(TuningTable* t, int row, long tag) {
    // Both row and tag must match, because a step mapped to several keys has the same tags in more
    // than one row.
    for (nTableRow* r : t->getRows())
        if (!r->isHidden() && r->getRowIndex() == row)
            for (CView* v : r->getCells())
                if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() == tag) return c;
    return nullptr;
}

TEST_F(TuningTableTest, TabIntoARowOutOfViewScrollsItInAndFocusesAtOnce) {
    addColumns(table);
    // With 2048 rows the table can show only a few at a time, so most steps have no view until
    // they are scrolled in.
    restoreScale(2047);
    rebuild(2048, false);
    CBitmap bm(1000, 600);
    frame->renderToDIB(bm, 1); // lays out the scroll bars
    // The first case starts in the last row, and its cell exists only once that row has been
    // scrolled into view.
    table->scrollToRow(2047);
    frame->renderToDIB(bm, 1);
    struct Case {
        int fromRow;
        long fromTag;
        bool reverse;
        int toRow;
        long toTag;
    };
    // Tag 4047 is the ratio of step 2047. The step after it is tag 5001 in row 1, because the
    // tonic's row has no stop in the unit column.
    const Case cases[] = {
        {2047, 2000 + 2047, false, 1, 5001}, // the walk turns to the first step's unit cell
        {1, 5001, true, 2047, 2000 + 2047},  // and back to the last row's ratio
        {2047, 11000 + 2047, false, 2047, 11000 + 2047},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toTag);
        CControl* from = shownCell(table, c.fromRow, c.fromTag);
        ASSERT_NE(from, nullptr);
        frame->setFocusView(from);
        const auto start = std::chrono::steady_clock::now();
        // The call reports the key as handled even at the end of the walk, where the focus stays
        // on the same cell.
        EXPECT_TRUE(table->advanceNextFocusView(from, c.reverse));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        // Looked up afresh, because scrolling hands the views to other rows and the old pointer
        // may now show a different step.
        CControl* to = shownCell(table, c.toRow, c.toTag);
        ASSERT_NE(to, nullptr);
        if (c.toTag != c.fromTag) {
            EXPECT_EQ(frame->getFocusView(), to);
        }
        // Arriving by Tab also selects the row. When the walk stays where it is, no selection is
        // required.
        EXPECT_TRUE(table->isRowSelected(c.toRow) || c.toTag == c.fromTag);
    }
    // The focus is released while the cell still exists, before TearDown removes the views.
    frame->setFocusView(nullptr);
}

} // namespace

namespace {

// Records the drags it would start instead of starting them.
class DragRecordingTable : public TuningTable {
public:
    using TuningTable::TuningTable;
    long doDrag(CDropSource* source, const CPoint&, CBitmap* image) override {
        // The bytes are copied, because the source belongs to the caller and may be gone when the
        // test reads them.
        for (const auto& item : source->all()) items.emplace_back(item.data.begin(), item.data.end());
        imageWidth = image ? image->getWidth() : 0;
        ++drags;
        return 0;
    }
    std::vector<std::string> items;
    int imageWidth = 0;
    int drags = 0;
};

TEST_F(TuningTableTest, ARowPressedOutsideItsValuesDragsTheSelectedStepsOut) {
    frame->removeView(table);
    auto* t = new DragRecordingTable(CRect(0, 0, 960, 129 * 4), frame, 581, nullptr, nullptr, plug,
                                     getFont("Montserrat-Bold"));
    frame->addView(t);
    // The fixture's helpers work through this member, so it has to point at the new table before
    // rebuild or the selection checks are used.
    table = t;
    addColumns(t);
    struct Case {
        const char* name;
        std::vector<int> selected;
        int row;
        CCoord x; // 40: the STEP column; 250: the RATIO value
        CCoord moveBy;
        int rows; // 16: rows past the period stand for steps no longer there
        const char* list;     // nullptr: no drag
    };
    // Five pixels start a drag and three do not. With 16 rows, row 14 can be selected, but step 14
    // is not in the twelve-step scale, so there is nothing to drag.
    const Case cases[] = {
        {"several steps", {2, 3, 4}, 3, 40, 5, 13, "[2,3,4]"},
        {"three pixels do not start it", {2, 3, 4}, 3, 40, 3, 13, nullptr},
        {"a press on a value text drags the value", {3}, 3, 250, 12, 13, nullptr},
        {"a stale row", {14}, 14, 40, 8, 16, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(c.rows, false);
        table->selectStep(-1);
        for (int s : c.selected) table->setStepSelected(s, true);
        t->items.clear();
        t->drags = 0;
        // A second is more than a double click allows, so the presses of two cases are not joined
        // into one.
        clock.advance(1000);
        CPoint p(c.x, c.row * 24 + 12);
        frame->onMouseDown(p, kLButton);
        CPoint q(c.x + c.moveBy, p.v);
        frame->onMouseMoved(q, kLButton);
        frame->onMouseUp(q, kLButton);
        if (!c.list) {
            EXPECT_EQ(t->drags, 0);
            continue;
        }
        ASSERT_EQ(t->drags, 1);
        ASSERT_EQ(t->items.size(), 1u);
        JsonPtr json(jsonParse(t->items[0].c_str()));
        ASSERT_TRUE(json);
        EXPECT_EQ(std::string(JsonText(jsonPrintUnformatted(jsonGetObjectItem(json.get(), "tuningtable"))).get()),
                  c.list);
        EXPECT_GT(t->imageWidth, 20);
        // The whole selection stays selected: the press on a selected row waited for its release.
        for (int s : c.selected) EXPECT_TRUE(table->isStepSelected(s)) << s;
    }
    // The image is the text in one line, in the text colour.
    table->selectStep(-1);
    for (int s : {0, 2, 3, 4, 12}) table->setStepSelected(s, true);
    CDIB* image = table->makeDragImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(table->dragImageText(), "Steps Tonic, 2-4, Period");
    // A width of over four times the height rules out text broken into several lines.
    EXPECT_GT(image->getWidth(), image->getHeight() * 4);
    // The caller owns the returned image and has to release it.
    image->forget();
    table->selectStep(-1);
    EXPECT_EQ(table->makeDragImage(), nullptr);
}

} // namespace

namespace {

TEST_F(TuningTableTest, AResetClickOnAValuePostsItsResetOnly) {
    addColumns(table);
    struct Case {
        const char* name;
        int row;
        CCoord x;
        bool edited;
        int posts;
        // A saved value still takes the click, though there is nothing to reset, so the selection
        // stays empty. The tonic's disabled ratio does not take it, and the row flips to selected.
        int selected; // a click no value took flips the row's selection instead
    };
    const Case cases[] = {
        {"edited step, ratio", 3, 250, true, 1, 0},
        {"edited step, interval", 3, 800, true, 1, 0},
        {"step as saved", 4, 250, false, 0, 0},
        {"tonic ratio, never enabled", 0, 250, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restoreScale(12);
        // Row 3 shows step 3, whose ratio has index 2.
        if (c.edited) plug->getActiveScale().lock()->setStepRatio(c.row - 1, 7, 6, true);
        rebuild(13, false);
        table->selectStep(-1);
        posted.clear();
        clock.advance(1000);
        CPoint p(c.x, c.row * 24 + 12);
        frame->onMouseDown(p, kLButton | kControl);
        frame->onMouseUp(p, kLButton | kControl);
        // Asserted, since the next lines read the first entry, which exists only if the count is
        // right.
        ASSERT_EQ(int(posted.size()), c.posts);
        if (c.posts) {
            EXPECT_EQ(posted[0]->kind, EDLKind::kRatio);
        }
        EXPECT_EQ(table->countSelectedRows(), c.selected);
    }
}

} // namespace

namespace {

// The shown view of a row, null when none.
TuningTableRow* viewOfRow(TuningTable* t, int row) {
    // Hidden views are skipped because they may still hold the index of a row they showed earlier.
    for (nTableRow* r : t->getRows())
        if (!r->isHidden() && r->getRowIndex() == row) return dynamic_cast<TuningTableRow*>(r);
    return nullptr;
}

// What the table tells the editor, in order: "h,s,k" commands and "tooltip".
struct RecordingNotices : TableNotices {
    // Both kinds of notice go into one list, so the tests can check their order against each other
    // as well.
    void queueCommand(int h, int s, int k) override {
        told.push_back(std::to_string(h) + "," + std::to_string(s) + "," + std::to_string(k));
    }
    void updateGraphTooltip() override { told.push_back("tooltip"); }
    bool showSelectedHarmonics() const override { return showSelected; }
    bool isStepSounding(int step) const override { return sounding.count(step) > 0; }
    std::vector<std::string> told;
    bool showSelected = false;
    std::set<int> sounding;
};

TEST_F(TuningTableTest, EverySelectionChangeTellsTheEditor) {
    addColumns(table);
    RecordingNotices notices;
    table->setNotices(&notices);
    auto click = [&](int row, long buttons) {
        clock.advance(1000);
        CPoint p(40, row * 24 + 12);
        frame->onMouseDown(p, buttons);
        frame->onMouseUp(p, buttons);
    };
    table->setKeysEnabled(true);
    auto key = [&](unsigned char virt) {
        VstKeyCode k{};
        k.virt = virt;
        table->onKeyDown(k);
    };
    // This pair means that the selection as a whole has changed: a command without a step, then
    // the tooltip.
    const std::vector<std::string> changed{"-1,-1,3", "tooltip"};
    struct Case {
        const char* name;
        bool showSelected;
        std::vector<int> before; // selected steps
        std::function<void()> act;
        std::vector<std::string> told;
    };
    const long reset = kLButton | kControl;
    // Single steps are reported as "-1,step,0" when added and "-1,step,1" when removed, and only
    // while the harmonics of selected steps are shown. A click that changes nothing tells nothing.
    // The click at row 15 lands at y = 372, below the thirteen rows, which end at 312.
    const Case cases[] = {
        {"select a step", false, {}, [&] { table->selectStep(3); }, changed},
        {"select none", false, {3}, [&] { table->selectStep(-1); }, changed},
        {"add a step, harmonics of selected steps hidden", false, {}, [&] { table->setStepSelected(4, true); },
         {"tooltip"}},
        {"add a step, shown", true, {}, [&] { table->setStepSelected(4, true); }, {"-1,4,0", "tooltip"}},
        {"remove a step, shown", true, {4}, [&] { table->setStepSelected(4, false); }, {"-1,4,1", "tooltip"}},
        {"plain click on another row", true, {3}, [&] { click(5, kLButton); }, changed},
        {"plain click on the only selected row", true, {5}, [&] { click(5, kLButton); }, {}},
        {"plain click on one of several", false, {3, 5}, [&] { click(5, kLButton); }, changed},
        {"reset-modifier click adds, shown", true, {3}, [&] { click(5, reset); }, {"-1,5,0", "-1,-1,3", "tooltip"}},
        {"reset-modifier click removes, shown", true, {3, 5}, [&] { click(3, reset); },
         {"-1,3,1", "-1,-1,3", "tooltip"}},
        {"reset-modifier click adds, hidden", false, {3}, [&] { click(5, reset); }, changed},
        {"click below the rows", false, {3}, [&] { click(15, kLButton); }, changed},
        {"arrow down", false, {3}, [&] { key(VKEY_DOWN); }, changed},
        {"a kept rebuild", false, {3}, [&] { rebuild(13, true); }, changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(13, false);
        table->selectStep(-1);
        for (int s : c.before) table->setStepSelected(s, true);
        notices.showSelected = c.showSelected;
        // Cleared after the setup, because choosing the starting selection sends notices too.
        notices.told.clear();
        c.act();
        EXPECT_EQ(notices.told, c.told);
    }
    // A plain press on one of several selected rows tells nothing until its release selects it alone.
    rebuild(13, false);
    table->setStepSelected(3, true);
    table->setStepSelected(5, true);
    notices.told.clear();
    clock.advance(1000);
    CPoint p(40, 5 * 24 + 12);
    frame->onMouseDown(p, kLButton);
    EXPECT_TRUE(notices.told.empty());
    frame->onMouseUp(p, kLButton);
    EXPECT_EQ(notices.told, changed);
    EXPECT_EQ(selectedRows(), (std::vector<int>{5}));
    // The recorder is a local object, so the table must let go of it before the function ends.
    table->setNotices(nullptr);
}

// The STEP cell is the step label, recoloured with its row's selection.
TEST_F(TuningTableTest, TheStepCellIsAStepLabelInTheSelectionColour) {
    // Selected rows fill in the table colour.
    EXPECT_EQ(table->getSelectionFillColour(), 0xff164813u);
    addColumns(table);
    rebuild(13, false);
    table->selectStep(2);
    // Row 1 is the unselected neighbour and keeps the column's own colour; row 2 takes the
    // selected one.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        nTableRow* view = viewOfRow(table, row);
        ASSERT_NE(view, nullptr);
        auto* label = dynamic_cast<StepLabel*>(view->getCells()[0]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getColour(), row == 2 ? table->getSelectedTextColour() : 0xff808080u);
    }
    // A recycled view keeps its label and takes the colour of the row it shows now.
    table->selectStep(-1);
    rebuild(13, true);
    // The view is looked up again after the rebuild, as row 2 may now be shown by another one.
    auto* label = dynamic_cast<StepLabel*>(viewOfRow(table, 2)->getCells()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getColour(), 0xff808080u);
}

// On OpenGL a sounding step's rows carry a disc left in the STEP cell, made
// once per size; the period never sounds; a software pass shows none.
TEST_F(TuningTableTest, ASoundingStepShowsItsDiscOnOpenGLOnly) {
    // The disc's rectangle is 6.5 wide. Scaled by 1.25 that is 8.125, and the bitmap takes the
    // whole pixels: 6 at scale 1 and 8 at 1.25.
    EXPECT_EQ(TuningTableRow::soundingDiscPixels(1.0f), 6);
    EXPECT_EQ(TuningTableRow::soundingDiscPixels(1.25f), 8);
    EXPECT_EQ(TuningTableRow::soundingDiscRect(CRect(0, 48, 960, 72), 24), CRect(9, 57.5, 15.5, 64));
    addColumns(table);
    rebuild(13, false);
    RecordingNotices notices;
    notices.sounding = {2};
    table->setNotices(&notices);
    auto* row = viewOfRow(table, 2);
    ASSERT_NE(row, nullptr);
    CBitmap bm(960, 600);
    CDrawContext sw(bm);
    // The step is already sounding here, so the missing disc is due to the software context alone.
    row->drawRect(&sw, row->getViewSize());
    EXPECT_EQ(row->soundingDisc(), nullptr);

    std::string reason;
    // The checks above need no OpenGL and have run by now; only the pixel checks are skipped where
    // it is not available.
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    constexpr int W = 120, H = 160;
    auto gl = VSTGUI::EglHeadless::create(W, H, &reason);
    ASSERT_TRUE(gl) << reason;
    ASSERT_TRUE(gl->makeCurrent());
    // Bitmaps go through OpenGL as an OpenGL frame has them drawn.
    struct GLBitmaps {
        // The hook and the flag are global. The destructor puts both back on any way out,
        // including an assertion that returns early.
        GLBitmaps() : hook(drawBitmapHook), enabled(openGLEnabled) {
            drawBitmapHook = glDrawBitmapHook;
            openGLEnabled = true;
        }
        ~GLBitmaps() {
            drawBitmapHook = hook;
            openGLEnabled = enabled;
        }
        DrawBitmapHook hook;
        bool enabled;
    } glBitmaps;
    struct Case {
        const char* name;
        int row;
        float scale;
        bool disc;
    };
    const Case cases[] = {
        {"sounding", 2, 1.0f, true},
        {"silent", 3, 1.0f, false},
        {"sounding, scale 2", 2, 2.0f, true},
    };
    const CDIB* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* view = viewOfRow(table, c.row);
        ASSERT_NE(view, nullptr);
        // At scale 2 the surface covers 60 by 80 units, enough for row 2 at 48 to 72.
        auto ctx = std::make_unique<CGLContext>(W, H, c.scale);
        ctx->beginFrame(false);
        view->drawRect(ctx.get(), view->getViewSize());
        // Drawing has to be finished before the pixels are read back.
        glFinish();
        std::vector<uint8_t> px(size_t(W) * H * 4);
        gl->readPixels(px.data(), W * 4, W, H);
        // The disc's middle, in device pixels.
        const CRect r = TuningTableRow::soundingDiscRect(view->getViewSize(), 24);
        // For row 2 the middle is 12.25, 60.75: pixel 12, 60 at scale 1 and 24, 121 at scale 2.
        const int x = int((r.left + r.right) / 2 * c.scale), y = int((r.top + r.bottom) / 2 * c.scale);
        ASSERT_LT(y, H);
        const uint8_t* p = &px[(size_t(y) * W + size_t(x)) * 4]; // BGRA
        EXPECT_EQ(view->lastContentScale(), c.scale);
        if (c.disc) {
            ASSERT_NE(view->soundingDisc(), nullptr);
            // The scale went from 1 to 2 in the last case, so the view has to replace its bitmap
            // by one of the new size.
            EXPECT_EQ(view->soundingDiscSize(), TuningTableRow::soundingDiscPixels(c.scale));
            EXPECT_NEAR(p[2], 198, 3);
            EXPECT_NEAR(p[1], 175, 3);
            EXPECT_NEAR(p[0], 139, 3);
        } else {
            EXPECT_EQ(view->soundingDisc(), nullptr);
            // The silent row leaves the pixel black, which shows that the colour in the other
            // cases comes from the disc.
            EXPECT_EQ(p[0] + p[1] + p[2], 0);
        }
        if (c.disc && c.scale == 1.0f) {
            // Drawn again at the same size: the same bitmap.
            first = view->soundingDisc();
            view->drawRect(ctx.get(), view->getViewSize());
            EXPECT_EQ(view->soundingDisc(), first);
        }
        // The drawing context goes while the OpenGL context it used is still current.
        ctx.reset();
    }
    // Without an editor to ask, nothing sounds.
    table->setNotices(nullptr);
    EXPECT_FALSE(table->isStepSounding(2));
    gl->doneCurrent();
}

} // namespace

namespace {

// A modified press on an enabled value is the value's (a fine drag, a unit
// switch): the selection rules apply only to presses that no value took.
// (The drag itself needs the editor's gesture: the driver scripts show it.)
TEST_F(TuningTableTest, AModifiedPressOnAValueLeavesTheSelection) {
    addColumns(table);
    rebuild(13, false);
    struct Case {
        const char* name;
        CCoord x; // 250: the RATIO value; 40: the STEP label
        long mods;
        std::vector<int> selected;
    };
    // The value keeps a modified press to itself, so row 2 stays the only selected row. On the
    // label Shift extends from row 2 to row 4, and Ctrl adds row 4 alone.
    const Case cases[] = {
        {"plain on a value", 250, 0, {4}},
        {"Shift on a value", 250, kShift, {2}},
        {"Ctrl+Shift on a value", 250, kShift | kControl, {2}},
        {"Shift on the label", 40, kShift, {2, 3, 4}},
        {"Ctrl on the label", 40, kControl, {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->selectStep(-1);
        clock.advance(1000);
        CPoint p0(40, 2 * 24 + 12);
        frame->onMouseDown(p0, kLButton); // the click order starts at row 2
        frame->onMouseUp(p0, kLButton);
        // Keeps the second press from counting as a double click, which would bring back an
        // earlier selection.
        clock.advance(1000);
        CPoint p(c.x, 4 * 24 + 12);
        frame->onMouseDown(p, kLButton | c.mods);
        frame->onMouseUp(p, kLButton | c.mods);
        EXPECT_EQ(selectedRows(), c.selected);
    }
    EXPECT_TRUE(posted.empty());
}

// The table's reads of the scale (rebuilds, the idle refresh, drawing, the
// drag text and image) while the worker applies the table's own entries and
// ratio entries another thread pushes: the reads take the scale's lock, so a
// race detector run reports nothing.
TEST_F(TuningTableTest, ReadsTheScaleWhileTheWorkerAppliesEntries) {
    addColumns(table);
    rebuild(13, false);
    // Read once before the thread starts, so both threads use a plain number and the pusher need
    // not ask for it.
    const int scale = plug->getActiveScaleIndex();
    std::thread pusher([&] {
        for (int i = 0; i < 200; ++i) {
            const int step = i % 11;
            // Indices run from 0 to 10, so the period is left alone. Each ratio stays within 0.06
            // of its equal step: i = 13 gives index 2 and 2^(3.06/12), about 1.193.
            plug->pushEntry(makeRatioEDLEntry(scale, std::pow(2.0, (step + 1 + 0.01 * (i % 7)) / 12.0), 1.0, 1, step));
        }
    });
    CBitmap bm(1000, 600);
    for (int i = 0; i < 30; ++i) {
        // The two steps are three apart, counted round the eleven, so they differ in each pass and
        // stay between 1 and 11.
        table->selectStep(1 + i % 11);
        table->setStepSelected(1 + (i + 3) % 11, true);
        rebuild(13, true);
        table->refreshRowValues();
        // Drawing reads the scale as well, so it has to run inside the loop while the entries are
        // being applied.
        frame->renderToDIB(bm, 1);
        CDropSource source;
        table->fillDragSource(&source);
        // With a selection the image exists, and each one must be released here or thirty of them
        // would leak.
        if (CDIB* image = table->makeDragImage()) image->forget();
        // The table's kept entries reach the worker as the editor would push them.
        for (auto& e : posted) plug->pushEntry(std::move(e));
        // The entries have been moved from, so what is left is empty and must not be pushed again
        // in the next pass.
        posted.clear();
    }
    // The thread uses locals of this function by reference, and destroying a thread that was not
    // joined ends the program.
    pusher.join();
    // Waits until the worker has applied what both threads pushed, so the test does not end while
    // entries are still changing the scale.
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(10)));
}

} // namespace
