/*
 * Brings the open editor in line with its view settings and the engine: window size, view
 * positions, lists, control values and boxes. run() walks a fixed table of steps, and the steps
 * find their controls mostly by tag, so a control that is not there is passed over. Steps hand
 * results on through members such as the window plan and the run count, which makes the order of
 * the table matter. A list gets its columns, row count and saved state only while it has no
 * columns; later runs refresh headings and values. A Macro pointer is used only while the lock on
 * its list is held.
 */
#include "tuning-source/editor/layout/EditorRelayout.h"

#include "tuning-source/editor/MacroListRows.h"

#include "Libraries/Editor/EditorGeometry.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/TagNumbers.h"
#include "Libraries/Widgets/nToolTips.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/ColumnLayouts.h"
#include "tuning-source/editor/layout/ColumnPlan.h"
#include "tuning-source/editor/layout/MacroSettingsTable.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/TuningLine.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/TuningTable.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace zirade {

using VSTGUI::CControl;
using VSTGUI::CView;

namespace {

// A constexpr variable needs a constant initialiser, so guiTag turns each name into its number
// while compiling and the searches below compare plain integers.
constexpr int kGUIFrame = guiTag("kGUIFrame");
constexpr int kGUIResize = guiTag("kGUIResize");
constexpr int kGUISetup = guiTag("kGUISetup");
constexpr int kGUIMode = guiTag("kGUIMode");
constexpr int kGUIABMenu = guiTag("kGUIABMenu");
constexpr int kHideTooltips = guiTag("kHideTooltips");
constexpr int kGUIKeyboardBox = guiTag("kGUIKeyboardBox");
constexpr int kGUIUndoRedoBox = guiTag("kGUIUndoRedoBox");
constexpr int kGUIPage = guiTag("kGUIPage");
constexpr int kGUIGraphTypeMenu = guiTag("kGUIGraphTypeMenu");
constexpr int kGUICreatorDisplayMenu = guiTag("kGUICreatorDisplayMenu");
constexpr int kGUISmallTuningLineBox = guiTag("kGUISmallTuningLineBox");
constexpr int kGUIPresetMenu = guiTag("kGUIPresetMenu");
constexpr int kUIMode = guiTag("kUIMode");
constexpr int kResetTable = guiTag("kResetTable");
constexpr int kResetMapping = guiTag("kResetMapping");
constexpr int kResetScale = guiTag("kResetScale");
constexpr int kGUIExportMidi = guiTag("kGUIExportMidi");

constexpr uint32_t kExportPendingColour = 0xFF426F9B;
constexpr uint32_t kGreyText = 0xFF808080;
// Drag speeds of the ratio controls in macroSettings(). The fine speed is a hundredth of the
// coarse one, the same proportion as the 0.1 and 0.001 used for the snap error.
constexpr double kCoarseDrag = 0.05, kFineDrag = 0.0005;
constexpr uint32_t kExportColour = 0xFF8BAFC6;
constexpr uint32_t kDriftTriangleColour = 0xFFBE8F57;

} // namespace

// The order carries data. "frame and mode" sets the applied mode that "refreshes" shows, "window"
// makes the plan that "frame views" and "finish" place from, and "interval measure" settles the
// unit before headings name it. "control defaults" has to precede "macro settings", which replaces
// some of those defaults, and "page values" decides the generator display that "boxes" reads.
const EditorRelayout::Step EditorRelayout::kSteps[] = {
    {"frame and mode", &EditorRelayout::frameAndMode},
    {"window", &EditorRelayout::sizeWindow},
    {"interval measure", &EditorRelayout::intervalMeasure},
    {"frame views", &EditorRelayout::placeFrameViews},
    {"control defaults", &EditorRelayout::controlDefaults},
    {"first build of the lists", &EditorRelayout::firstBuildOfLists},
    {"views", &EditorRelayout::viewsOfEveryRun},
    {"fixed controls", &EditorRelayout::fixedControls},
    {"macro settings", &EditorRelayout::macroSettings},
    {"reset buttons", &EditorRelayout::resetButtons},
    {"refreshes", &EditorRelayout::refreshes},
    {"page values", &EditorRelayout::pageValues},
    {"boxes", &EditorRelayout::boxes},
    {"graphs", &EditorRelayout::graphs},
    {"finish", &EditorRelayout::finish},
};

// Runs every step in table order on the calling thread. Without a frame nothing happens and the
// run is not counted, so the first counted run is the first one that had views to work on.
void EditorRelayout::run() {
    if (!ed_.frame) return;
    // Counted before the steps, so that boxes() sees 1 during the first run and resets the table
    // rows then even if the height is unchanged.
    ++runs_;
    for (const Step& step : kSteps) (this->*step.run)();
}

// Answers the view behind the first control with the tag. The search starts after index -1, which
// is the beginning. A wrapper is only a holder, so the control inside it is answered instead; the
// result is null when the tag is not found or the wrapped control is no view.
CView* EditorRelayout::viewOfTag(int tag) const {
    const int i = ed_.findTag(tag, -1);
    CControl* c = i >= 0 ? ed_.getControl(i) : nullptr;
    if (auto* w = dynamic_cast<iControlWrapper*>(c)) return dynamic_cast<CView*>(w->getControl());
    return c;
}

