// The macro assignment menus: their wording and forms, and the groups their
// choices post, including choices the lists no longer allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"
#include "platform/gui/COptionMenu.h"
#include "tests/tuning-source/views/TuningTableFixture.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/views/MacroAssignmentMenu.h"

using namespace zirade;
using namespace VSTGUI;

namespace {

// Fixture that plays the user's part: a scripted driver records the text of each popup and answers
// it with a queued path of entry indexes, while the tests read what the table posts from posted.
// Two numberings meet here. Steps given to open(), choose() and setStep() count from 1, but steps
// inside posted entries count from 0, so editing step 3 shows up as reset:2.
class MacroMenuTest : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so this check stops
        // here before the table is used.
        ASSERT_FALSE(HasFatalFailure());
        setMenuDriver(&driver);
        rebuild(13, false);
    }
    void TearDown() override {
        // The driver is a member of this fixture, so the global pointer to it has to go before the
        // fixture is destroyed.
        setMenuDriver(nullptr);
        // The lists are reached through plug, so they are emptied ahead of the base teardown.
        clearMacros();
        TableFixture::TearDown();
    }
    // Empties both lists from the end, each under its own lock, which is released before the next
    // list is taken.
    void clearMacros() {
        for (Macros* list : {global(), inScale()}) {
            std::lock_guard<Macros> lock(*list);
            while (list->count()) list->removeMacro(list->count() - 1);
        }
    }
    Macros* global() { return plug->globalMacroList(); }
    // Looked up again on each call, so it follows the active scale. The shared owner from lock()
    // ends with the expression, and the returned address then relies on the scale being kept alive
    // elsewhere.
    Macros* inScale() { return &plug->getActiveScale().lock()->macros; }
    // Appends a macro and returns it for further setup. It takes the list's lock itself, so
    // callers here do not hold it, and the returned pointer is used after the lock is released.
    Macro* add(Macros* list, int kind, bool bypass = false) {
        std::lock_guard<Macros> lock(*list);
        list->insertNewMacro(list->count(), kind);
        Macro* m = list->at(list->count() - 1);
        m->bypass = bypass;
        return m;
    }
    // k counts from 1 while the scale counts from 0: setStep(3, 7, 6) sets index 2 to 7/6.
    void setStep(int k, double num, double den) { plug->getActiveScale().lock()->setStepRatio(k - 1, num, den, true); }
    // Selects the steps, then right-clicks the last: the step menu's text.
    std::string open(const std::vector<int>& steps, std::vector<long> path = {}) {
        table->selectStep(-1);
        for (int s : steps) table->setStepSelected(s, true);
        driver.record.clear();
        driver.answers.clear();
        // One answer is queued for the popup to come. The default empty path serves tests that
        // open the menu just to read it.
        driver.answers.push_back(path);
        // choose() clicks twice on the same spot, so the clock moves on between one click and the
        // next.
        clock.advance(1000);
        // Rows are 24 high and the click lands mid-row: step 3 gives y = 84, between 72 and 96.
        // The last element decides the row, so steps must not be empty.
        CPoint p(40, steps.back() * 24 + 12);
        frame->onMouseDown(p, kRButton);
        return driver.record.empty() ? "" : driver.record.front();
    }
    // Follows entry titles (by their start) from the step menu down.
    std::vector<long> path(const std::vector<std::string>& titles) {
        std::vector<long> out;
        // Reads the row menu as it was last built, so open() has to come first.
        COptionMenu* menu = table->getRowMenu();
        // Matching by prefix lets "Add selected steps to existing bend" find its entry with or
        // without " and reset" at the end. The first match wins: {"Macro", "Create new switch"}
        // gives the index of Macro, then 1.
        for (const std::string& t : titles) {
            long found = -1;
            for (long i = 0; menu && i < menu->getNbEntries() && found < 0; ++i)
                if (std::string(menu->getEntry(i)).rfind(t, 0) == 0) found = i;
            // One missing title voids the whole path, so a caller sees either a full path or an
            // empty one. The menu test in the loop covers titles that go on below an entry without
            // a submenu.
            if (found < 0) return {};
            out.push_back(found);
            menu = menu->getSubMenu(found);
        }
        return out;
    }
    COptionMenu* sub(const std::vector<std::string>& titles) {
        COptionMenu* menu = table->getRowMenu();
        for (long i : path(titles)) menu = menu->getSubMenu(i);
        // With a title not found the loop above does not run and menu is still the root, so the
        // path is checked again to return null instead of the wrong menu.
        return path(titles).empty() ? nullptr : menu;
    }
    // Chooses by titles on a menu opened for the steps.
    void choose(const std::vector<int>& steps, const std::vector<std::string>& titles) {
        // The first opening builds the menu so that titles can be turned into indexes; the second,
        // for the same steps, is answered with them.
        open(steps);
        const std::vector<long> at = path(titles);
        ASSERT_FALSE(at.empty()) << titles.back();
        // Cleared between the two openings, so posted holds just what the choice itself produced.
        posted.clear();
        open(steps, at);
    }
    // The posted entries as kinds, a group's members inside brackets.
    std::string shape() const {
        // Builds text such as "36 [list:2 reset:2 macro:13]": a lone entry of kind 36, then a
        // group of three. The number is the action for macro and list entries, the zero-based step
        // for a ratio entry, and the kind for others. A ratio entry prints as reset whatever ratio
        // it carries.
        std::string out;
        for (const auto& e : posted) {
            if (!out.empty()) out += ' ';
            if (auto* g = dynamic_cast<const EDLGroupEntry*>(e.get())) {
                out += '[';
                for (const auto& m : g->entries) {
                    // Puts a space between members but none after the opening bracket.
                    if (out.back() != '[') out += ' ';
                    if (auto* me = dynamic_cast<const MacroEDLEntry*>(m.get()))
                        out += "macro:" + std::to_string(me->action);
                    else if (auto* le = dynamic_cast<const MacroListEDLEntry*>(m.get()))
                        out += "list:" + std::to_string(le->action);
                    else if (auto* r = dynamic_cast<const RatioEDLEntry*>(m.get()))
                        out += "reset:" + std::to_string(r->step);
                    else out += std::to_string(m->kind);
                }
                out += ']';
            } else {
                out += std::to_string(e->kind);
            }
        }
        return out;
    }
    // Looks at the last posted entry because a lone entry may come before the group. Gives null
    // when nothing was posted or the last entry is no group, so tests check shape() before they
    // dereference it.
    const EDLGroupEntry* group() const {
        return posted.empty() ? nullptr : dynamic_cast<const EDLGroupEntry*>(posted.back().get());
    }

    ScriptedMenuDriver driver;
};

