// The macro page's tag table, the macro list's cases and the shared helpers.
#include "tuning-source/editor/dispatch/MacroPageControls.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/MacroPageRules.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroList.h"

#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <mutex>

namespace zirade {

namespace {

// Routes a control change on the macro page to the first table row whose tag range contains it,
// and carries out the macro list's own cases: picking a macro, switching between the scale and
// global pages, and setting the parallel flag. Those three cases return early when the request
// changes nothing. Selecting works directly on the view settings, while the page switch and the
// flag travel as edit-log entries. The shared helpers settle which scale is meant, reduce the
// selection number to a list row, and reach the selected macro under its list's lock.
constexpr int kRows146 = kNumMacros;

} // namespace

// Tried in order; a tag inside no row is forwarded.
const MacroPageControls::Row MacroPageControls::kRows[] = {
    {guiTag("kGUIMacroList"), guiTag("kGUIMacroList"), &MacroPageControls::selectMacro},
    {guiTag("kMacroListPage"), guiTag("kMacroListPage"), &MacroPageControls::switchPage},
    {guiTag("kMacroParallel"), guiTag("kMacroParallel"), &MacroPageControls::parallel},
    {guiTag("kGUIMacroMenu"), guiTag("kGUIMacroMenu"), &MacroPageControls::openMacroMenu},
    {guiTag("kMacroMenuReset"), guiTag("kMacroMenuReset"), &MacroPageControls::resetValues},
    {guiTag("kMacroMenuBypass"), guiTag("kMacroMenuUnbypass"), &MacroPageControls::bypass},
    {guiTag("kMacroMenuApply"), guiTag("kMacroMenuApply"), &MacroPageControls::applyToScale},
    {guiTag("kMacroMenuApplyCopy"), guiTag("kMacroMenuApplyCopyReset"), &MacroPageControls::applyToCopy},
    {guiTag("kGUIMacroFileMenu"), guiTag("kGUIMacroFileMenu"), &MacroPageControls::openFileMenu},
    {guiTag("kMacroFileMenu"), guiTag("kMacroFileMenu"), &MacroPageControls::fileMenu},
    {guiTag("kMacroFileMenuSub"), guiTag("kMacroFileMenuSub"), &MacroPageControls::presetSubMenu},
    {guiTag("kMacroStepListAmt"), guiTag("kMacroStepListAmt"), &MacroPageControls::stepAmount},
    {guiTag("kMacroDiscreteListVal"), guiTag("kMacroDiscreteListVal"), &MacroPageControls::discreteValue},
    {guiTag("kMacroRefFreqRange"), guiTag("kMacroRefFreqStep"), &MacroPageControls::ratioSetting},
    {guiTag("kMacroPAdjPriority"), guiTag("kMacroPAdjPriorityNum"), &MacroPageControls::menuIfChanged},
    {guiTag("kMacroPAdjRange"), guiTag("kMacroPAdjRange"), &MacroPageControls::ratioSetting},
    {guiTag("kMacroPAdjPickupBuildMenu"), guiTag("kMacroPAdjPickupBuildMenu"), &MacroPageControls::pickupMenu},
    {guiTag("kMacroPAdjPickup"), guiTag("kMacroPAdjPickup"), &MacroPageControls::pickup},
    {guiTag("kMacroPAdjMode"), guiTag("kMacroPAdjMode"), &MacroPageControls::adjustMode},
    {guiTag("kMacroScaleMorphType"), guiTag("kMacroScaleMorphMode"), &MacroPageControls::menuAlways},
    {guiTag("kMacroScaleMorphShift"), guiTag("kMacroScaleMorphShift"), &MacroPageControls::ratioSetting},
    {guiTag("kMacroScaleMorphFixedScale"), guiTag("kMacroScaleMorphFixedScale"), &MacroPageControls::menuAlways},
    {guiTag("kMacroScaleMorphScale"), guiTag("kMacroScaleMorphScale"), &MacroPageControls::menuIfChanged},
    {guiTag("kMacroRandomRange"), guiTag("kMacroRandomRange"), &MacroPageControls::ratioSetting},
    {guiTag("kMacroRandomRegenTriggerMenu"), guiTag("kMacroRandomRegenTriggerMenu"), &MacroPageControls::trigger},
    {guiTag("kMacroRandomMode"), guiTag("kMacroRandomMode"), &MacroPageControls::menuAlways},
    {guiTag("kMacroRandomStepsMenu"), guiTag("kMacroRandomStepsMenu"), &MacroPageControls::randomStep},
    {guiTag("kGUIBuildMacroRandomStepMenu"), guiTag("kGUIBuildMacroRandomStepMenu"),
     &MacroPageControls::randomStepsMenu},
    {guiTag("kGUIBuildMacroRandomRegenTrigMenu"), guiTag("kMacroRandomRegenMidiMenuChannel"),
     &MacroPageControls::trigger},
    {guiTag("kRandomRegnerate"), guiTag("kRandomRegnerate"), &MacroPageControls::randomSeed},
    {guiTag("kMacroExpandRange"), guiTag("kMacroCollapseRange"), &MacroPageControls::ratioSetting},
    {guiTag("kMacroSnapPrimeLimit"), guiTag("kMacroSnapPrimeLimit"), &MacroPageControls::snapLimit},
    {guiTag("kMacroSnapError"), guiTag("kMacroSnapError"), &MacroPageControls::snapError},
    {guiTag("kMacroSnapTenneyHeight"), guiTag("kMacroSnapCompoundLimit"), &MacroPageControls::snapLimit},
    {guiTag("kMacroTransposeType"), guiTag("kMacroTransposeType"), &MacroPageControls::menuIfChanged},
    {guiTag("kMacroTransposeAdaptive"), guiTag("kMacroTransposeAllowDrift"), &MacroPageControls::menuAlways},
    {guiTag("kGUIBuildMacroTransposeResetDriftTrigMenu"), guiTag("kMacroTransposeResetDriftMenuChannel"),
     &MacroPageControls::trigger},
    {guiTag("kMacroTransposeDriftScale"), guiTag("kMacroTransposeDriftScale"), &MacroPageControls::driftScale},
    {guiTag("kGUIBuildMacroTransposeDriftScaleMenu"), guiTag("kGUIBuildMacroTransposeDriftScaleMenu"),
     &MacroPageControls::driftScaleMenu},
    {guiTag("kResetDrift"), guiTag("kResetDrift"), &MacroPageControls::resetDrift},
    {guiTag("kMacroSnapPrimeTableEnable"), guiTag("kMacroSnapPrimeTableEnable"), &MacroPageControls::primeCell},
    {guiTag("kMacroSnapPrimeTableMinExp"), guiTag("kMacroSnapPrimeTableMaxExp"), &MacroPageControls::primeCell},
    {guiTag("kResetMacroPrimeTable"), guiTag("kResetMacroPrimeTable"), &MacroPageControls::resetPrimeTable},
    {guiTag("kGUIMacroSnapMenu"), guiTag("kGUIMacroSnapMenu"), &MacroPageControls::openSnapMenu},
    {guiTag("kMacroSnapMenu"), guiTag("kMacroSnapMenu"), &MacroPageControls::snapMenu},
    {guiTag("kSetupPrimeTableEnable"), guiTag("kSetupPrimeTableEnable"), &MacroPageControls::primeCell},
    {guiTag("kSetupPrimeTableMinExp"), guiTag("kSetupPrimeTableMaxExp"), &MacroPageControls::primeCell},
    {guiTag("kResetSetupPrimeTable"), guiTag("kResetSetupPrimeTable"), &MacroPageControls::resetPrimeTable},
};

MacroPageControls::MacroPageControls(PlugEd& editor, EditGestures& gestures) : ed_(editor), gestures_(gestures) {}

// Searches the same table as handle(), with both range ends included, so the two agree on which
// tags have a case.
bool MacroPageControls::handles(int tag) {
    return std::any_of(std::begin(kRows), std::end(kRows),
                       [tag](const Row& r) { return tag >= r.first && tag <= r.last; });
}

// The first matching row wins, so a wide range placed above a narrower one would take its tags.
bool MacroPageControls::handle(Call& call) {
    for (const Row& row : kRows) {
        if (call.tag < row.first || call.tag > row.last) continue;
        (this->*row.handler)(call);
        // True means a row was found, not that something changed: a handler that returns early
        // still keeps its tag from being forwarded.
        return true;
    }
    return false;
}

// ---- shared ----

int MacroPageControls::currentScale() const {
    const int gesture = gestures_.currentScale();
    // The gesture's index is used only while it names an existing scale. With 3 scales, a gesture
    // index of -1 or 3 falls back to the active scale.
    return gesture >= 0 && gesture < ed_.engine().scaleReads().getNumScales() ? gesture : ed_.engine().scaleReads().getActiveScaleIndex();
}

// The selection is tested first, so currentMacroExists() is not asked about a negative selection.
bool MacroPageControls::macroExists() const { return ed_.selectedMacro() >= 0 && ed_.currentMacroExists(currentScale()); }

int MacroPageControls::entryScale() const { return ed_.scaleOfSelectedMacro(currentScale()); }

int MacroPageControls::entryMacro() const {
    const int m = ed_.selectedMacro();
    // The selection number can run past one list's length, and the remainder is the row: kRows146
    // + 2 gives row 2. Negative numbers are caught first, because % would turn -kRows146 into row
    // 0.
    return m < 0 ? -1 : m % kRows146;
}

// Takes the lock for the whole call of f, so the reference passed to f is meant for use inside f
// only. Results leave through f's captures, as selectMacro() does with the kind.
bool MacroPageControls::withMacro(const std::function<void(Macro&)>& f) {
    if (!macroExists()) return false;
    LockedMacros held = ed_.lockCurrentMacroList(currentScale());
    Macros& list = *held;
    const int index = entryMacro();
    // macroExists() ran before the lock was taken, so the row is checked again against the list
    // now held. An empty slot counts as no macro.
    if (index < 0 || index >= list.count() || !list.at(index)) return false;
    f(*list.at(index));
    return true;
}

void MacroPageControls::cancelLearnOf(int tag) {
    MIDIMap& map = ed_.midiMap();
    // A learn that waits for some other control is left running.
    if (map.getLearnTag() != tag) return;
    CTagUpdate cancel(guiTag("kCancelMIDILearn"), 0.0f);
    ed_.frameworkValueChanged(&cancel);
    // Cleared after the framework has been told, so the map no longer waits for this tag.
    map.setLearnTag(-1);
}

void MacroPageControls::popup(VSTGUI::COptionMenu* menu, WorkerHold& hold) {
    // Without a menu nothing opens, and the hold stays as it was.
    if (!menu) return;
    // The engine keeps working while the user chooses.
    hold.release();
    ed_.popupMenuAtMouse(menu);
}

// ---- the macro list ----

void MacroPageControls::selectMacro(Call& call) {
    ViewSettings& v = ed_.viewSettings();
    const int chosen = int(call.x);
    if (chosen == v.selectedMacro.load()) return;
    // Stored before the calls below, because withMacro() and entryMacro() read the selection from
    // the view settings.
    v.selectedMacro.store(chosen);
    // A learn begun for the previous macro's triggers does not carry over to the new selection.
    cancelLearnOf(tags::kMacroRandomRegenTrigger);
    cancelLearnOf(tags::kMacroTransposeResetDriftTrig);
    if (MacroList* list = ed_.macroList()) list->setCurrentRow(chosen < 0 ? -1 : chosen % kRows146);
    const int scale = currentScale();
    EditorIdle& idle = ed_.idlePart();
    // Stays -1 when the selection has no macro, and that value then goes to the type parameter.
    int kind = -1;
    // Only the kind is read under the list's lock. The three refreshes run after withMacro() has
    // returned and let the lock go, and are skipped when there is no macro.
    if (withMacro([&](Macro& m) { kind = m.effectiveKind(); })) {
        idle.refreshStepListRows(false);
        idle.refreshDiscreteListRows(false);
        idle.refreshPrimeTable(tags::kGUIMacroPrimeTable, false);
    }
    ed_.setParameter(guiTag("kGUIMacroType"), float(kind));
    // Runs with or without a macro, so an emptied selection also updates the settings shown.
    idle.showMacroSettings();
    ed_.updateMacroInfoText(scale);
}

void MacroPageControls::switchPage(Call& call) {
    ViewSettings& v = ed_.viewSettings();
    const bool toScale = call.x != 0.0;
    if (toScale == v.showScaleMacros.load()) return;
    cancelLearnOf(tags::kMacroRandomRegenTrigger);
    cancelLearnOf(tags::kMacroTransposeResetDriftTrig);
    const int scale = currentScale();
    // Scale -1 stands for the global page, which belongs to no scale.
    auto entry = makeMacroListEDLEntry(toScale ? MacroListEDLEntry::kPageScale : MacroListEDLEntry::kPageGlobal,
                                       toScale ? scale : -1);
    entry->undoable = 0;
    // The other page's selection travels with the entry: its rows, its current row.
    PlugEd::HiddenMacroSelection& other = ed_.hiddenMacroSelection();
    // The swap hands the stored rows to the entry without copying them. It has to come before the
    // stored selection is cleared and refilled below.
    entry->indices.swap(other.rows);
    entry->macro = other.anchor;
    // Stays 0 when the scale can't be found. Each list is locked only for the statement that reads
    // its count.
    int targetCount = 0;
    if (toScale) {
        if (ScaleRef s = ed_.engine().scaleReads().getScale(scale))
            targetCount = s.lockMacros()->count();
    } else {
        targetCount = ed_.engine().readouts().lockGlobalMacros()->count();
    }
    // A page with macros but no remembered current row opens on its first one: count 4 and anchor
    // -1 give macro 0 and rows {0}. An anchor of 2 is kept, and an empty list keeps -1.
    if (targetCount > 0 && entry->macro == -1) {
        entry->macro = 0;
        entry->indices.assign(1, 0);
    }
    // The page left becomes the other page's selection.
    other.rows.clear();
    other.anchor = -1;
    other.second = 0;
    // Filled in before the entry is posted, while the list and the selection still describe the
    // page being left. With rows 1 and 3 selected and selection kRows146 + 3, this stores rows {1,
    // 3} and anchor 3.
    if (MacroList* list = ed_.macroList()) {
        for (int r = 0; r < list->getRowCount(); ++r)
            if (list->isRowSelected(r)) other.rows.push_back(r);
        const int selected = v.selectedMacro.load();
        other.anchor = selected < 0 ? -1 : selected % kRows146;
    }
    // Ownership of the entry passes on here, so its fields must be complete by now.
    ed_.postEntry(std::move(entry));
    ed_.setParameter(call.tag, float(call.x));
}

void MacroPageControls::parallel(Call& call) {
    const bool scalePage = ed_.viewSettings().showScaleMacros.load();
    const int scale = currentScale();
    // The flag is read from the list of the page on show, under a lock that ends with the
    // statement. A scale that no longer exists ends the case without an entry.
    bool current = false;
    if (scalePage) {
        ScaleRef s = ed_.engine().scaleReads().getScale(scale);
        if (!s) return;
        current = s.lockMacros()->isParallel();
    } else {
        current = ed_.engine().readouts().lockGlobalMacros()->isParallel();
    }
    // Any nonzero value counts as on, and repeating the current state pushes no entry.
    if ((call.x != 0.0) == current) return;
    // The flag isn't written here; the new value travels in the entry, addressed to the scale or,
    // with -1, to the global list.
    ed_.engine().edits().pushEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kParallel, scalePage ? scale : -1, 0, call.x,
                                                         0.0, 0, 0, 0));
}

} // namespace zirade