VSTGUI::CControl* EditorRelayout::controlAt(int index) const { return ed_.getControl(index); }

// Answers the next index after the given one, or a negative number at the end. Feeding each answer
// back in visits all controls that share a tag, as the loops of this class do.
int EditorRelayout::nextOfTag(int tag, int after) const { return ed_.findTag(tag, after); }

// The qualified name calls the base editor's version and skips the virtual dispatch. Steps that
// want the editor's own handling of a value call ed_.setParameter instead, so the two are not
// interchangeable.
void EditorRelayout::direct(int tag, float value) { ed_.VGEditor::setParameter(tag, value); }

// Only the first control of the tag is moved, and a tag without a view is passed over silently.
void EditorRelayout::place(int tag, const BoxRect& r) {
    if (CView* v = viewOfTag(tag)) setViewBounds(v, float(r.left), float(r.top), float(r.right), float(r.bottom));
}

void EditorRelayout::frameAndMode() {
    ed_.frame->setBackgroundColor(VSTGUI::CColor{3, 3, 3, 255});
    ed_.appliedUiMode = ed_.uiMode;
    ed_.relayoutPending = false;
}

// Plans the window from the base size, the layout and the tooltip strip, and keeps the plan in
// window_ for placeFrameViews() and finish(). The window itself is not resized here: the rectangle
// is written and resizePending is raised.
void EditorRelayout::sizeWindow() {
    const ViewSettings& s = ed_.viewSettings();
    WindowInputs in;
    in.baseWidth = ed_.baseWidth;
    in.baseHeight = ed_.baseHeight;
    in.stripHeight = ed_.k.tooltipStripHeight;
    in.master = ed_.engine().readouts().isRegisteredMaster();
    in.layoutMode = s.uiLayoutMode.load();
    in.mouseoverHelp = ed_.tooltipStripWanted();
    window_ = planWindow(in);
    // Records the wish for the strip whatever the layout is, which is why freeResize() has to test
    // for the keyboard-only layout itself.
    ed_.tooltipStripShown = in.mouseoverHelp;
    direct(kHideTooltips, float(window_.hideTooltips));
    // The framework's zoom fit (largest zoom that fits the monitor), then the
    // height of this layout rather than the framework's.
    ed_.fitWindowToMonitor();
    // Has to follow the zoom fit, since it reads the zoom. The product is cut to a whole number: a
    // planned width of 1001 at zoom 1.25 gives 1251, not 1251.25. The rectangle holds 16-bit
    // values, so zoomed sizes have to stay at or below 32767.
    ed_.rect.right = int16_t(int(ed_.zoom * float(window_.width)));
    ed_.rect.bottom = int16_t(int(ed_.zoom * float(window_.height)));
    ed_.freeWidth = ed_.rect.right;
    ed_.resizePending = true;
}

// The editor's own resize runs first, then the bottom edge is written over with the height of this
// layout at the zoom now in force.
void EditorRelayout::freeResize() {
    ed_.freeResize();
    // The keyboard-only layout never shows the tooltip strip.
    const bool keyboardOnly = ed_.viewSettings().uiLayoutMode.load() == 1;
    const float strip = ed_.tooltipStripShown && !keyboardOnly ? ed_.k.tooltipStripHeight : 0.0f;
    const float cut = keyboardOnly ? float(kKeyboardOnlyCut) : 0.0f;
    // With a base height of 600, a strip of 20 and zoom 1.5 the bottom is (600 + 20) * 1.5 = 930.
    // In the keyboard-only layout the strip counts as 0 and the cut is taken off the 600 before
    // zooming.
    ed_.rect.bottom = int16_t(int(ed_.zoom * (float(int(ed_.baseHeight)) + strip - cut)));
}

// Puts the measure the settings ask for in force: 0 means cents, anything else the comma from the
// preferences. Runs before the lists are built because their headings take the unit's name from
// the engine.
void EditorRelayout::intervalMeasure() {
    EngineFace& engine = ed_.engine();
    if (ed_.viewSettings().intervalMeasure.load() == 0) {
        // Every measure put in force is kept while the engine lives: only a change makes one.
        const std::shared_ptr<const LIMConvert> now = engine.scaleReads().getLIMConvert();
        // All three values have to match for the engine to be left alone, so relayouts in cents do
        // not add a new measure each time. 1200 units to the ratio 2/1 is the definition of the
        // cent.
        if (now->unitName != "cents" || now->unitsPerPeriod != 1200.0 || now->periodRatio != 2.0)
            engine.edits().setIntervalMeasure(1200.0, 2.0, 1.0, "cents");
        return;
    }
    // The two nodes are looked up inside the tree that comma holds, so comma has to stay in scope
    // until their numbers have been read.
    JsonPtr comma = QuexGlobalPreferences::instance().getValueItem("Comma Ratio");
    const JsonNode* num = comma ? jsonGetObjectItem(comma.get(), "num") : nullptr;
    const JsonNode* den = comma ? jsonGetObjectItem(comma.get(), "den") : nullptr;
    // Both parts have to be numbers; otherwise the measure in force stays. With 81 and 80 stored,
    // the call below makes one unit equal to the ratio 81/80.
    if (jsonKind(num) != JsonNumber || jsonKind(den) != JsonNumber) return;
    // A comma of 1/1 or below measures nothing: the measure refuses it and stays.
    if (!engine.edits().setIntervalMeasure(1.0, num->valueDouble, den->valueDouble, "commas")) return;
    // The message refreshes the generator table in the new measure.
    ed_.postEntry(makeEDLEntry(EDLKind::kEditorNoEffect, 0));
    // The step lists show values in the measure too, so their rows are refreshed when they exist.
    // On the first run they may still have no columns; firstBuildOfLists() fills them later in the
    // same run.
    if (nTable* steps = ed_.macroStepList<nTable>()) steps->tryRefreshRows();
    if (nTable* discrete = ed_.macroDiscreteList<nTable>()) discrete->tryRefreshRows();
}