TEST_F(MacroMenuTest, WordingAndListsFollowTheStepsAndTheMacros) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        bool change;   // step 3 differs from its saved value
        bool macros;   // a global bend, a bypassed global switch, a scale switch
        const char* macroMenu;
    };
    // The " and reset" ending depends on the chosen steps, not on the scale as a whole: with step
    // 3 edited, steps 2 and 3 get it, steps 2 and 4 do not. The "Add" entries appear once there
    // are macros to add to.
    const Case cases[] = {
        {"this step as saved", {3}, false, false,
         "Create new bend macro for this step>|Create new switch macro for this step>"},
        {"this step edited", {3}, true, false,
         "Create new bend macro for this step and reset>|Create new switch macro for this step and reset>"},
        {"selected steps, one edited", {2, 3}, true, true,
         "Create new bend macro for selected steps and reset>|Create new switch macro for selected steps and reset>|"
         "Add selected steps to existing bend macro and reset>|Add selected steps to existing switch macro and reset>"},
        {"selected steps as saved", {2, 4}, true, false,
         "Create new bend macro for selected steps>|Create new switch macro for selected steps>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one scale and the same two lists, so an edit or macro left from the case
        // before would change the wording.
        restoreScale(12);
        clearMacros();
        if (c.change) setStep(3, 7, 6);
        if (c.macros) {
            add(global(), kMacroKindBend);
            add(global(), kMacroKindSwitch, true);
            add(inScale(), kMacroKindSwitch);
        }
        open(c.steps);
        COptionMenu* macro = sub({"Macro"});
        ASSERT_NE(macro, nullptr);
        EXPECT_EQ(describeMenuEntries(*macro), c.macroMenu);
        // A list is offered when it has a macro of the wanted kind that is not bypassed. The bend
        // is global, so "Global>" stands alone; the global switch is bypassed, so switches offer
        // just "Scale>".
        if (c.macros) {
            EXPECT_EQ(describeMenuEntries(*sub({"Macro", "Add selected steps to existing bend"})), "Global>");
            EXPECT_EQ(describeMenuEntries(*sub({"Macro", "Add selected steps to existing bend", "Global"})), "Macro 1");
            EXPECT_EQ(describeMenuEntries(*sub({"Macro", "Add selected steps to existing switch"})), "Scale>");
        }
    }
    // The editor's form: not nested, always " and reset".
    add(global(), kMacroKindBend);
    add(inScale(), kMacroKindSwitch);
    COptionMenu parent(CRect(), nullptr, 1);
    EXPECT_EQ(buildMacroAssignmentMenu(table, &parent, true, 2, plug->getActiveScaleIndex(), false), 0);
    EXPECT_EQ(describeMenuEntries(parent), "Create new>|Add to existing>");
    EXPECT_EQ(describeMenuEntries(*parent.getSubMenu(1)),
              "Add all edited steps to existing bend macro and reset>|"
              "Add all edited steps to existing switch macro and reset>");
}

