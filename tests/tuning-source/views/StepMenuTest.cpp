// The tuning table's step menu: what each kind of row offers, and the entries
// each choice posts, in order.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/COptionMenu.h"
#include "tests/tuning-source/views/TuningTableFixture.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

using namespace zirade;
using namespace VSTGUI;

namespace {

// Drives the tuning table's row menu by simulated right clicks and checks both the text the popup
// showed and the entries that land in posted. A scripted driver stands in for the user: it records
// each popup and answers it with a path of entry indices. Rows count from the tonic at 0 to the
// period at 12, while step indices in the posted ratios start at the row after the tonic, so row 3
// is step index 2. Tests open the menu first, look up a path in the menu left behind, then open it
// again with that path.
class StepMenuTest : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this stops the
        // rest of the set-up from running on a half-built fixture.
        ASSERT_FALSE(HasFatalFailure());
        setMenuDriver(&driver);
        rebuild(13, false);
    }
    void TearDown() override {
        // The driver is a member of this fixture, so its pointer is withdrawn before the fixture
        // goes away.
        setMenuDriver(nullptr);
        TableFixture::TearDown();
    }
    // Right click on a row: the step menu as the popup showed it; path chooses an entry.
    std::string open(int row, std::vector<long> path = {}) {
        driver.record.clear();
        driver.answers.clear();
        // Queued before the click, because the popup takes its answer while onMouseDown runs. The
        // empty default path is used to look at the menu without choosing.
        driver.answers.push_back(path);
        clock.advance(1000);
        // Rows are 24 high and the click lands mid-row: row 3 spans 72 to 96 and is hit at 84.
        CPoint p(40, row * 24 + 12);
        frame->onMouseDown(p, kRButton);
        return driver.record.empty() ? "" : driver.record.front();
    }
    // The path to the entry titled so in the step menu (one level of sub-menus).
    std::vector<long> pathTo(const std::string& title, const std::string& sub = "") {
        // Searches the menu built by the last open(), so open() has to come first. Titles must
        // match exactly, and an empty path means there was no match.
        COptionMenu* menu = table->getRowMenu();
        for (long i = 0; i < menu->getNbEntries(); ++i) {
            if (sub.empty() && title == menu->getEntry(i)) return {i};
            // The sub-menu is fetched in the loop condition, so an entry without one ends the loop
            // at once.
            if (!sub.empty() && sub == menu->getEntry(i))
                for (long j = 0; COptionMenu* s = menu->getSubMenu(i); ++j) {
                    if (j >= s->getNbEntries()) break;
                    if (title == s->getEntry(j)) return {i, j};
                }
        }
        return {};
    }
    // Opens the menu, then chooses the entry by its title.
    void choose(int row, const std::string& title, const std::string& sub = "") {
        open(row);
        const std::vector<long> path = pathTo(title, sub);
        // Returns from this helper only; the calling test carries on after the failure.
        ASSERT_FALSE(path.empty()) << title;
        // Cleared between the two openings, so that posted holds just what the choice itself
        // caused.
        posted.clear();
        open(row, path);
    }
    std::vector<int> kinds() const {
        std::vector<int> out;
        for (const auto& e : posted) out.push_back(e->kind);
        return out;
    }
    template <class T>
    const T* entry(size_t i) const {
        return i < posted.size() ? dynamic_cast<const T*>(posted[i].get()) : nullptr;
    }
    // Takes a row number and changes the scale directly, without going through the menu: row 7
    // sets step index 6.
    void setStep(int k, double num, double den) { plug->getActiveScale().lock()->setStepRatio(k - 1, num, den, true); }

    ScriptedMenuDriver driver;
};