std::string EditorRelayout::unitHeading() const { return ed_.engine().scaleReads().getLIMConvert()->unitNameUpper; }

// The unit is named only for display 1; any other value gives RATIO. The word "RANGE" with display
// 0 becomes "RANGE (RATIO)".
std::string EditorRelayout::valueDisplayHeading(const char* word) const {
    const std::string unit = ed_.viewSettings().valueDisplay.load() == 1 ? unitHeading() : std::string("RATIO");
    return std::string(word) + " (" + unit + ")";
}

void EditorRelayout::placeFrameViews() {
    place(kGUIFrame, window_.frame);
    place(kGUIResize, window_.resize);
    const BoxRect& o = window_.overlay;
    if (auto* overlay = firstOfClass<nBypassOverlay>(0))
        overlay->setViewSize(VSTGUI::CRect(o.left, o.top, o.right, o.bottom));
    // Looked up by class as well as by tag, because several controls can carry the setup tag and
    // place() would take the first of them. It covers the same rectangle as the bypass overlay.
    if (auto* darken = firstOfClass<nDarken>(kGUISetup))
        setViewBounds(darken, float(o.left), float(o.top), float(o.right), float(o.bottom));
    place(kGUIKeyboardBox, window_.keyboardBox);
    if (CView* line = ed_.childViews().connectionStatusLine) {
        const BoxRect& r = window_.statusLine;
        setViewBounds(line, float(r.left), float(r.top), float(r.right), float(r.bottom));
    }
}

// Gives the controls the engine's present value for their tag as default. macroSettings() comes
// later and overrides this where a macro setting has a default of its own.
void EditorRelayout::controlDefaults() {
    EngineFace& engine = ed_.engine();
    const int firstPref = ed_.firstPreferenceTag();
    const int prefCount = int(ed_.prefValueCache.size());
    for (int i = 0; i < ed_.numControls(); ++i) {
        CControl* c = ed_.getControl(i);
        const int tag = ed_.getTag(i);
        if (!c) continue;
        // Preference controls keep their own defaults. The range is half open: with a first tag of
        // 500 and 20 cached values, tags 500 to 519 are skipped and 520 is not.
        if (tag >= firstPref && tag < firstPref + prefCount) continue;
        const float v = tag >= 0 ? engine.params().getTagValue(tag) : -1.0f;
        c->setDefaultValue(v);
    }
}

// Answers the active scale's list when scale macros are shown, otherwise the global one. With
// scale macros shown but no active scale it falls back to the global list, so callers always get a
// list to lock; selectedMacro() sees to it that nothing counts as selected then.
MacroListRef EditorRelayout::shownMacros() const {
    if (ed_.viewSettings().showScaleMacros.load())
        if (ScaleRef active = ed_.activeScale()) return active.macroList();
    return ed_.engine().readouts().globalMacroList();
}

// The caller holds the lock on the list and has to keep it for as long as it uses the pointer.
// Null is a normal answer and means nothing is selected.
Macro* EditorRelayout::selectedMacro(Macros& list) const {
    const ViewSettings& s = ed_.viewSettings();
    // Scale macros shown without an active scale: nothing selected.
    if (s.showScaleMacros.load() && !ed_.activeScale()) return nullptr;
    // The remainder is the row within the list: 150 gives 4, and -1 stays -1 because the remainder
    // takes the sign of the left side. The check below also turns away a row left over from a
    // longer list.
    const int n = s.selectedMacro.load() % 146; // the sign of the selection: -1 stays below 0
    if (n < 0 || n >= list.count()) return nullptr;
    return list.at(n);
}