TEST_F(MacroMenuTest, AFullListOffersNoNewMacro) {
    for (int i = 0; i < kNumMacros; ++i) add(global(), kMacroKindBend, true);
    open({3});
    // The global list is full and the scale's is empty, so "Scale" is the one place left for a new
    // macro.
    EXPECT_EQ(describeMenuEntries(*sub({"Macro", "Create new bend"})), "Scale");
    EXPECT_EQ(describeMenuEntries(*sub({"Macro", "Create new switch"})), "Scale");
    // The engine leaves every macro alone when an entry names the index past a full list.
    auto forced = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertRatioMod, -1, kNumMacros, 0.0, 0.0, 0, 0, -1);
    // The modification names a step so that, if it landed in some macro, that macro's stepMods
    // would no longer be empty.
    forced->ratioMods.push_back(std::make_unique<MacroStepMod>());
    forced->ratioMods.back()->steps.push_back(2);
    ASSERT_TRUE(plug->pushEntry(std::move(forced)));
    // Pushed entries are applied through the edit log, so the test waits for it before reading the
    // list.
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    {
        // The lock ends with this block and is not held while the next group is pushed and waited
        // for.
        std::lock_guard<Macros> lock(*global());
        ASSERT_EQ(global()->count(), kNumMacros);
        for (int i = 0; i < kNumMacros; ++i) EXPECT_TRUE(global()->at(i)->stepMods.empty()) << i;
    }
    // The whole "Create new" group forced onto the full list: the refused
    // insert, then the steps named into index 146, which no macro has.
    auto group = makeEDLGroupEntry();
    group->entries.push_back(makeMacroListEDLEntryWithMacro(MacroListEDLEntry::kInsertSingle, -1, kNumMacros));
    auto steps = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertRatioMod, -1, kNumMacros, 0.0, 0.0, 0, 0, -1);
    steps->ratioMods.push_back(std::make_unique<MacroStepMod>());
    steps->ratioMods.back()->steps.push_back(2);
    group->entries.push_back(std::move(steps));
    ASSERT_TRUE(plug->pushEntry(std::move(group)));
    ASSERT_TRUE(plug->waitForEditLog(std::chrono::seconds(5)));
    std::lock_guard<Macros> lock(*global());
    ASSERT_EQ(global()->count(), kNumMacros);
    for (int i = 0; i < kNumMacros; ++i) {
        EXPECT_TRUE(global()->at(i)->stepMods.empty()) << i;
        // The macros were all made as bends, so this shows that the refused insert did not change
        // the kind of an existing one.
        EXPECT_EQ(global()->at(i)->type, kMacroKindBend) << i;
    }
}

