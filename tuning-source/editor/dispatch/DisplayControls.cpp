// The graph and display controls of the tag dispatch.
#include "tuning-source/editor/dispatch/DisplayControls.h"

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/ManualHelp.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CFrame.h"
#include "platform/os/ModuleFolder.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/LineGraph.h"

#include <cstdlib>
#include <cstring>

using namespace VSTGUI;

namespace zirade {

namespace {

// Routes graph, label, scale, page and display-menu tags through one table to member handlers. The
// handlers that open a menu first match its entries and checks to the view settings, then let go
// of the worker and show the popup. The handlers for a choice store it in the view settings or
// push it to the engine, and then refresh the graphs, queue a command or ask for a relayout. Some
// choices are sent on as another tag, so that one handler does the shared work. The returned
// outcome says whether the tag had no row, is finished, or still goes to the framework.
constexpr int kHarmonicBits = 99;
// The harmonics re-listed (all, or one) and the auto-shown ones re-shown.
constexpr int kAllHarmonics = 99, kListHarmonics = 2, kAutoShown = 3;

struct CommaPreset {
    double num, den;
};
// The comma menu's entries before "Custom...".
constexpr CommaPreset kCommaPresets[] = {{81, 80}, {531441, 524288}, {64, 63}, {128, 125}};

// A null text counts as no match, so a missing menu title needs no test of its own.
bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

// The first row with a matching tag wins, so a tag belongs in one row. Several tags may share a
// handler; labels, menuOpen and valueOrMeasure then look at the tag argument to tell them apart.
const DisplayControls::Row DisplayControls::kRows[] = {
    {guiTag("kGUIGraphMenu"), &DisplayControls::graphMenuOpen},
    {guiTag("kGraphMenu"), &DisplayControls::graphMenu},
    {guiTag("kGraphMenuSnapSource"), &DisplayControls::snapSource},
    {guiTag("kGraphMenuHarmonics"), &DisplayControls::harmonics},
    {guiTag("kGraphMenuHarmonicsShow"), &DisplayControls::harmonicType},
    {guiTag("kGraphMenuHarmonicsShowSteps"), &DisplayControls::autoShow},
    {guiTag("kGraphMenuHarmonicsShowHarmonics"), &DisplayControls::harmonicsNoneAll},
    {guiTag("kGraphMenuHarmonicsShowHarmonicsRange"), &DisplayControls::harmonicsRange},
    {guiTag("kGraphMenuHarmonicsShowHarmonicsPrimeRange"), &DisplayControls::harmonicsPrimes},
    {guiTag("kGraphMenuHarmonicsShowHarmonicsSelect"), &DisplayControls::harmonicSelect},
    {guiTag("kGraphMenuLabels"), &DisplayControls::labels},
    {guiTag("kGraphMenuRefLabels"), &DisplayControls::labels},
    {guiTag("kLineGraphShowLIMScale"), &DisplayControls::centsScale},
    {guiTag("kRefScale"), &DisplayControls::refScale},
    {guiTag("kGUIBuildRefScaleMenu"), &DisplayControls::refScaleMenuOpen},
    {guiTag("kGUICircleGraphInner"), &DisplayControls::innerMenuOpen},
    {guiTag("kCircleGraphInner"), &DisplayControls::inner},
    {guiTag("kGUIScaleCreatorValueDisplay"), &DisplayControls::valueDisplayToggle},
    {guiTag("kGUIValueDisplay"), &DisplayControls::valueDisplayToggle},
    {guiTag("kGUICreatorDisplayMenu"), &DisplayControls::menuOpen},
    {guiTag("kCreatorDisplayMenu"), &DisplayControls::creatorDisplay},
    {guiTag("kGUIGraphTypeMenu"), &DisplayControls::menuOpen},
    {guiTag("kGraphTypeMenu"), &DisplayControls::graphType},
    {guiTag("kGUIPage"), &DisplayControls::page},
    {guiTag("kGUIMIDILearn"), &DisplayControls::learn},
    {guiTag("kCancelMIDILearn"), &DisplayControls::cancelLearn},
    {guiTag("kGUIDisplayMenu"), &DisplayControls::displayMenuOpen},
    {guiTag("kDisplayMenu"), &DisplayControls::displayMenu},
    {guiTag("kIntervalMeasureMenu"), &DisplayControls::valueOrMeasure},
    {guiTag("kValueDisplay"), &DisplayControls::valueOrMeasure},
    {guiTag("kCommaRatioMenu"), &DisplayControls::commaRatio},
};

PartOutcome DisplayControls::handle(int tag, double value, WorkerHold& hold) {
    // A plain scan in table order. A tag without a row leaves the loop with nothing changed and
    // the worker hold untouched.
    for (const Row& row : kRows)
        if (row.tag == tag) return (this->*row.handler)(tag, value, hold);
    return PartOutcome::Pass;
}

// Reports the value through valueChanged from a temporary control, as if the user had moved a
// control with that tag. The control lives on the stack, so it is gone once send returns. The
// value narrows to float, which holds small entry numbers exactly.
void DisplayControls::send(int tag, double value) {
    CTagUpdate control(tag, float(value));
    ed_.valueChanged(&control);
}

void DisplayControls::popup(int menuTag, WorkerHold& hold) {
    // With no such menu the hold is kept, since nothing will be shown.
    COptionMenu* menu = ed_.menus().staticMenu(menuTag);
    if (!menu) return;
    // The worker runs while the popup is up.
    hold.release();
    ed_.popupMenuAtMouse(menu);
}

void DisplayControls::refreshHarmonics(int first, int kind) {
    // Page 2 is the graph page; on other pages the setting is stored but no command is queued. The
    // first argument is a harmonic's bit index, or kAllHarmonics, which lies just past the highest
    // index 98.
    if (ed_.viewSettings().uiPage.load() == 2) ed_.queueCommand(first, -1, kind);
}

// Copies the stored display modes into the graphs and redraws them. Call it after the settings are
// written, since it reads them back; either graph may be absent and is then skipped.
void DisplayControls::graphsTakeSettings() {
    const ViewSettings& s = ed_.viewSettings();
    if (LineGraph* line = ed_.childViews().lineGraph) {
        line->setMiddleLineMode(s.showCentsScale.load() ? 1 : 0);
        line->invalid();
    }
    if (CircleGraph* circle = ed_.childViews().circleGraph) {
        circle->setInnerCircleMode(s.circleGraphInner.load());
        circle->invalid();
    }
}

// ---- the graph menu ----

PartOutcome DisplayControls::graphMenuOpen(int, double v, WorkerHold& hold) {
    EditorMenus& menus = ed_.menus();
    COptionMenu* menu = menus.staticMenu(guiTag("kGraphMenu"));
    // The zero report is dropped so that one click opens one popup.
    if (v == 0.0 || !menu) return PartOutcome::End;
    const ViewSettings& s = ed_.viewSettings();
    // The sub-menus are found by position: in the harmonics menu, entries 0 and 1 are switches, 2
    // is the type, 3 the selection and 4 the auto-show choices. Moving an entry means changing
    // these numbers and the handlers that read the entry.
    if (COptionMenu* harmonics = menu->getSubMenu(1)) {
        for (long i = 0; i < harmonics->getNbEntries(); ++i) harmonics->checkEntry(i, false);
        harmonics->checkEntry(0, s.showHarmonicsOctaveReduced.load());
        harmonics->checkEntry(1, s.harmonicsFollowMacroAdjustments.load());
        if (COptionMenu* type = harmonics->getSubMenu(2)) checkSingle(type, s.harmonicType.load());
        if (COptionMenu* select = harmonics->getSubMenu(3))
            if (COptionMenu* each = select->getSubMenu(4)) {
                const auto bits = s.displayHarmonics();
                // The second bound matters if the menu ever has more entries than there are
                // harmonics, because bitset's test throws for an index past its size.
                for (long i = 0; i < each->getNbEntries() && i < kHarmonicBits; ++i)
                    each->checkEntry(i, bits.test(std::size_t(i)));
            }
        if (COptionMenu* steps = harmonics->getSubMenu(4)) {
            steps->checkEntry(0, s.showPlayedHarmonics.load());
            steps->checkEntry(1, s.showSelectedHarmonics.load());
        }
    }
    while (menu->getNbEntries() > 2) menu->removeEntry(menu->getNbEntries() - 1);
    // The entries after the first two are rebuilt at every opening, as they depend on the graph
    // type and the active scale. The values kept for the old ones go too, so the new sections
    // start from an empty list.
    if (auto* values = valuesOf(menu)) values->clearValues();
    const int scale = ed_.engine().scaleReads().getActiveScaleIndex();
    // Display type 1 is the circle graph, which gets its circumference switch and label menus;
    // other types get the macro display menu instead.
    if (s.uiGraphDisplay.load() == 1) {
        CircleGraph* circle = ed_.childViews().circleGraph;
        const long period = addEntry(menu, "Circumference is period");
        menu->checkEntry(period, circle && circle->isCircumferenceIsPeriod());
        // The label menus have tags of their own, so their choices are handled by labels and not
        // by graphMenu.
        auto* labels = new ValueMenu(&ed_, guiTag("kGraphMenuLabels"), kOwnChecks);
        for (const char* t : {"Step number", "Interval", "Difference"}) addEntry(labels, t);
        checkSingle(labels, s.labelDisplay.load());
        addSubMenu(menu, labels, "Scale labels");
        auto* refLabels = new ValueMenu(&ed_, guiTag("kGraphMenuRefLabels"), kOwnChecks);
        for (const char* t : {"Step number", "Interval"}) addEntry(refLabels, t);
        checkSingle(refLabels, s.refLabelDisplay.load());
        addSubMenu(menu, refLabels, "Ref Scale labels");
    } else {
        menus.addMacroDisplayMenu(menu, scale);
    }
    menus.addScaleMenuSection(menu, scale);
    menus.addMacroMenuSection(menu, scale);
    // The hold ends after the building is done, because the active scale was read from the engine
    // for it. Code that needs the worker stopped belongs above this line.
    hold.release();
    ed_.popupMenuAtMouse(menu);
    return PartOutcome::End;
}

PartOutcome DisplayControls::graphMenu(int, double v, WorkerHold&) {
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kGraphMenu"));
    // The choice is recognised by its title, because the positions after the second entry shift
    // with the graph type and the scale sections. A value without an entry gives no title and ends
    // here.
    const char* title = menu ? menu->getEntry(long(v)) : nullptr;
    if (!title) return PartOutcome::End;
    ViewSettings& s = ed_.viewSettings();
    if (std::strcmp(title, "Enable snap") == 0) {
        s.alwaysSnap.store(!s.alwaysSnap.load());
        return PartOutcome::End;
    }
    // Thirteen characters is the length of "Circumference", so the words after it in the entry may
    // change without breaking the match.
    if (std::strncmp(title, "Circumference", 13) == 0) {
        CircleGraph* circle = ed_.childViews().circleGraph;
        if (s.uiGraphDisplay.load() == 1 && circle) {
            circle->setCircumferenceIsPeriod(!circle->isCircumferenceIsPeriod());
            circle->invalid();
        }
        return PartOutcome::End;
    }
    // The shared sections: the table menu's handler acts on this menu's entry.
    forwardingGraphMenu_ = true;
    // The flag must be up during this call and down right after it. Left up, a later choice in the
    // table menu itself would be looked up in the graph menu.
    send(guiTag("kTableMenu"), v);
    forwardingGraphMenu_ = false;
    return PartOutcome::End;
}

PartOutcome DisplayControls::snapSource(int, double v, WorkerHold&) {
    ed_.viewSettings().snapSource.store(int(v));
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonics(int, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    // Entries 0 and 1 flip a switch; another value changes no setting but still has the harmonics
    // listed again below.
    if (v == 0.0) {
        s.showHarmonicsOctaveReduced.store(!s.showHarmonicsOctaveReduced.load());
    } else if (v == 1.0) {
        const bool follow = !s.harmonicsFollowMacroAdjustments.load();
        s.harmonicsFollowMacroAdjustments.store(follow);
        // The line graph is told directly, as it takes this switch through a setter; without a
        // line graph the stored setting alone changes.
        if (LineGraph* line = ed_.childViews().lineGraph) line->setHarmonicsFollowAdjustments(follow);
    }
    refreshHarmonics(kAllHarmonics, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonicType(int, double v, WorkerHold&) {
    ed_.viewSettings().harmonicType.store(int(v));
    refreshHarmonics(kAllHarmonics, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::autoShow(int, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    // Entry 0 flips the played harmonics; every other value flips the selected ones.
    if (v == 0.0) s.showPlayedHarmonics.store(!s.showPlayedHarmonics.load());
    else s.showSelectedHarmonics.store(!s.showSelectedHarmonics.load());
    // This goes out on any page, unlike refreshHarmonics, and asks for the auto-shown harmonics
    // rather than the listed ones.
    ed_.queueCommand(-1, -1, kAutoShown);
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonicsNoneAll(int, double v, WorkerHold&) {
    // Entries past "All" hold the sub-menus.
    if (v != 0.0 && v != 1.0) return PartOutcome::End;
    // The new set starts empty, which already is the answer for entry 0; entry 1 fills in all 99
    // bits. The earlier selection is replaced, not merged.
    std::bitset<kHarmonicBits> bits;
    if (v == 1.0) bits.set();
    ed_.viewSettings().setDisplayHarmonics(bits);
    refreshHarmonics(kAllHarmonics, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonicsRange(int, double v, WorkerHold&) {
    const int last = int(v) + 1; // entry p shows harmonics 1 .. p + 2
    // Bit i stands for harmonic i + 1. Entry 0 gives last = 1 and so sets harmonics 1 and 2; entry
    // 97 gives last = 98, the highest bit. Anything beyond would make set throw.
    if (last < 0 || last >= kHarmonicBits) return PartOutcome::End;
    std::bitset<kHarmonicBits> bits;
    for (int i = 0; i <= last; ++i) bits.set(std::size_t(i));
    ed_.viewSettings().setDisplayHarmonics(bits);
    refreshHarmonics(kAllHarmonics, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonicsPrimes(int, double v, WorkerHold&) {
    // Entry p names the p-th prime counting 2 as the 0-th: 1 and every prime up to it show.
    const int p = int(v);
    // The test covers p + 2, the index really used below, so the read stays inside the table.
    if (p < 0 || p + 2 >= kPrimeTableSize) return PartOutcome::End;
    const int top = primeTable[std::size_t(p + 2)];
    std::bitset<kHarmonicBits> bits;
    // With top = 7 the numbers 1, 2, 3, 5 and 7 pass and set bits 0, 1, 2, 4 and 6. For 1 the
    // divisor loop does not run, which is why it counts here. A larger prime is capped at 99, the
    // last harmonic with a bit.
    for (int n = 1; n <= top && n <= kHarmonicBits; ++n) {
        bool prime = true;
        for (int d = 2; d <= n / 2 && prime; ++d) prime = n % d != 0;
        if (prime) bits.set(std::size_t(n - 1));
    }
    ed_.viewSettings().setDisplayHarmonics(bits);
    refreshHarmonics(kAllHarmonics, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::harmonicSelect(int, double v, WorkerHold&) {
    const int p = int(v);
    if (p < 0 || p >= kHarmonicBits) return PartOutcome::End;
    auto bits = ed_.viewSettings().displayHarmonics();
    // Works on a copy of the current set and flips one bit, so the other harmonics keep their
    // state.
    bits.flip(std::size_t(p));
    ed_.viewSettings().setDisplayHarmonics(bits);
    // One harmonic changed, so its index is passed instead of kAllHarmonics; p is at most 98 and
    // cannot be mistaken for that value.
    refreshHarmonics(p, kListHarmonics);
    return PartOutcome::End;
}

PartOutcome DisplayControls::labels(int tag, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    (tag == guiTag("kGraphMenuLabels") ? s.labelDisplay : s.refLabelDisplay).store(int(v));
    if (CircleGraph* circle = ed_.childViews().circleGraph) {
        // The circle graph takes both modes in one call, so the unchanged one is passed again from
        // the settings.
        circle->setLabelModes(s.labelDisplay.load(), s.refLabelDisplay.load());
        circle->invalid();
    }
    return PartOutcome::End;
}

PartOutcome DisplayControls::centsScale(int, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    const int on = v != 0.0 ? 1 : 0;
    s.showCentsScale.store(on != 0);
    // Inner modes 0 and 1 follow this switch, while mode 2, the reference-scale ring, is kept.
    // With inner mode 2, snap source 0 and v = 1, the cents scale goes on, the ring stays at 2 and
    // the snap source becomes 1.
    if (s.circleGraphInner.load() < 2) s.circleGraphInner.store(on);
    graphsTakeSettings();
    // A snap source of 2 is likewise a separate choice that this switch does not overwrite.
    if (s.snapSource.load() != 2) s.snapSource.store(on);
    return PartOutcome::End;
}

PartOutcome DisplayControls::inner(int, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    const int mode = int(v);
    s.circleGraphInner.store(mode);
    // The reference-scale ring leaves the line graph's middle line as it was.
    if (mode < 2) s.showCentsScale.store(mode != 0);
    graphsTakeSettings();
    // Here the snap source follows the ring in every mode, 2 included, so choosing a ring replaces
    // an earlier snap choice.
    s.snapSource.store(mode);
    return PartOutcome::End;
}

PartOutcome DisplayControls::refScale(int, double v, WorkerHold&) {
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kRefScale"));
    const char* title = menu ? menu->getEntry(long(v)) : nullptr;
    if (!title) return PartOutcome::End;
    // The scale is read from the title: "NONE" is -1, a title starting with "Morph" is -2, and
    // otherwise the leading number counts from 1, so "3" becomes index 2. A title without a
    // leading number also gives -1, since atoi returns 0.
    int scale;
    if (std::strcmp(title, "NONE") == 0) scale = -1;
    else if (startsWith(title, "Morph")) scale = -2;
    else scale = std::atoi(title) - 1;
    ed_.engine().edits().pushEntry(makeScaleEDLEntry(scale, 2));
    return PartOutcome::End;
}

PartOutcome DisplayControls::refScaleMenuOpen(int, double, WorkerHold& hold) {
    EditorMenus& menus = ed_.menus();
    COptionMenu* menu = menus.staticMenu(guiTag("kRefScale"));
    if (!menu) return PartOutcome::End;
    // Rebuilt at each opening, so the list matches the scales and the morph macro as they are now.
    menus.buildScaleChoiceMenu(menu, true, false, ed_.engine().scaleReads().hasScaleMorphMacro(), false,
                               menus.refScaleMenuIndex());
    popup(guiTag("kRefScale"), hold);
    return PartOutcome::End;
}

PartOutcome DisplayControls::innerMenuOpen(int, double v, WorkerHold& hold) {
    EditorMenus& menus = ed_.menus();
    COptionMenu* menu = menus.staticMenu(guiTag("kCircleGraphInner"));
    if (v == 0.0 || !menu) return PartOutcome::End; // a click reports 1, then 0
    menu->setCurrent(ed_.viewSettings().circleGraphInner.load());
    // Entry 1 names the interval measure.
    menu->removeEntry(1);
    // The name goes back to the position it was removed from, so the entry numbers that inner
    // stores as modes keep their meaning.
    menu->addEntry(menus.measureName().c_str(), 1);
    COptionMenu* ref = menus.staticMenu(guiTag("kRefScale"));
    if (ref)
        menus.buildScaleChoiceMenu(ref, true, false, ed_.engine().scaleReads().hasScaleMorphMacro(), false,
                                   menus.refScaleMenuIndex());
    // The menu keeps its entries between openings; the count shows whether the scale sub-menu was
    // added before, so it is not added twice.
    if (ref && menu->getNbEntries() < 5) {
        ref->remember(); // the inner ring menu shares the frame's menu
        addSubMenu(menu, ref, "Scale");
    }
    popup(guiTag("kCircleGraphInner"), hold);
    return PartOutcome::End;
}

// ---- values, generator box, graph type and page ----

PartOutcome DisplayControls::valueDisplayToggle(int, double v, WorkerHold&) {
    // Sent as a kValueDisplay choice so that valueOrMeasure does the storing and refreshing.
    // Display 0 becomes 1 and any other becomes 0; the zero report of the click is ignored, or it
    // would flip straight back.
    if (v != 0.0) send(guiTag("kValueDisplay"), ed_.viewSettings().valueDisplay.load() == 0 ? 1 : 0);
    return PartOutcome::End;
}

PartOutcome DisplayControls::menuOpen(int tag, double v, WorkerHold& hold) {
    // One handler serves two buttons; the tag decides which menu opens and which setting gets the
    // check mark.
    const bool creator = tag == guiTag("kGUICreatorDisplayMenu");
    const int menuTag = creator ? guiTag("kCreatorDisplayMenu") : guiTag("kGraphTypeMenu");
    COptionMenu* menu = ed_.menus().staticMenu(menuTag);
    // The button shows the menu's value: a click reports its toggled value
    // and then 0 (0 alone when it showed 1). The popup opens on that last
    // report only; a second popup would open over the page rebuilt for the
    // first one's choice.
    if (v != 0.0 || !menu) return PartOutcome::End;
    const ViewSettings& s = ed_.viewSettings();
    checkSingle(menu, creator ? s.uiCreatorDisplay.load() : s.uiGraphDisplay.load());
    popup(menuTag, hold);
    return PartOutcome::End;
}

PartOutcome DisplayControls::creatorDisplay(int, double v, WorkerHold&) {
    // Choosing the current entry again costs no relayout and is not passed on.
    if (int(v) == ed_.viewSettings().uiCreatorDisplay.load()) return PartOutcome::End;
    // Stored before the relayout is asked for, so the rebuilt page reads the new value.
    ed_.viewSettings().uiCreatorDisplay.store(int(v));
    ed_.requestRelayout();
    return PartOutcome::Forward; // the framework shows the value on the tag's controls
}

PartOutcome DisplayControls::graphType(int, double v, WorkerHold&) {
    if (int(v) == ed_.viewSettings().uiGraphDisplay.load()) return PartOutcome::End;
    ed_.viewSettings().uiGraphDisplay.store(int(v));
    ed_.requestRelayout();
    return PartOutcome::Forward;
}

PartOutcome DisplayControls::page(int, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    const int chosen = int(v);
    // The page already chosen still counts as a change while the setup page is shown, because
    // picking it is how the user leaves setup. With neither condition met there is no relayout,
    // but the value is still forwarded.
    if (chosen != s.uiPage.load() || ed_.isSetupShown()) {
        s.uiPage.store(chosen);
        if (ed_.isSetupShown()) ed_.setParameter(guiTag("kGUISetup"), 0.0f);
        ed_.requestRelayout();
        // Changes made while the graph page was hidden are shown once.
        if (chosen == 2 && ed_.refreshFlags().graphUpdatePending.unlock())
            ed_.engine().edits().pushEntry(makeEDLEntry(EDLKind::kGraphUpdate, 0));
    }
    return PartOutcome::Forward; // the value is shown on kGUIPage
}

// ---- MIDI learn ----

PartOutcome DisplayControls::learn(int, double v, WorkerHold&) {
    // A learn armed here takes the place of a pending macro learn.
    const int state = ed_.getLearnMenuState();
    if (state == 0 || (state == 2 && int(v) == 2)) ed_.engine().edits().setMacroLearnTarget(-1);
    return PartOutcome::Forward; // the framework's learn menu does the rest
}

PartOutcome DisplayControls::cancelLearn(int, double, WorkerHold&) {
    ed_.cancelLearn();
    return PartOutcome::End;
}

// ---- the display menu ----

PartOutcome DisplayControls::displayMenuOpen(int, double v, WorkerHold& hold) {
    EditorMenus& menus = ed_.menus();
    COptionMenu* menu = menus.staticMenu(guiTag("kDisplayMenu"));
    if (v == 0.0 || !menu) return PartOutcome::End;
    const ViewSettings& s = ed_.viewSettings();
    while (menu->getNbEntries() > 6) menu->removeEntry(menu->getNbEntries() - 1);
    // Entry 2 names the interval measure.
    menu->removeEntry(2);
    // Put back at position 2, because displayMenu reads the choice by entry number.
    menu->addEntry(menus.measureName().c_str(), 2);
    for (long i = 0; i < menu->getNbEntries(); ++i) menu->checkEntry(i, false);
    // Value display 0 is entry 1 and 1 is entry 2; displayMenu undoes the shift with entry - 1.
    menu->checkEntry(s.valueDisplay.load() + 1, true);
    if (COptionMenu* measure = menu->getSubMenu(3)) checkSingle(measure, s.intervalMeasure.load());
    const bool keyboardOnly = s.uiLayoutMode.load() == 1;
    // The six fixed entries are 0 to 5. In keyboard-only mode the help title becomes 6 and the
    // manual 7; otherwise "Expand table" is 6, the title 7 and the manual 8. displayMenu relies on
    // these numbers, so entries added here must be matched there.
    if (keyboardOnly) menu->checkEntry(5, true);
    else menu->checkEntry(addEntry(menu, "Expand table"), s.tableMode.load() == 1);
    addTitle(menu, "---HELP---");
    addEntry(menu, "Read manual...");
    hold.release();
    ed_.popupMenuAtMouse(menu);
    return PartOutcome::End;
}

PartOutcome DisplayControls::displayMenu(int, double v, WorkerHold&) {
    const int entry = int(v);
    ViewSettings& s = ed_.viewSettings();
    const bool keyboardOnly = s.uiLayoutMode.load() == 1;
    if (entry == 1 || entry == 2) {
        send(guiTag("kValueDisplay"), entry - 1);
    } else if (entry == 5) {
        // Entry 5 is a switch between the keyboard-only layout, mode 1, and mode 0. The setting
        // and the kUIMode parameter are written together so that they agree.
        const int mode = keyboardOnly ? 0 : 1;
        s.uiLayoutMode.store(mode);
        ed_.setParameter(guiTag("kUIMode"), float(mode));
        if (ed_.isSetupShown()) ed_.setParameter(guiTag("kGUISetup"), 0.0f);
        ed_.requestRelayout();
    } else if (entry == 6 && !keyboardOnly) {
        // Reached outside keyboard-only mode, since there position 6 is the help title and not the
        // table switch.
        s.tableMode.store(s.tableMode.load() == 1 ? 0 : 1);
        ed_.requestRelayout();
    } else if (entry >= 7) {
        // "Read manual..." (7 in keyboard-only mode, else 8 after "Expand table"
        // and the help title, which cannot be chosen).
        VSTGUI::CFrame* frame = ed_.getFrame();
        if (!frame) return PartOutcome::End;
        const std::string product = ed_.getProductName(), resources = sorvane::module::resourcesFolder();
        const std::string path = manualPath ? manualPath() : getManualPath(product, resources);
        std::function<bool(const std::string&)> open = openHelp;
        // The default opener goes into the local copy, so openHelp stays empty and the next call
        // takes the frame of that time.
        if (!open) open = [frame](const std::string& p) { return frame->showHelpTopic(p.c_str()); };
        // Missing, or no program to open it: an alert names the manual's path.
        readManual(product, path, expectedManualPath(product, resources), open);
    }
    return PartOutcome::End;
}

void DisplayControls::setCommas(double num, double den) {
    // A ratio of 1/1 or below measures nothing: the measure stays (the engine refuses it).
    ed_.engine().edits().setIntervalMeasure(1.0, num, den, "commas");
}

// Serves both the value display and the interval measure, which share the refresh at the end.
// Choosing the current value display returns at once; choosing the current measure skips the
// engine but still refreshes.
PartOutcome DisplayControls::valueOrMeasure(int tag, double v, WorkerHold&) {
    ViewSettings& s = ed_.viewSettings();
    const int chosen = int(v);
    if (tag == guiTag("kValueDisplay")) {
        if (chosen == s.valueDisplay.load()) return PartOutcome::End;
        s.valueDisplay.store(chosen);
    } else if (chosen != s.intervalMeasure.load()) {
        EngineFace& engine = ed_.engine();
        if (chosen != 0) {
            // Reads the object that commaRatio stores. The num and den nodes point into the tree
            // held by comma, so it has to stay alive until their values are used.
            JsonPtr comma = QuexGlobalPreferences::instance().getValueItem("Comma Ratio");
            const JsonNode* num = comma ? jsonGetObjectItem(comma.get(), "num") : nullptr;
            const JsonNode* den = comma ? jsonGetObjectItem(comma.get(), "den") : nullptr;
            // Without a usable comma ratio the measure, and the choice, stay as they were.
            if (jsonKind(num) != JsonNumber || jsonKind(den) != JsonNumber) return PartOutcome::End;
            // The engine is asked first and the setting is written further down, so a refused
            // ratio leaves both on the old measure. One unit spans one comma: with 81/80 an octave
            // is about 55.8 commas.
            if (!engine.edits().setIntervalMeasure(1.0, num->valueDouble, den->valueDouble, "commas"))
                return PartOutcome::End;
        } else {
            // For cents, 1200 units span the ratio 2/1.
            engine.edits().setIntervalMeasure(1200.0, 2.0, 1.0, "cents");
        }
        s.intervalMeasure.store(chosen);
        ed_.preferencesPart().commaStored();
    }
    // The headings, the middle-line switch and the value texts follow at the relayout.
    ed_.setParameter(guiTag("kLineGraphShowLIMScale"), s.showCentsScale.load() ? 1.0f : 0.0f);
    RefreshFlags& flags = ed_.refreshFlags();
    // The flags go up before the relayout is requested. The results are ignored, because a flag
    // that is already up asks for the same refresh.
    flags.tableCellsDirty.tryLock();
    flags.creatorCellsDirty.tryLock();
    flags.macroControlsDirty.tryLock();
    ed_.requestRelayout();
    ed_.postEntry(makeEDLEntry(EDLKind::kEditorNoEffect, 0));
    // This entry goes to the engine's edits, while the one before it is posted to the editor
    // itself.
    ed_.engine().edits().pushEntry(makeEDLEntry(EDLKind::kHeldChord, 0));
    ed_.setParameter(guiTag("kMacroTransposeDrift"), 0.0f);
    return PartOutcome::End;
}

PartOutcome DisplayControls::commaRatio(int, double v, WorkerHold&) {
    const int entry = int(v);
    // "Custom..." only opens the typed comma (the setup page's row does that).
    if (entry < 0 || entry >= int(std::size(kCommaPresets))) return PartOutcome::End;
    // The entry number is the index into the table, so the menu's order and the table's must stay
    // the same: entry 0 is 81/80 and entry 3 is 128/125.
    const CommaPreset c = kCommaPresets[entry];
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // Numbers keep both their integer and their double form.
    JsonNode* item = jsonCreateObject();
    jsonAddItemToObject(item, "num", jsonCreateNumber(c.num));
    jsonAddItemToObject(item, "den", jsonCreateNumber(c.den));
    prefs.setItem("Comma Ratio", item);
    // While cents are shown the engine is left alone. The stored ratio takes effect when commas
    // are next chosen, as valueOrMeasure reads it from the preferences.
    if (ed_.viewSettings().intervalMeasure.load() != 0) setCommas(c.num, c.den);
    ed_.preferencesPart().commaStored();
    return PartOutcome::End;
}

} // namespace zirade