// Builds each list that has no columns yet and refreshes what may have changed since for the
// others. Each list is handled on its own, so one whose container is missing does not hold up the
// rest.
void EditorRelayout::firstBuildOfLists() {
    EngineFace& engine = ed_.engine();
    const ViewSettings& s = ed_.viewSettings();
    const JsonNode* tree = ed_.viewStateTree();
    const ChildViews& v = ed_.childViews();
    ScaleRef active = ed_.activeScale();
    // Having no columns is the mark of a list not yet built. Adding the planned columns clears it,
    // so a later relayout does not add them twice or load the saved state over the user's changes.
    auto fresh = [](nTableContainer* c) { return c && c->getTable() && c->getColumnCount() == 0; };

    if (fresh(v.scaleListContainer)) {
        auto* list = ed_.scaleList<views::ScaleList>();
        addPlannedColumns(*v.scaleListContainer, PlannedTable::ScaleList);
        ed_.idlePart().layoutScaleListColumns();
        if (nTableHeading* h = v.scaleListContainer->findHeadingByTag(2)) h->setInert(true);
        PlugEd::LayoutViews& lv = ed_.layoutViews();
        // Headings exist only once the columns have been added, so they are looked up after that.
        // The two are kept in the layout views for later use.
        lv.learnViews[0] = v.scaleListContainer->findHeadingByTag(2);
        lv.learnViews[1] = v.scaleListContainer->findHeadingByTag(3);
        if (list) {
            // The row count goes in before the saved state and the selection, since both are about
            // rows. The active scale is set last and so decides the selection over what was saved.
            list->setRowCount(engine.scaleReads().getNumScales());
            if (tree) list->loadViewState(tree);
            list->setValue(float(engine.scaleReads().getActiveScaleIndex()));
            list->selectOnly(engine.scaleReads().getActiveScaleIndex());
            list->requestRebuild(true);
        }
    }

    // Every relayout: the scale's name and link, and the shown macro list.
    ed_.setParameter(guiTag("kScaleName"), 1.0f);
    ed_.setParameter(guiTag("kLinkTonicKey"), active && active.lock()->isTonicLinked() ? 1.0f : 0.0f);
    direct(guiTag("kMacroListPage"), s.showScaleMacros.load() ? 1.0f : 0.0f);
    const MacroListRef shown = shownMacros();
    {
        // The block limits the lock to these reads. macro points into the locked list and may not
        // be used after the closing brace; the lists below lock again for themselves.
        LockedMacros held = shown.lock();
        Macro* macro = selectedMacro(*held);
        direct(guiTag("kMacroParallel"), held->isParallel() ? 1.0f : 0.0f);
        // -1 stands for no selected macro, as 0 can be a real kind. The settings after it fall
        // back to 0 instead.
        direct(guiTag("kGUIMacroType"), macro ? float(macro->effectiveKind()) : -1.0f);
        direct(guiTag("kMacroScaleMorphFixedScale"), macro && macro->fixedScale ? 1.0f : 0.0f);
        direct(guiTag("kMacroScaleMorphType"), macro ? float(macro->scaleMorphType) : 0.0f);
        direct(guiTag("kMacroRandomMode"), macro ? float(macro->randomMode) : 0.0f);
        direct(guiTag("kMacroECPage"), macro ? float(macro->getParameter(guiTag("kMacroECPage"))) : 0.0f);
        direct(guiTag("kMacroTransposeType"), macro ? float(macro->transposeType) : 0.0f);
        direct(guiTag("kMacroTransposeAllowDrift"), macro && macro->allowDrift ? 1.0f : 0.0f);
    }
    const int selected = s.selectedMacro.load();
    // Read here so that buildStepList does not have to lock the scale while it holds the macro
    // list. Without an active scale the count is 0.
    const int stepCount = active ? active.lock()->getSize() : 0;

    if (fresh(v.macroListContainer)) {
        addPlannedColumns(*v.macroListContainer, PlannedTable::MacroList);
        if (auto* list = ed_.macroList<MacroList>()) {
            const int count = shown.lock()->count();
            list->setRowCount(count);
            if (tree) list->loadViewState(tree);
            // The list's value is the whole selection number, while the highlighted row is its
            // remainder: for 150 the value is 150 and the row 4.
            list->setValue(float(selected));
            list->selectOnly(selected % 146);
            list->requestRebuild(true);
        }
    }
    // Shared by the step list and the discrete list, which differ in planned columns, row count,
    // the name their state is saved under and the word in the heading. The columns are added even
    // when the list view is missing.
    auto buildStepList = [&](nTableContainer* c, PlannedTable which, MacroStepList* list, const char* name,
                             const char* word, bool discrete) {
        if (!fresh(c)) return;
        addPlannedColumns(*c, which);
        if (!list) return;
        // -1 means no macro is selected, and then the row count is left as it is. The rows are
        // counted under the lock, but the list is changed after it is released.
        int rows = -1;
        {
            LockedMacros held = shown.lock();
            if (const Macro* macro = selectedMacro(*held))
                rows = discrete ? discreteListRows(*macro, stepCount) : stepListRows(*macro, stepCount);
        }
        if (rows >= 0) list->setRowCount(rows);
        if (tree) list->loadViewState(tree, name);
        list->setValue(float(selected));
        // Position 1 is the second planned column. Its text depends on the measure and the display
        // setting, so it is written after the columns are added.
        c->setHeadingTextAt(1, valueDisplayHeading(word).c_str());
        list->requestRebuild(tree != nullptr);
    };
    buildStepList(v.macroStepListContainer, PlannedTable::StepList, ed_.macroStepList<MacroStepList>(),
                  "MacroStepList", "RANGE", false);
    buildStepList(v.macroDiscreteListContainer, PlannedTable::DiscreteList,
                  ed_.macroDiscreteList<MacroStepList>(), "MacroDiscreteList", "VALUE", true);

    if (fresh(v.macroPrimeTableContainer)) {
        addPlannedColumns(*v.macroPrimeTableContainer, PlannedTable::MacroPrimes);
        nTable* table = v.macroPrimeTableContainer->getTable();
        int rows = -1;
        {
            LockedMacros held = shown.lock();
            // One row fewer than the limit: a limit of 6 gives 5 rows. Limits of 1 and 0 both give
            // 0, as the max keeps the count from going negative.
            if (const Macro* macro = selectedMacro(*held)) rows = std::max(0, macro->primeLimit - 1);
        }
        if (rows >= 0) table->setRowCount(rows);
        table->setValue(float(selected));
        table->requestRebuild(tree != nullptr);
    }
    if (fresh(v.setupPrimeTableContainer)) {
        nTable* table = v.setupPrimeTableContainer->getTable();
        table->setMargins(16, 2, 16, 2);
        addPlannedColumns(*v.setupPrimeTableContainer, PlannedTable::SetupPrimes);
        table->setRowCount(std::max(0, engine.snapPreferences().globalPrimeRowCount() - 1));
        table->requestRebuild(tree != nullptr);
    }

    if (fresh(v.tuningTableContainer)) {
        addPlannedColumns(*v.tuningTableContainer, PlannedTable::TuningTable);
        auto* table = ed_.tuningTable<TuningTable>();
        // Used when there is no active scale: no rows, and the sort mark on the first column, not
        // upwards.
        int sortMode = 1, rows = 0;
        bool up = false;
        if (active) {
            auto locked = active.lock();
            sortMode = locked->getSortMode();
            up = locked->isSortUp();
            rows = locked->rowCount();
        }
        // Sort modes count from 1 and columns from 0, so mode 3 marks column 2.
        v.tuningTableContainer->setSortColumn(sortMode - 1, up);
        v.tuningTableContainer->setHeadingTextAt(3, unitHeading().c_str());
        ed_.idlePart().layoutTuningTableColumns();
        if (table) {
            // The table is given the address of a member, so this object has to live as long as
            // the table sends notices. It is set before the rows and the saved state go in.
            table->setNotices(&tableNotices_);
            table->setRowCount(rows);
            if (tree) {
                // Raised only around the load, so that code reading the flag can tell these
                // changes from others. It is set back to false, not to its earlier value.
                ed_.applyingMessage_ = true;
                table->loadViewState(tree);
                ed_.applyingMessage_ = false;
            }
            table->requestRebuild(tree != nullptr, true);
        }
    } else if (v.tuningTableContainer) {
        // A changed interval measure renames the unit heading.
        v.tuningTableContainer->setHeadingTextAt(3, unitHeading().c_str());
    }

    if (fresh(v.generatorListContainer)) addPlannedColumns(*v.generatorListContainer, PlannedTable::Generators);
    // Done on every run, since the display setting or the measure may have changed while the
    // columns stayed. On a first build the columns have just been added, so position 1 exists.
    if (v.generatorListContainer) {
        v.generatorListContainer->setHeadingTextAt(1, valueDisplayHeading("VALUE").c_str());
        ed_.idlePart().refreshGeneratorList();
    }

    if (fresh(v.exportLocationContainer)) {
        v.exportLocationContainer->getTable()->setMargins(16, 2, 16, 2);
        addPlannedColumns(*v.exportLocationContainer, PlannedTable::ExportLocations);
        // Taking the flag is how the locations are marked for a refresh. If it is already taken it
        // stays so, and the result does not matter.
        ed_.refreshFlags().exportLocationsDirty.tryLock();
    }
}