TEST_F(MacroMenuTest, ChoicesPostOneGroupInTheirOrder) {
    setStep(3, 7, 6);
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        const char* shape;
    };
    // Step 3 is edited and step 5 is not, hence a single reset:2 in each shape. Choices on the
    // global list post an entry of kind 36 ahead of the group; those on the scale do not. Two
    // steps share one macro:13 entry for a bend but take two macro:15 entries for a switch.
    const Case cases[] = {
        {"create bend, global", {"Macro", "Create new bend", "Global"}, "36 [list:2 reset:2 macro:13]"},
        {"create bend, scale", {"Macro", "Create new bend", "Scale"}, "[list:2 reset:2 macro:13]"},
        {"create switch, scale", {"Macro", "Create new switch", "Scale"}, "[list:2 reset:2 macro:15 macro:15]"},
        {"add to a global bend", {"Macro", "Add selected steps to existing bend", "Global", "Macro 1"},
         "36 [reset:2 macro:13]"},
        {"add to a scale switch", {"Macro", "Add selected steps to existing switch", "Scale", "Macro 1"},
         "[macro:15 reset:2 macro:15]"},
    };
    add(global(), kMacroKindBend);
    add(inScale(), kMacroKindSwitch);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        choose({3, 5}, c.titles);
        EXPECT_EQ(shape(), c.shape);
    }
    // The new bend comes last in its list; the edited step bends by its change, the other by 1/1.
    choose({3, 5}, {"Macro", "Create new bend", "Global"});
    const auto* list = dynamic_cast<const MacroListEDLEntry*>(group()->entries.front().get());
    EXPECT_EQ(list->scale, -1);
    // The new macro's index is the list's count. It is 1 because the choices made above left the
    // one global bend alone in its list.
    EXPECT_EQ(list->macro, 1);
    EXPECT_EQ(list->newMacroKind, kMacroKindBend);
    const auto* bend = dynamic_cast<const MacroEDLEntry*>(group()->entries.back().get());
    ASSERT_EQ(bend->ratioMods.size(), 2u);
    double num = 1, den = 1;
    plug->getActiveScale().lock()->stepChangeFromSaved(2, num, den);
    // Compares quotients, so the entry may write the same ratio with another numerator and
    // denominator.
    EXPECT_DOUBLE_EQ(bend->ratioMods[0]->amountNum / bend->ratioMods[0]->amountDen, num / den);
    EXPECT_EQ(bend->ratioMods[0]->steps, std::vector<int32_t>{2});
    EXPECT_EQ(bend->ratioMods[1]->amountNum, 1.0);
    EXPECT_EQ(bend->ratioMods[1]->steps, std::vector<int32_t>{4});
}

TEST_F(MacroMenuTest, AStepAlreadyInASwitchIsUpdatedAtTheCurrentPosition) {
    setStep(3, 7, 6);
    Macro* sw = add(inScale(), kMacroKindSwitch);
    {
        std::lock_guard<Macros> lock(*inScale());
        sw->discreteStepMods.push_back(std::make_unique<MacroDiscreteStepMod>());
        // Zero-based, so this is step 3, the one edited above and chosen below.
        sw->discreteStepMods.back()->discreteStep = 2;
    }
    // The expected position is the parameter's plain value rounded to the nearest whole number and
    // held to 0..127, so 63.6 would give 64.
    const int p = std::clamp(int(std::lround(plug->getParameterPlain(kScaleMacro0))), 0, 127);
    choose({3}, {"Macro", "Add this step to existing switch", "Scale", "Macro 1"});
    // The switch already holds the step, so its value is updated by macro:11 instead of being
    // added by macro:15, and this comes before the reset.
    ASSERT_EQ(shape(), "[macro:11 reset:2]");
    const auto* value = dynamic_cast<const MacroEDLEntry*>(group()->entries.front().get());
    EXPECT_EQ(value->stepModIndex, 0);
    EXPECT_EQ(value->discreteValIndex, p);
    // A switch stores the step's own current ratio, 7/6, where a bend stores the change from the
    // saved value.
    EXPECT_DOUBLE_EQ(value->value / value->value2, 7.0 / 6.0);
}