TEST_F(StepMenuTest, EachKindOfRowOffersItsOwnEntries) {
    struct Case {
        const char* name;
        std::vector<int> selected; // empty: the clicked row alone
        int row;
        std::vector<const char*> has;
        std::vector<const char*> hasNot;
    };
    // In the recorded text "|" separates entries and ">" marks a sub-menu. An expectation with
    // quotes at both ends pins the whole menu; the others match only a part of it.
    const Case cases[] = {
        {"tonic", {}, 0, {"\"Insert step after>|Set as ref freq\""}, {"Delete", "Macro"}},
        {"step", {}, 3,
         {"Insert step>|Delete step|Reset step|Invert ratio|Snap to ratio|", "Set as ref freq|Set mode from selected step",
          "Macro>"},
         {"Reset steps"}},
        {"period", {}, 12, {"Insert step>|Reset step|Invert ratio", "Set as ref freq|Macro>"}, {"Delete", "Set mode"}},
        {"several as saved", {2, 5, 12}, 5, {"\"Delete steps|Invert ratios|Snap to ratios|Macro>\""}, {"Reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the selection of the previous case, since setStepSelected adds rows one by one.
        table->selectStep(-1);
        for (int s : c.selected) table->setStepSelected(s, true);
        const std::string menu = open(c.row);
        for (const char* h : c.has) EXPECT_NE(menu.find(h), std::string::npos) << h << " in " << menu;
        for (const char* h : c.hasNot) EXPECT_EQ(menu.find(h), std::string::npos) << h << " in " << menu;
    }
    // The period row inserts before only.
    table->selectStep(-1);
    open(12);
    COptionMenu* insert = table->getRowMenu()->getSubMenu(0);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(describeMenuEntries(*insert), "Before>");
    // "Reset step" is there but disabled while the step is as saved; "Reset steps" comes with a changed step.
    open(3);
    const std::vector<long> reset = pathTo("Reset step");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_FALSE(table->getRowMenu()->isEntryEnabled(reset[0]));
    // One changed step among the selected rows is enough for "Reset steps" to appear: row 5 is
    // changed here, row 2 is still as saved.
    setStep(5, 7, 5);
    table->selectStep(2);
    table->setStepSelected(5, true);
    EXPECT_NE(open(5).find("Delete steps|Reset steps|"), std::string::npos);
}

TEST_F(StepMenuTest, DeleteSkipsTonicAndPeriodAndComesAfterTheAdjusters) {
    struct Case {
        std::vector<int> selected;
        std::vector<int> removed; // step indices
    };
    // Rows 0 and 12 drop out and the rest shift down by one, so rows 0, 3 and 12 give step index
    // 2. With only tonic and period selected, both entries are still posted, the removal with no
    // ratios.
    const Case cases[] = {
        {{0, 3, 12}, {2}},
        {{0, 12}, {}},
        {{7, 2}, {1, 6}}, // row order
    };
    for (const Case& c : cases) {
        table->selectStep(-1);
        for (int s : c.selected) table->setStepSelected(s, true);
        // The click goes to a row that is already selected, so the menu acts on the whole
        // selection.
        choose(c.selected.back(), "Delete steps");
        ASSERT_EQ(kinds(), (std::vector<int>{EDLKind::kApplyAdjusters, EDLKind::kTuningTable}));
        const auto* e = entry<TuningTableEDLEntry>(1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->action, TuningTableEDLEntry::kRemove);
        std::vector<int> removed;
        for (const StepRatio& r : e->ratios) removed.push_back(r.step);
        EXPECT_EQ(removed, c.removed);
    }
}

TEST_F(StepMenuTest, InsertNamesTheNewStepAndSelectsIt) {
    struct Case {
        int row;
        const char* sub;
        const char* title;
        int midLog;
        int index;
    };
    // Inserting before row 5 gives the new step index 4, the place row 5 held; inserting after it
    // gives 5. After the tonic the new step is index 0.
    const Case cases[] = {
        {5, "Insert step", nullptr, 0, 4}, // Before, by ratio
        {5, "Insert step", nullptr, 1, 5}, // After, in the unit
        {0, "Insert step after", "Mid ratio/frequency", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        table->selectStep(-1);
        open(c.row);
        std::vector<long> path = pathTo(c.sub);
        ASSERT_EQ(path.size(), 1u);
        COptionMenu* sub = table->getRowMenu()->getSubMenu(path[0]);
        if (c.title) {
            // The tonic's sub-menu lists the insert choices directly, so its path has two parts
            // where other rows need three.
            path.push_back(0);
        } else {
            // Before is the first sub-menu, After the second; then by ratio or in the unit.
            path.push_back(c.index == c.row - 1 ? 0 : 1);
            COptionMenu* side = sub->getSubMenu(path[1]);
            ASSERT_NE(side, nullptr);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(std::string(side->getEntry(1)).rfind("Mid ", 0), 0u);
            path.push_back(c.midLog);
        }
        posted.clear();
        open(c.row, path);
        ASSERT_EQ(kinds(), (std::vector<int>{EDLKind::kApplyAdjusters, EDLKind::kTuningTable}));
        const auto* e = entry<TuningTableEDLEntry>(1);
        EXPECT_EQ(e->action, TuningTableEDLEntry::kInsertSingleTable);
        EXPECT_EQ(e->midLog, c.midLog);
        ASSERT_EQ(e->ratios.size(), 1u);
        EXPECT_EQ(e->ratios[0].step, c.index);
        // The selection holds rows, not step indices, hence one more than the new step's index.
        EXPECT_EQ(e->selection, std::vector<int32_t>{c.index + 1});
        EXPECT_EQ(e->refKey, -1);
    }
}

TEST_F(StepMenuTest, StepEditsPostOnlyWhatChanges) {
    setStep(7, 3, 2);
    setStep(4, 5, 4);
    struct Case {
        const char* name;
        std::vector<int> selected;
        const char* title;
        std::vector<int> steps; // step indices of the posted ratios; empty: nothing posted
    };
    // Rows 4 and 7 already hold whole-number ratios, so snapping them posts nothing, not even the
    // adjusters entry. Reset leaves out row 3, which is as saved. Keep the invert case last: the
    // check after the loop reads what it posted.
    const Case cases[] = {
        {"snap of whole steps", {4, 7}, "Snap to ratios", {}},
        {"snap of an equal step", {3}, "Snap to ratio", {2}},
        {"reset of changed steps only", {3, 4, 7}, "Reset steps", {3, 6}},
        {"invert", {7}, "Invert ratio", {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->selectStep(-1);
        for (int s : c.selected) table->setStepSelected(s, true);
        choose(c.selected.back(), c.title);
        if (c.steps.empty()) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        // These edits arrive as a group even when a single step changes.
        ASSERT_EQ(kinds(), (std::vector<int>{EDLKind::kApplyAdjusters, EDLGroupEntry().kind}));
        const auto* group = entry<EDLGroupEntry>(1);
        std::vector<int> steps;
        for (const auto& e : group->entries)
            if (auto* r = dynamic_cast<const RatioEDLEntry*>(e.get())) steps.push_back(r->step);
        EXPECT_EQ(steps, c.steps);
    }
    // 3/2 inverted is 4/3 within the octave.
    const auto* inverted = dynamic_cast<const RatioEDLEntry*>(entry<EDLGroupEntry>(1)->entries.front().get());
    // 2/3 lies below 1 and is doubled to 4/3. This relies on row 7 still holding 3/2, so the
    // entries posted by the reset case must not have altered the scale.
    EXPECT_DOUBLE_EQ(inverted->num / inverted->den, 4.0 / 3.0);
}

TEST_F(StepMenuTest, AnApproximationEqualToTheStepPostsNothing) {
    const std::string menu = open(7); // 2^(7/12), near 3/2
    const std::vector<long> at = pathTo("Best approximations");
    ASSERT_EQ(at.size(), 1u) << menu;
    ASSERT_GE(table->getRowMenu()->getSubMenu(at[0])->getNbEntries(), 1);
    const StepMenuEntry* first = table->getStepMenu().find(kStepMenuApproximations, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->action, StepAction::Approximation);
    // Copied out now, because the values are still needed after the table has handled further
    // choices.
    const double num = first->num, den = first->den;
    // The title is only shown: the ratio comes from the entry kept beside it.
    EXPECT_EQ(std::string(table->getRowMenu()->getSubMenu(at[0])->getEntry(0)).rfind(
                  std::to_string(int64_t(num)) + "/" + std::to_string(int64_t(den)), 0),
              0u);
    posted.clear();
    // The handler is called directly below, without a click, so the row has to be selected by
    // hand.
    table->selectStep(7);
    COptionMenu* sub = table->getRowMenu()->getSubMenu(at[0]);
    sub->setValue(0);
    table->menuValueChanged(sub);
    ASSERT_EQ(kinds(), (std::vector<int>{EDLKind::kApplyAdjusters, EDLKind::kRatio}));
    const auto* e = entry<RatioEDLEntry>(1);
    EXPECT_EQ(e->step, 6);
    EXPECT_EQ(e->num, num);
    EXPECT_EQ(e->den, den);
    // Once the step holds that ratio, the same choice posts nothing.
    setStep(7, num, den);
    posted.clear();
    table->menuValueChanged(sub);
    EXPECT_TRUE(posted.empty());
}

TEST_F(StepMenuTest, ReferenceAndModeTakeTheAnchorStep) {
    double tonic = 0, third = 0;
    {
        auto s = plug->getActiveScale().lock();
        tonic = s->stepFrequency(0);
        // stepFrequency counts the tonic as 0, so its argument equals the row number, unlike the
        // step indices in posted ratios.
        third = s->stepFrequency(3);
    }
    choose(0, "Set as ref freq");
    // The reference frequency is posted alone, with no adjusters entry before it.
    ASSERT_EQ(kinds(), std::vector<int>{EDLKind::kRefFreq});
    EXPECT_DOUBLE_EQ(entry<RefFreqEDLEntry>(0)->freq, tonic);
    table->selectStep(-1);
    choose(3, "Set as ref freq");
    EXPECT_DOUBLE_EQ(entry<RefFreqEDLEntry>(0)->freq, third);
    choose(3, "Set mode from selected step");
    ASSERT_EQ(kinds(), (std::vector<int>{EDLKind::kApplyAdjusters, EDLKind::kSetMode}));
    // The mode entry carries the row number 3, not step index 2.
    EXPECT_EQ(entry<SetModeEDLEntry>(1)->step, 3);
}

TEST_F(StepMenuTest, AChoiceWhileTheTableIsBusyIsDropped) {
    open(3);
    const std::vector<long> del = pathTo("Delete step");
    ASSERT_EQ(del.size(), 1u);
    COptionMenu* menu = table->getRowMenu();
    menu->setValue(float(del[0]));
    std::promise<void> held, done;
    // The lock is held on a second thread, so the choice made on the test's thread finds the table
    // taken.
    std::thread holder([&] {
        table->lock();
        held.set_value();
        done.get_future().wait();
        table->unlock();
    });
    // Waits until the lock is really held; otherwise the choice could get in first.
    held.get_future().wait();
    posted.clear();
    // Must return without waiting for the lock, because the holder is released only further down;
    // a blocking call would hang the test.
    table->menuValueChanged(menu);
    EXPECT_TRUE(posted.empty());
    // Has to come before join, as the holder waits for it before unlocking.
    done.set_value();
    holder.join();
    table->menuValueChanged(menu);
    // The same choice now posts its two entries, which shows that the lock alone caused the drop
    // and that the dropped choice was not queued for later.
    EXPECT_EQ(posted.size(), 2u);
}

} // namespace