// Updates the graphs and the keyboard on every relayout. The saved state is the exception: the
// three flags, for line graph, circle graph and keyboard in that order, let it in once.
void EditorRelayout::viewsOfEveryRun() {
    const ChildViews& v = ed_.childViews();
    const ViewSettings& s = ed_.viewSettings();
    const bool adjustments = s.showMacroAdjustmentsInTuningLine.load();
    for (TuningLine* line : {v.tuningLine, v.creatorTuningLine})
        if (line) {
            line->setShowMacroAdjustments(adjustments);
            line->refresh(false);
        }
    // Each graph takes the saved view state once per opening; saving it back
    // waits for that (see saveListViewStates).
    const JsonNode* tree = ed_.viewStateTree();
    if (v.lineGraph && !ed_.graphViewStateLoaded[0]) {
        if (tree) v.lineGraph->loadViewState(tree);
        // Set even when there was no saved state, so a state that turns up later in the same
        // opening does not replace what the user has done since.
        ed_.graphViewStateLoaded[0] = true;
    }
    if (v.circleGraph && !ed_.graphViewStateLoaded[1]) {
        if (tree) v.circleGraph->loadViewState(tree);
        ed_.graphViewStateLoaded[1] = true;
    }
    ed_.idlePart().updateGraphTooltipFromTable();
    if (v.keyboard) {
        // A copy of the editor's address is captured, not this object. The editor therefore has to
        // outlive the keyboard's use of the source.
        PlugEd* ed = &ed_;
        v.keyboard->setOctaveStartSource([ed] { return ed->octaveOffset(); });
        if (!ed_.graphViewStateLoaded[2]) {
            if (tree) v.keyboard->loadViewState(tree);
            else v.keyboard->scrollToKey48();
            ed_.graphViewStateLoaded[2] = true;
        }
        // Keys held before the editor opened sent their notices to no one.
        const ScaleReads& reads = ed_.engine().scaleReads();
        // The count is a cheap first test: with no key held, the walk over the whole keyboard is
        // skipped.
        if (reads.heldKeyCount() > 0)
            for (int key = 0; key < Keyboard::kKeyCount; ++key)
                if (reads.isKeyHeld(key)) v.keyboard->pressKey(key);
    }
}