// A drop of steps on a macro view names an assignment choice by its menu's
// tag and index without any menu open: the choice is made for the selection
// and the macro lists as they are at the drop, whatever a menu opened earlier
// kept.
TEST_F(MacroMenuTest, ADropNamesItsChoiceForTheListsAsTheyAre) {
    struct Case {
        const char* name;
        std::function<void()> before; // after two global bends and a scale switch were made
        long tag;
        float value;
        const char* shape;
        int macro;     // the macro the steps went to (-1: a new one)
        int firstStep; // its first new destination's step
    };
    // The value counts from 0 within the list, so 1 is the second bend. In the second case
    // removing macro 0 moves that bend to index 0, and an index kept from the earlier menu would
    // miss it. No step is edited, so the shapes have no reset.
    const Case cases[] = {
        {"no menu was opened: the second global bend", [] {}, kMacroAssignAddBendGlobal, 1, "36 [macro:13]", 1, 4},
        {"a menu opened before the first bend went: the bend now first",
         [&] {
             open({3});
             std::lock_guard<Macros> lock(*global());
             global()->removeMacro(0);
         },
         kMacroAssignAddBendGlobal, 0, "36 [macro:13]", 0, 4},
        {"the scale's switch", [&] { open({3}); }, kMacroAssignAddSwitchScale, 0, "[macro:15 macro:15]", 0, 4},
        {"a new global bend (a drop on the macro list)", [] {}, kMacroAssignNewBend, 0, "36 [list:2 macro:13]", -1,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMacros();
        add(global(), kMacroKindBend);
        add(global(), kMacroKindBend);
        add(inScale(), kMacroKindSwitch);
        // Runs before the selection below, because the cases that open a menu leave step 3
        // selected.
        c.before();
        // The steps the drag carried are the selected ones: 5 and 7.
        table->selectStep(-1);
        table->setStepSelected(5, true);
        table->setStepSelected(7, true);
        posted.clear();
        // A bare control carrying the tag and the index takes the place of a menu, and no popup is
        // shown.
        CControl message(CRect(), nullptr, c.tag);
        message.setValue(c.value);
        table->valueChanged(&message);
        ASSERT_EQ(shape(), c.shape);
        const auto* steps = dynamic_cast<const MacroEDLEntry*>(group()->entries.back().get());
        ASSERT_NE(steps, nullptr);
        if (c.macro >= 0) {
            EXPECT_EQ(steps->macro, c.macro);
        }
        // The switch case has no ratio mods and skips this. For the bends, steps 5 and 7 appear as
        // 4 and 6, one mod for each.
        if (!steps->ratioMods.empty()) {
            ASSERT_EQ(steps->ratioMods.size(), 2u);
            EXPECT_EQ(steps->ratioMods[0]->steps, std::vector<int32_t>{c.firstStep});
            EXPECT_EQ(steps->ratioMods[1]->steps, std::vector<int32_t>{6});
        }
    }
}

TEST_F(MacroMenuTest, AChoiceTheListsNoLongerAllowIsDropped) {
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::function<void()> meanwhile;
    };
    // Each change makes the choice invalid in its own way: the index is past the end, the index
    // still exists but holds another kind, or there is no room for a new macro.
    const Case cases[] = {
        {"the macro is gone", {"Macro", "Add this step to existing bend", "Global", "Macro 2"},
         [&] {
             std::lock_guard<Macros> lock(*global());
             global()->removeMacro(1);
         }},
        {"the macro changed kind", {"Macro", "Add this step to existing bend", "Global", "Macro 1"},
         [&] {
             std::lock_guard<Macros> lock(*global());
             global()->at(0)->type = kMacroKindSwitch;
         }},
        {"the list filled up", {"Macro", "Create new bend", "Global"},
         [&] {
             while (global()->count() < kNumMacros) add(global(), kMacroKindSwitch, true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearMacros();
        add(global(), kMacroKindBend);
        add(global(), kMacroKindBend);
        open({3});
        const std::vector<long> at = path(c.titles);
        ASSERT_FALSE(at.empty());
        c.meanwhile();
        // The menu as built is chosen from: a popup answers from what it showed.
        COptionMenu* chosen = table->getRowMenu();
        // Follows the path down to the menu that holds the chosen entry, leaving out the last
        // index, which is that menu's value. A path of four indexes takes three descents.
        for (size_t n = 0; n + 1 < at.size(); ++n) chosen = chosen->getSubMenu(at[n]);
        chosen->setValue(float(at.back()));
        posted.clear();
        table->valueChanged(chosen);
        EXPECT_TRUE(posted.empty()) << shape();
    }
}

} // namespace

namespace {

TEST_F(MacroMenuTest, TheEditorsFormActsOnEveryEditedStep) {
    setStep(3, 7, 6);
    setStep(5, 4, 3);
    // Step 8 is unedited, so it must be absent from the posted resets and from the selection at
    // the end.
    table->selectStep(8); // whatever was selected before
    COptionMenu parent(CRect(), nullptr, 1);
    ASSERT_EQ(buildMacroAssignmentMenu(table, &parent, false, 2, plug->getActiveScaleIndex(), false), 0);
    COptionMenu* create = parent.getSubMenu(0);
    ASSERT_NE(create, nullptr);
    COptionMenu* bend = create->getSubMenu(0);
    ASSERT_NE(bend, nullptr);
    // Confirms what index 1 stands for before it is set as the choice below.
    ASSERT_STREQ(bend->getEntry(1), "Scale");
    bend->setValue(1);
    posted.clear();
    table->valueChanged(bend);
    // One reset for each edited step, 3 and 5, sits between the new macro and the entry that bends
    // them. The macro goes to the scale, so no entry of kind 36 comes first.
    EXPECT_EQ(shape(), "[list:2 reset:2 reset:4 macro:13]");
    // The choice replaces the earlier selection with the edited steps, again counted from 1.
    EXPECT_EQ(table->selectedRowSteps(), (std::vector<int>{3, 5}));
}

} // namespace