// Hands the display settings to the graphs and writes the unit's name on the ruler buttons. The
// name can change with the measure, so this is repeated on each run.
void EditorRelayout::graphs() {
    const ChildViews& v = ed_.childViews();
    const ViewSettings& s = ed_.viewSettings();
    const bool centsScale = s.showCentsScale.load();
    const int limScaleTag = guiTag("kLineGraphShowLIMScale");
    const std::string unit = unitHeading();
    for (int i = ed_.findTag(limScaleTag, -1); i >= 0; i = ed_.findTag(limScaleTag, i))
        if (auto* b = dynamic_cast<CDashSeparatedTextValueButton*>(ed_.getControl(i))) {
            b->setSecondText(unit.c_str());
            b->setDirty(true);
        }
    direct(limScaleTag, centsScale ? 1.0f : 0.0f);
    const bool follow = s.harmonicsFollowMacroAdjustments.load();
    // All four views get the same selection object, so they share one selection. The casts give
    // the list a single element type; a null pointer stays null through them and is skipped.
    for (TuningLine* line : {v.tuningLine, v.creatorTuningLine, static_cast<TuningLine*>(v.lineGraph),
                              static_cast<TuningLine*>(v.circleGraph)})
        if (line) line->setSelection(&graphSelection_);
    if (v.lineGraph) {
        v.lineGraph->setHarmonicsFollowAdjustments(follow);
        v.lineGraph->setShowUnitsRuler(centsScale);
    }
    if (v.circleGraph) v.circleGraph->setInnerCircleMode(s.circleGraphInner.load());
    // The inner-circle menu checks the mode in force.
    direct(guiTag("kCircleGraphInner"), float(s.circleGraphInner.load()));
    if (s.uiPage.load() == 2) ed_.queueCommand(99, -1, 4);
}

// Sets limits, colours and the disabled state of text controls whose behaviour does not depend on
// settings. Repeating it on each run gives the same result.
void EditorRelayout::fixedControls() {
    // Visits each control of the tag but works only on the text controls among them, so a tag may
    // be shared with other kinds of control.
    auto eachText = [this](int tag, auto&& work) {
        for (int i = ed_.findTag(tag, -1); i >= 0; i = ed_.findTag(tag, i))
            if (auto* t = dynamic_cast<CTTText*>(ed_.getControl(i))) work(*t);
    };
    eachText(guiTag("kSteps"), [](CTTText& t) {
        t.setDisabledColour(kGreyText);
        t.setMin(1);
        t.setMax(2048);
        t.setSteps(1, 2048, 0.1f);
    });
    // The statistics are the engine's answers: shown, never edited.
    for (int tag : {guiTag("kPrimeLimit"), guiTag("kMaxVariety"), guiTag("kMeanVariety"), guiTag("kPropriety")})
        eachText(tag, [tag](CTTText& t) {
            if (tag == guiTag("kPropriety")) t.setSplitNumber(false);
            t.setDisabledColour(kGreyText);
            t.setDisabled(true);
        });
    eachText(guiTag("kInterval"), [](CTTText& t) {
        t.setNumberColour(kGreyText);
        t.setDisabled(true);
    });
}

// Fills the macro controls from the selected macro. The values are copied out under the lock and
// the controls are changed after it is released, so no control code runs with the macro list
// locked.
void EditorRelayout::macroSettings() {
    const MacroListRef list = shownMacros();
    std::vector<MacroSettingValue> values;
    {
        LockedMacros held = list.lock();
        values = macroSettingValues(selectedMacro(*held));
    }
    const bool split = ed_.viewSettings().valueDisplay.load() != 0;
    // One step per prime of the global table above 3.
    const int primeSteps = ed_.engine().snapPreferences().globalPrimeRowCount() - 2;
    for (const MacroSettingValue& m : values) {
        for (int i = ed_.findTag(m.tag, -1); i >= 0; i = ed_.findTag(m.tag, i)) {
            CControl* c = ed_.getControl(i);
            if (!c) continue;
            // The menu is refilled before its value is set below, so that the value refers to the
            // new entries.
            if (m.tag == guiTag("kMacroScaleMorphScale")) refillMorphScaleMenu(c);
            if (auto* text = dynamic_cast<CTTText*>(c)) {
                if (m.ratioControl) {
                    text->setSplitNumber(split);
                    text->setDragSpeeds(kCoarseDrag, kFineDrag);
                } else if (m.tag == guiTag("kMacroSnapError")) {
                    text->setSplitNumber(split);
                    text->setDragSpeeds(0.1, 0.001);
                } else if (m.tag == guiTag("kMacroSnapPrimeLimit") && primeSteps > 0) {
                    text->setSteps(1.0f / float(primeSteps), primeSteps, 0.1f);
                } else if (m.tag == guiTag("kMacroSnapCompoundLimit")) {
                    text->setSteps(0.1f, 10, 1.0f);
                }
            }
            c->setValue(m.value);
            if (m.oldValueToo) c->setOldValue(m.value);
            // A negative default means the setting has none, and the one from controlDefaults()
            // stays.
            if (m.defaultValue >= 0) c->setDefaultValue(m.defaultValue);
            c->setDirty(true);
            // Unless the setting is meant for every control of its tag, only the first one found
            // is filled. Empty slots were skipped above and do not count as that first one.
            if (!m.everyControl) break;
        }
    }
    // The drift is the engine's readout: shown grey with its menu mark, never typed.
    const int drift = guiTag("kMacroTransposeDrift");
    for (int i = ed_.findTag(drift, -1); i >= 0; i = ed_.findTag(drift, i))
        if (auto* menu = dynamic_cast<DynamicMenu*>(ed_.getControl(i))) {
            menu->setSplitNumber(split);
            menu->setNumberColour(kGreyText);
            menu->setDisabledColour(kGreyText);
            menu->setDisabled(true);
            menu->showTriangle = true;
            menu->triangleColour = kDriftTriangleColour;
            menu->setDirty(true);
        }
}

// The list may have changed while the menu was away (another page, a closed
// window): one entry per scale again, and the menu draws its entry's title.
void EditorRelayout::refillMorphScaleMenu(CControl* c) {
    // Other kinds of control may carry the same tag; they are left alone.
    auto* menu = dynamic_cast<nOptionMenu*>(c);
    if (!menu) return;
    menu->setFitToWidth();
    ed_.menus().buildScaleChoiceMenu(menu, false, false, false, false, -1);
}

// Finds the reset buttons once, keeps them in the layout views and makes them inactive on every
// run. A button that was not found is looked for again on the next run.
void EditorRelayout::resetButtons() {
    PlugEd::LayoutViews& lv = ed_.layoutViews();
    if (lv.tableModifiedViews.empty())
        for (int i = ed_.findTag(kResetTable, -1); i >= 0; i = ed_.findTag(kResetTable, i))
            lv.tableModifiedViews.push_back(dynamic_cast<nTTKickButton*>(ed_.getControl(i)));
    if (!lv.mappingModifiedView) lv.mappingModifiedView = firstOfClass<nTTKickButton>(kResetMapping);
    if (!lv.modifiedView) lv.modifiedView = firstOfClass<nTTKickButton>(kResetScale);
    auto inactive = [](CView* v) {
        // The cast answers null for a null view or another class, so empty entries in the kept
        // list do no harm here.
        if (auto* b = dynamic_cast<nTTKickButton*>(v)) b->setActive(false);
    };
    for (CView* v : lv.tableModifiedViews) inactive(v);
    inactive(lv.mappingModifiedView);
    inactive(lv.modifiedView);
}

// Pushes the engine's present state through the editor's own refreshes and its setParameter. The
// lists already have their columns by this step.
void EditorRelayout::refreshes() {
    EditorIdle& idle = ed_.idlePart();
    idle.refreshScaleInfo();
    ed_.updateUndoRedoButtons();
    ed_.updateMacroInfoText(-1);
    ed_.refreshLearnMarks();
    // A number of clients is never negative, so -1 differs from whatever is counted next.
    ed_.lastLibraryClients_ = ed_.lastMidiClients_ = -1;
    for (int i = 0; i < ed_.k.numParams; ++i) ed_.setParameter(i, ed_.engine().params().getParameter(i));
    ed_.setParameter(kGUIMode, float(ed_.appliedUiMode));
    ed_.setParameter(kGUIABMenu, float(ed_.engine().params().getProgram()));
}

void EditorRelayout::pageValues() {
    const ViewSettings& s = ed_.viewSettings();
    // While the setup is shown the page value is -1, which matches no page number from 0 up.
    direct(kGUIPage, ed_.setupShown ? -1.0f : float(s.uiPage.load()));
    direct(kGUIGraphTypeMenu, float(s.uiGraphDisplay.load()));
    direct(kGUICreatorDisplayMenu, float(s.uiCreatorDisplay.load()));
    ScaleRef active = ed_.activeScale();
    // Decided here because boxes(), two steps of the table further on at most, reads the answer to
    // choose its layout. It takes both an active scale and a cache in that scale.
    ed_.idlePart().setGeneratorDisplayShown(active && active.lock()->hasScaleCache());
}

// Sizes the tuning table, then places and shows the boxes from the settings. It relies on
// pageValues() having settled the generator display.
void EditorRelayout::boxes() {
    const ViewSettings& s = ed_.viewSettings();
    const bool small = s.showSmallTuningLine.load();
    const bool tableMode = s.tableMode.load() != 0;
    nTableContainer* container = ed_.childViews().tuningTableContainer;
    nTable* table = PlugEd::tableOf(container);
    const int layoutMode = s.uiLayoutMode.load();
    if (container && table) {
        // Outside the normal layout the table keeps the plain heights.
        const TableHeights h = tuningTableHeights(layoutMode == 0 && tableMode, small);
        const VSTGUI::CRect c = container->getViewSize();
        setViewBounds(container, float(c.left), float(c.top), float(c.right), float(c.top + h.container));
        const VSTGUI::CRect t = table->getViewSize();
        // Both heights count from each view's own top.
        const float bottom = float(t.top + h.table);
        setViewBounds(table, float(t.left), float(t.top), float(t.right), bottom);
        // t was read before the table was resized, so it still holds the old bottom. The rows are
        // reset when the height really changed, and on the first run in any case.
        if (t.bottom != bottom || runs_ == 1) ed_.markTableRowsReset();
    }
    direct(kGUISmallTuningLineBox, small ? 1.0f : 0.0f);

    boxInputs_.layoutMode = layoutMode;
    boxInputs_.page = s.uiPage.load();
    boxInputs_.graphDisplay = s.uiGraphDisplay.load();
    boxInputs_.tableMode = tableMode;
    boxInputs_.smallTuningLine = small;
    boxInputs_.generatorLayout = ed_.idlePart().generatorDisplayShown();
    boxInputs_.creatorDisplay = s.uiCreatorDisplay.load();
    boxInputs_.dropList = midiFilesDropped_;
    for (const BoxState& b : placeBoxes(boxInputs_)) {
        if (CView* v = viewOfTag(b.tag)) {
            const VSTGUI::CRect r = v->getViewSize();
            // A whole box takes the planned rectangle. A height-only box keeps its left, top and
            // right and gets a new bottom, and for other kinds the view stays where it is.
            if (b.place == BoxState::kWhole) place(b.tag, b.rect);
            else if (b.place == BoxState::kHeight)
                setViewBounds(v, float(r.left), float(r.top), float(r.right), float(r.top + b.height));
        }
        // A negative value means the plan has no say in the box's visibility, so its control value
        // is left as it is.
        if (b.shown >= 0) direct(b.tag, float(b.shown));
    }
}

// Does the last settings that need the earlier steps: the preset menu, the undo box from the
// window plan, the export buttons, the wheel tags and the setup controls. Then the engine is told
// to apply the preferences.
void EditorRelayout::finish() {
    const ViewSettings& s = ed_.viewSettings();
    const int presetIndex = ed_.findTag(kGUIPresetMenu, -1);
    if (CControl* c = presetIndex >= 0 ? ed_.getControl(presetIndex) : nullptr) {
        auto* menu = dynamic_cast<CPresetSubMenu*>(c);
        // Becomes null when the control with this tag is of another class, so users of presetMenu
        // have to test it. Without such a control the earlier pointer stays.
        ed_.presetMenu = menu;
        if (menu) {
            menu->setVisible(true);
            menu->setTransparency(true);
        }
    }
    ed_.setParameter(kUIMode, float(s.uiLayoutMode.load()));
    ed_.placeClutterBox();
    place(kGUIUndoRedoBox, window_.undoRedoBox);

    // Export buttons: usable while a MIDI export folder exists.
    PlugEd::LayoutViews& lv = ed_.layoutViews();
    // The buttons are collected while the list is empty; later runs reuse it. Only drag buttons go
    // in, so the list holds no null entries from here.
    if (lv.exportFolderViews.empty())
        for (int i = ed_.findTag(kGUIExportMidi, -1); i >= 0; i = ed_.findTag(kGUIExportMidi, i))
            if (auto* b = dynamic_cast<nDragButton*>(ed_.getControl(i))) lv.exportFolderViews.push_back(b);
    const bool folder = exportFolderExists_;
    for (CView* v : lv.exportFolderViews)
        if (auto* b = dynamic_cast<nDragButton*>(v)) {
            b->setActive(folder);
            // The colour shows whether an export is pending and is set apart from the active
            // state, so it changes even while no folder exists.
            b->setColour(exportPending_ ? kExportPendingColour : kExportColour);
        }

    // A wheel over a conversion scale menu steps the choice through the picker's tag.
    const std::pair<int, int> wheels[] = {
        {guiTag("kGUIConvertMidiSrcScaleSelectMenu"), guiTag("kConvertMidiSrcScaleSelectMenu")},
        {guiTag("kGUIConvertMidiDestScaleSelectMenu"), guiTag("kConvertMidiDestScaleSelectMenu")}};
    for (const auto& [menuTag, wheelTag] : wheels)
        if (auto* menu = firstOfClass<DynamicMenu>(menuTag)) {
            menu->wheelDisabled = false;
            menu->wheelTag = wheelTag;
        }

    // Several controls share the setup tag, so all of them are given the state and not just the
    // first.
    for (int i = ed_.findTag(kGUISetup, -1); i >= 0; i = ed_.findTag(kGUISetup, i))
        if (CControl* c = ed_.getControl(i)) c->setValue(ed_.setupShown ? 1.0f : 0.0f);
    ed_.engine().edits().applyPreferences();
}

} // namespace zirade
