/*
 * Does the periodic work of an open editor: it takes the engine's notices from a queue, hands them
 * to their handlers, and then brings controls, tables and graphs in line with the state it finds.
 * Work is asked for by raising refresh flags or setting statisticsDue_, so several requests
 * between two runs can share one refresh. The order in run matters, since notices change state
 * that later steps read, and statistics are posted after the steps that can make them due. Scale
 * and macro data are mostly copied under short locks and shown after the release. A record of each
 * run is kept in tick_.
 */
#include "tuning-source/editor/EditorIdle.h"

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/gui/CFrame.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/nTableRow.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "tuning-source/editor/elements/GeneratorSection.h"
#include "Libraries/Editor/CGFrame.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleCreatorTable.h"
#include "tuning-source/editor/ColumnLayouts.h"
#include "tuning-source/editor/MessageHandlers.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleStats.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/TuningLine.h"
#include "tuning-source/views/TuningTable.h"

#include <cstdio>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

// A calculation has to last longer than this before its indicator appears, so short ones do not
// make it flash.
constexpr uint64_t kStatisticsIndicatorDelayMs = 250;
constexpr int kGraphPage = 2;

// The editor's answers to which steps are held or selected.
class EditorChoice : public HarmonicChoice {
public:
    // The selected step is read once here, so a whole harmonic refresh works with the same
    // selection. Whether a step is held is asked afresh on each call. The object refers to the
    // editor and must not outlive it.
    explicit EditorChoice(PlugEd& ed) : ed_(ed), selected_(ed.tuningTableSelectedStep()) {}
    bool isHeld(int step) const override { return ed_.engine().scaleReads().isDegreeHeld(step); }
    bool hasTable() const override { return ed_.childViews().tuningTableContainer != nullptr; }
    bool isSelected(int step) const override { return step == selected_; }

private:
    PlugEd& ed_;
    int selected_;
};

} // namespace

EditorIdle::EditorIdle(PlugEd& editor) : editor_(editor), harmonicList_(editor.harmonics()) {}

EditorIdle::~EditorIdle() = default;

// The frame's clock is preferred, with the steady clock for an editor that has no frame. Start and
// present time may thus come from different clocks, and statisticsIndicatorOn accepts a present
// time that lies before the start.
uint64_t EditorIdle::nowMs() const {
    if (VSTGUI::CFrame* frame = editor_.getFrame())
        return frame->getClock().nowMs();
    return VSTGUI::SteadyClock::instance().nowMs();
}

bool EditorIdle::onGraphPage() const { return editor_.viewSettings().uiPage.load() == kGraphPage; }

bool EditorIdle::isActiveScale(int scale) const { return scale == editor_.engine().scaleReads().getActiveScaleIndex(); }

void EditorIdle::run() {
    if (editor_.isClosed() || !editor_.isOpened())
        return;
    // Cleared first, because the steps below append to it; what it holds after a run describes
    // that run alone.
    tick_ = TickRecord{};
    // On the error page too: the grid works without the library.
    editor_.tellMissingMidiSystem();
    EngineFace& engine = editor_.engine();
    if (!engine.readouts().isRegisteredMaster()) {
        // The error page shows nothing of the engine's, but the engine goes on
        // forwarding its entries and releasing scales to an open editor: free
        // them here, or both grow for as long as the page stays open.
        freeDeferred();
        drainQueue();
        editor_.QuexEd::doIdleStuff();
        return;
    }
    freeDeferred();
    if (!generatorShownKnown_) {
        // The layout was built for the scale active at opening.
        ScaleRef scale = engine.scaleReads().getActiveScale();
        // Taken once, before the first notices are handled, so it tells which kind of scale the
        // layout was made for and not what a notice has since made active.
        generatorShown_ = scale && scale.lock()->hasScaleCache();
        generatorShownKnown_ = true;
    }
    drainMessages();
    // A window nobody can see takes the engine's notices (they change state,
    // and would pile up for as long as it stays hidden) and leaves the views
    // alone: each step below compares with the state it finds, so the first
    // tick once the window shows again catches up.
    if (VSTGUI::CFrame* frame = editor_.getFrame(); frame && frame->getBackend().knownHidden()) {
        ++hiddenTicks_;
        return;
    }
    refreshHarmonics();
    editor_.updateUndoRedoButtons();

    RefreshFlags& flags = editor_.refreshFlags();
    // On these flags unlock() lowers the flag and tells whether it was up, while tryLock() raises
    // it. Lowering comes before the work, so a request that arrives during the work stays up for
    // the next run.
    if (flags.macroControlsDirty.unlock()) {
        tick_.flagsCleared.push_back("macro controls dirty");
        refreshScaleInfo();
        for (int tag : {guiTag("kMacroRandomRegenTrigger"), guiTag("kMacroTransposeResetDriftTrig")})
            editor_.setParameter(tag, editor_.getParameter(tag));
        editor_.markTableCellsDirty();
        resendExpandContractValues();
    }

    if (flags.tuningAdjustDirty.unlock()) {
        tick_.flagsCleared.push_back("tuning adjust dirty");
        applyTuningDragSteps();
    }

    // The qualified name runs the base class's version directly, even where PlugEd overrides it.
    editor_.QuexEd::doIdleStuff();

    updateGeneratorAndModifiedState();
    editor_.refreshScaleModifiedMarks();
    updateSortIndicator();
    workOffTableFlags();
    showListHelp();
    editor_.updateConnectionStatus();
    updateLearnBlink();
    // Comes after the flag steps, because refreshScaleInfo and refreshTuningViews mark the
    // statistics as due. Placed earlier, a change shown in this run would be analysed one run
    // later.
    postStatisticsWhenDue();
    updateStatisticsIndicator();
}

namespace {

// Tuning value texts under a view: each table is left to the caller (its cells
// change under its own lock), other containers are searched.
void collectTuningTexts(VSTGUI::CView* view, std::vector<CTuningTTText*>& texts, std::vector<nTable*>& tables) {
    // Tested before the container case, so the recursion stops at a table and never touches its
    // cells, which need the table's own lock.
    if (auto* table = dynamic_cast<nTable*>(view)) {
        tables.push_back(table);
        return;
    }
    if (auto* text = dynamic_cast<CTuningTTText*>(view)) {
        texts.push_back(text);
        return;
    }
    if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(view))
        for (long i = 0; i < container->getNbViews(); ++i)
            if (VSTGUI::CView* child = container->getView(i))
                collectTuningTexts(child, texts, tables);
}

} // namespace

void EditorIdle::applyTuningDragSteps() {
    VSTGUI::CFrame* frame = editor_.getFrame();
    if (!frame)
        return;
    std::vector<CTuningTTText*> texts;
    std::vector<nTable*> tables;
    collectTuningTexts(frame, texts, tables);
    const TuningDragSteps steps = currentTuningDragSteps();
    // The snap error is set in cents: its drag is coarser than a ratio's.
    const bool fine = steps.plain < steps.modifier;
    const double errorPlain = fine ? 0.001 : 0.1, errorModifier = fine ? 0.1 : 0.001;
    const CTuningTTText* snapErrorPreference = editor_.preferencesPart().snapErrorControl();
    for (CTuningTTText* text : texts) {
        if (text->getTag() == tags::kMacroSnapError || text == snapErrorPreference)
            text->setDragSpeeds(errorPlain, errorModifier);
        else
            text->setDragSpeeds(steps.plain, steps.modifier);
    }
    for (nTable* table : tables) {
        // Of the collected tables just these three kinds get new drag speeds; the others are not
        // even locked.
        if (!dynamic_cast<TuningTable*>(table) && !dynamic_cast<MacroStepList*>(table) &&
            !dynamic_cast<views::ScaleCreatorTable*>(table))
            continue;
        // Held while this table's rows and cells are walked and released before the next table, so
        // two tables are never locked together here. Rows can be null and are skipped.
        std::lock_guard<PlugBaseMutex> lock(*table);
        for (nTableRow* row : table->getRows())
            if (row)
                for (VSTGUI::CView* cell : row->getCells())
                    if (auto* text = dynamic_cast<CTuningTTText*>(cell))
                        text->setDragSpeeds(steps.plain, steps.modifier);
    }
}

// Climbs from the view under the pointer to its parents. The first keyboard or table met decides
// the answer, and -1 means there is no help to show.
int EditorIdle::listHelpTag(const VSTGUI::CView* view, const VSTGUI::CPoint& where) const {
    // The deep search finds a cell: the list is one of its parents.
    for (const VSTGUI::CView* v = view; v; v = v->getParentView()) {
        if (dynamic_cast<const Keyboard*>(v))
            return guiTag("kGUIKeyboard");
        // Every list below is a table: other parents cost one cast each tick.
        const auto* list = dynamic_cast<const nTable*>(v);
        if (!list)
            continue;
        if (dynamic_cast<const ExportLocationTable*>(v))
            return guiTag("kGUIExportLocationTable");
        // The view's tag selects which prime table to ask, and the cell's tag then comes from the
        // table the editor returns for it.
        if (auto* prime = dynamic_cast<const PrimeTable*>(v)) {
            const nTable* table = editor_.primeTable<nTable>(int(prime->getTag()));
            return table ? int(table->getTagAt(where)) : -1;
        }
        if (dynamic_cast<const views::ScaleList*>(v) || dynamic_cast<const TuningTable*>(v) ||
            dynamic_cast<const views::ScaleCreatorTable*>(v) || dynamic_cast<const MacroList*>(v) ||
            dynamic_cast<const MacroStepList*>(v))
            return int(list->getTagAt(where));
        return -1; // other lists have no help by cell
    }
    return -1;
}

void EditorIdle::showListHelp() {
    auto* frame = dynamic_cast<CGFrame*>(editor_.getFrame());
    if (!frame || editor_.editGestureIsActive() || !editor_.isTooltipStripShown())
        return;
    const VSTGUI::CPoint where = frame->getCurrentMouseLocation();
    // The pointer position goes along with the view, because one list gives different tags for its
    // different cells.
    const int tag = listHelpTag(frame->getViewAt(where, true), where);
    // With no help for this spot the strip is left as it is, not emptied.
    if (tag < 0)
        return;
    tick_.helpTag = tag;
    editor_.showTooltip(tag, tag);
}

void EditorIdle::updateGeneratorAndModifiedState() {
    bool generatorDriven = false, tableModified = false, mappingModified = false;
    // The scale's lock ends with this block. That is required: the generator refreshes below lock
    // the same scale again through showCreatorValues and sendCreatorValue.
    if (ScaleRef scale = editor_.engine().scaleReads().getActiveScale()) {
        auto s = scale.lock();
        generatorDriven = s->hasScaleCache();
        // A generated scale is never compared with its saved steps.
        tableModified = !generatorDriven && s->isTuningModified();
        mappingModified = !generatorDriven && s->isMappingModified();
    }
    if (generatorDriven) {
        // Asked just while a generator drives the scale. Otherwise the flag stays up, and the
        // cells are refreshed once a generated scale becomes active.
        if (editor_.refreshFlags().creatorCellsDirty.unlock()) {
            tick_.flagsCleared.push_back("creator cells dirty");
            refreshCreatorCells();
        }
        refreshChangedCreatorValues();
    }
    // A layout may lack some of these views: the cast of a null pointer gives null and nothing
    // happens. The state is set just when it differs, so an unchanged button is not touched on
    // each run.
    auto highlight = [](VSTGUI::CView* v, bool on) {
        if (auto* b = dynamic_cast<nTTKickButton*>(v))
            if (b->isActive() != on)
                b->setActive(on);
    };
    PlugEd::LayoutViews& lv = editor_.layoutViews();
    for (VSTGUI::CView* v : lv.tableModifiedViews)
        highlight(v, tableModified);
    highlight(lv.mappingModifiedView, mappingModified);
    highlight(lv.modifiedView, tableModified || mappingModified);
    const bool exportFolder = editor_.relayoutPart().exportFolderExists();
    for (VSTGUI::CView* v : lv.exportFolderViews)
        highlight(v, exportFolder);
}

void EditorIdle::updateLearnBlink() {
    if (auto* list = editor_.macroList<MacroList>()) {
        // The row is -1 in the dark half of the blink and when nothing is being learned, so the
        // same comparison also removes the highlight once learning ends.
        const int row = learnBlinkRow(editor_.engine().readouts().getMacroLearnTarget(), nowMs());
        if (row != list->getHighlightedRow())
            list->highlightRow(row);
    }
}

void EditorIdle::refreshScaleInfo() {
    statisticsDue_ = true;
    if (ScaleInfoBox* box = editor_.childViews().scaleInfoBox)
        box->updateFields();
}

void EditorIdle::refreshTuningViews(bool resetLineGraph) {
    statisticsDue_ = true;
    const ChildViews& v = editor_.childViews();
    // The scale data changed: every line takes the scale again at its next drawing pass.
    if (v.tuningLine)
        v.tuningLine->refresh(true);
    if (v.creatorTuningLine)
        v.creatorTuningLine->refresh(true);
    const ViewSettings& s = editor_.viewSettings();
    if (v.lineGraph) {
        // The restored window is asked for just when a reset is wanted. If there is one, the zoom
        // is kept for this call.
        if (resetLineGraph && !v.lineGraph->takeRestoredWindow())
            v.lineGraph->resetZoom();
        v.lineGraph->refresh(true);
        // The tooltip shows the new values of what lies under the pointer,
        // even when that is the step it already showed.
        if (s.uiGraphDisplay.load() == 0 && onGraphPage())
            if (VSTGUI::CFrame* frame = v.lineGraph->getFrame()) {
                // The last pointer position is in frame coordinates and is converted in place to
                // the graph's own before the hover update uses it.
                VSTGUI::CPoint at = frame->getLastPointer();
                v.lineGraph->frameToLocal(at);
                v.lineGraph->updateHover(at, true);
            }
    }
    if (v.circleGraph) {
        // Label modes and the value display are handed over before the refresh, so that the
        // refreshed graph already has the present settings.
        v.circleGraph->setLabelModes(s.labelDisplay.load(), s.refLabelDisplay.load());
        v.circleGraph->setValuesAsUnits(s.valueDisplay.load() != 0);
        v.circleGraph->refresh(true);
    }
}

void EditorIdle::refreshGeneratorList() {
    nTable* table = PlugEd::tableOf(editor_.childViews().generatorListContainer);
    if (!table)
        return;
    // Never waits for a running calculation: busy or stale shows no rows.
    std::vector<GeneratorStats> generators;
    EngineFace& engine = editor_.engine();
    // The list is fetched just when no calculation runs. A busy engine and a failed fetch both end
    // as a count of 0, which empties the table.
    const int count = !engine.readouts().isStatisticsBusy() && engine.readouts().getGenerators(generators)
                          ? static_cast<int>(generators.size())
                          : 0;
    // A different number of rows needs a rebuild, while an equal number just needs new cell
    // contents.
    if (count != table->getRowCount()) {
        table->setRowCount(count);
        table->requestRebuild(false);
    } else {
        table->tryRefreshRows();
    }
}

void EditorIdle::layoutTuningTableColumns() {
    nTableContainer* container = editor_.childViews().tuningTableContainer;
    nTable* table = PlugEd::tableOf(container);
    // The layouts have exactly seven places, so a table with another column count is left alone.
    if (table && table->getColumnCount() == 7) {
        EngineFace& engine = editor_.engine();
        // The lock on the global list ends with this statement, before the active scale is locked
        // below. The scale's own macros are asked just when the global list is empty.
        bool anyMacro = engine.readouts().lockGlobalMacros()->count() > 0;
        if (!anyMacro)
            if (ScaleRef active = engine.scaleReads().getActiveScale())
                anyMacro = active.lock()->macros.count() > 0;
        // The width of the last column tells which layout is in place: 144 with macros, 0 without.
        // If it already fits, columns and scroll position stay untouched.
        if (tuningTableNeedsRelayout(int(table->getColumnWidth(6)), anyMacro)) {
            const auto places = tuningTableColumns(anyMacro);
            for (int c = 0; c < 7; ++c)
                container->setColumnGeometry(c, float(places[std::size_t(c)].x), float(places[std::size_t(c)].width));
            table->setScrollY(0);
            table->requestRebuild(true);
        }
    }
    // Done even if there was no relayout or no table of seven columns, as the selected step can
    // change independently of the columns.
    updateGraphTooltipFromTable();
}

void EditorIdle::layoutScaleListColumns() {
    nTableContainer* container = editor_.childViews().scaleListContainer;
    nTable* table = PlugEd::tableOf(container);
    if (!table || table->getColumnCount() != 5)
        return;
    EngineFace& engine = editor_.engine();
    // A morph macro that is bypassed does not count, so bypassing the last one hides the morph
    // column. The active scale's own list is asked just if the global one has none.
    bool morph = engine.readouts().lockGlobalMacros()->hasUnbypassedScaleMorph();
    if (!morph)
        if (ScaleRef active = engine.scaleReads().getActiveScale())
            morph = active.lock()->macros.hasUnbypassedScaleMorph();
    if (!scaleListNeedsRelayout(int(table->getColumnWidth(4)), morph))
        return;
    const auto places = scaleListColumns(morph);
    for (int c = 0; c < 5; ++c)
        container->setColumnGeometry(c, float(places[std::size_t(c)].x), float(places[std::size_t(c)].width));
    table->setScrollY(0);
    table->requestRebuild(true);
}

void EditorIdle::updateGraphTooltipFromTable() {
    GraphTooltip* tooltip = editor_.childViews().graphTooltip;
    if (!tooltip || !editor_.tuningTable<TuningTable>())
        return;
    tooltip->setSelectedStep(editor_.tuningTableSelectedStep());
}

void EditorIdle::fitExportLocationTable() {
    nTable* table = PlugEd::tableOf(editor_.childViews().exportLocationContainer);
    if (!table)
        return;
    // Stays 0 when the preference is missing or is neither an array nor an object; the table then
    // becomes empty instead of keeping old rows.
    int count = 0;
    JsonPtr locations = QuexGlobalPreferences::instance().getValueItem("ExportLocations");
    if (locations && (jsonKind(locations.get()) == JsonArray || jsonKind(locations.get()) == JsonObject))
        for (const JsonNode* n = locations->child; n; n = n->next)
            ++count;
    if (count != table->getRowCount()) {
        table->setRowCount(count);
        table->requestRebuild(false);
    }
}

namespace {

// Covers 20 octaves down to 20 up with 1/1 at 0.5. For 4/1 the result is (2/20 + 1) * 0.5 = 0.55.
// Values that are zero, negative or NaN fail the > 0 tests and show as 1/1.
double ratioControlValue(const Ratio& r) {
    if (!(r.num > 0) || !(r.den > 0))
        return 0.5;
    return std::clamp((std::log2(r.num / r.den) / 20.0 + 1.0) * 0.5, 0.0, 1.0);
}

} // namespace

void EditorIdle::showMacroSettings() {
    if (!editor_.currentMacroExists())
        return;
    // Pairs are gathered while the macro list is locked and sent afterwards, so the values shown
    // come from one consistent state of the macro.
    std::vector<std::pair<int, float>> values;
    const int primeRows = editor_.engine().snapPreferences().globalPrimeRowCount() - 1;
    // The lookup takes the list's lock itself: find the macro first.
    const Macro* selected = editor_.currentMacro();
    {
        LockedMacros held = editor_.lockCurrentMacroList();
        const Macro& m = *selected;
        auto put = [&](int tag, double v) { values.emplace_back(tag, static_cast<float>(v)); };
        put(guiTag("kMacroRandomRange"), ratioControlValue(m.randomAmount));
        // Triggers have no stored state, so they are shown at rest; the same is done for the drift
        // reset below.
        put(guiTag("kMacroRandomRegenTrigger"), 0);
        put(guiTag("kMacroRandomMode"), m.randomMode);
        put(guiTag("kMacroRandomSteps"), 0);
        // The same range feeds the ratio control and both Hz controls, which keeps the three in
        // step.
        const double range = ratioControlValue(m.refFreqRange);
        put(tags::kMacroRefFreqRange, range);
        put(guiTag("kMacroRefFreqRangeHzUp"), range);
        put(guiTag("kMacroRefFreqRangeHzDn"), range);
        put(guiTag("kMacroRefFreqStep"), ratioControlValue(m.refFreqStep));
        put(guiTag("kMacroScaleMorphType"), m.scaleMorphType);
        put(guiTag("kMacroScaleMorphMode"), m.scaleMorphMode);
        put(tags::kMacroScaleMorphShift, ratioControlValue(m.scaleMorphShift));
        put(guiTag("kMacroScaleMorphFixedScale"), m.fixedScale ? 1 : 0);
        put(guiTag("kMacroScaleMorphScale"), m.scaleIndex);
        put(guiTag("kMacroExpandRange"), ratioControlValue(m.expandRange));
        put(guiTag("kMacroCollapseRange"), ratioControlValue(m.collapseRange));
        put(guiTag("kMacroECPage"), m.getParameter(guiTag("kMacroECPage")));
        // At least 2, so the divisor a - 1 is never 0. With 13 prime rows and a limit of 7, the
        // value is (7 - 2) / 12, about 0.417. Limits above 13 are cut to 13, which gives 11 / 12.
        const int a = std::max(primeRows, 2);
        put(tags::kMacroSnapPrimeLimit,
            std::clamp(double(std::min(std::max(m.primeLimit, 2), a) - 2) / double(a - 1), 0.0, 1.0));
        // An unset error counts as half a cent.
        const bool errorSet = m.convertError.num > 0 && m.convertError.den > 0;
        // The error is converted from a ratio to cents and then placed between 0.01 and 1200
        // cents. An unset one gives (0.5 - 0.01) / 1199.99, about 0.0004.
        const double cents = errorSet ? 1200.0 * std::log2(m.convertError.num / m.convertError.den) : 0.5;
        put(guiTag("kMacroSnapError"), std::clamp((cents - 0.01) / 1199.99, 0.0, 1.0));
        put(guiTag("kMacroSnapTenneyHeight"), std::clamp(m.tenneyHeight, 0.0, 100.0) / 100.0);
        // The limits 0 to 10 are divided by 11, so the highest gives about 0.909 and not 1.
        put(guiTag("kMacroSnapCompoundLimit"), std::clamp(m.compoundLimit, 0, 10) / 11.0);
        put(guiTag("kMacroTransposeType"), m.transposeType);
        put(guiTag("kMacroTransposeAdaptive"), m.modIntervals ? 1 : 0);
        put(guiTag("kMacroTransposeAllowDrift"), m.allowDrift ? 1 : 0);
        put(guiTag("kMacroTransposeResetDriftTrig"), 0);
        put(guiTag("kMacroTransposeDrift"), 0);
        put(guiTag("kMacroPAdjPriority"), m.priority);
        put(guiTag("kMacroPAdjPriorityNum"), m.priorityNum);
        put(guiTag("kMacroPAdjRange"), ratioControlValue(m.adjusterRange));
        put(tags::kMacroPAdjPickup, m.pickup);
        put(guiTag("kMacroPAdjMode"), m.adjusterTemporary ? 1 : 0);
    }
    // Outside the list's lock: the value cache takes its own.
    for (const auto& [tag, value] : values)
        editor_.setParameter(tag, value);
    tick_.macroSettings = std::move(values);
}

void EditorIdle::requestRelayout() {
    tick_.relayoutRequested = true;
    editor_.requestRelayout();
}

void EditorIdle::sendToPlug(int tag, float value) {
    tick_.sentToPlug.emplace_back(tag, value);
    editor_.engine().params().setParameterAutomated(tag, value);
}

void EditorIdle::markKeyboardDirty() {
    if (Keyboard* keyboard = editor_.childViews().keyboard)
        keyboard->requestRefresh();
}

void EditorIdle::writeStepCountCell(int scale) {
    auto* list = editor_.scaleList<views::ScaleList>();
    // An index outside the present scales gives an empty reference, and the function then returns
    // without writing.
    ScaleRef ref = scale >= 0 && scale < editor_.engine().scaleReads().getNumScales() ? editor_.engine().scaleReads().getScale(scale) : ScaleRef{};
    if (!list || !ref)
        return;
    // Sixteen characters hold any 32-bit number with its sign and terminator, at most 12.
    char text[16];
    std::snprintf(text, sizeof text, "%d", ref->getSize());
    list->setCellText(scale, guiTag("kGUIScaleListSteps"), text);
}

void EditorIdle::resendExpandContractValues() {
    // Parameter numbers are noted under the list's lock, as the list's first parameter plus the
    // macro's position, so the macro at position 3 has number first + 3.
    std::vector<int> parameters;
    {
        LockedMacros held = editor_.lockCurrentMacroList();
        Macros& list = *held;
        for (int i = 0; i < list.count(); ++i)
            if (list.at(i)->type == kMacroKindExpandContract)
                parameters.push_back(list.firstParameter() + i);
    }
    // Outside the list's lock: the values are read through the processing object.
    for (int p : parameters)
        editor_.setParameter(p, editor_.getParameter(p));
}

void EditorIdle::freeDeferred() {
    EngineFace& engine = editor_.engine();
    // Each step asks a flag or count first: a quiet tick takes no snapshot and no lock.
    if (!Macros::anyDeferred() && !engine.edits().hasRemovedScales())
        return;
    // The global list goes first. If that has released everything deferred, the second question
    // saves taking the snapshot and walking the scales.
    engine.readouts().globalMacroList().releaseDeferred();
    if (Macros::anyDeferred())
        if (auto scales = engine.scaleReads().listSnapshot())
            for (const ScaleRef& scale : *scales)
                // The snapshot keeps the scale alive: only a list with deferred macros is locked.
                if (scale && scale.get()->macros.hasDeferred())
                    scale.lock()->macros.releaseDeferred();
    if (engine.edits().hasRemovedScales())
        engine.edits().drainRemovedScales();
}

void EditorIdle::drainMessages() {
    // Runs until the queue is empty, so notices are handled in the order the queue gives them and
    // before the views are refreshed.
    while (EDLEntryPtr message = editor_.engine().edits().takeEditorEntry()) {
        ++tick_.messages;
        handleMessage(std::move(message));
    }
}

void EditorIdle::handleMessage(EDLEntryPtr message) {
    if (!message)
        return;
    // A kind without a handler is dropped. The handler gets a reference to a message that this
    // function owns, so it must not keep that reference after returning.
    if (MessageHandler handler = messageHandlerFor(message->kind))
        handler(*this, *message);
}

int EditorIdle::drainQueue() {
    int n = 0;
    // Each entry is destroyed unhandled as the next one is taken; just the number is reported.
    while (EDLEntryPtr message = editor_.engine().edits().takeEditorEntry())
        ++n;
    return n;
}

void EditorIdle::postEntry(EDLEntryPtr entry) {
    if (entry)
        editor_.engine().edits().postToEditorQueue(entry); // refused: destroyed with the pointer
}

void EditorIdle::queueCommand(int harmonic, int step, int kind) { refreshQueue_.push(harmonic, step, kind); }

void EditorIdle::refreshHarmonics() {
    const ViewSettings& v = editor_.viewSettings();
    // The settings are read once into a plain struct, so one refresh uses the same values
    // throughout even if they are changed meanwhile.
    HarmonicSettings settings;
    settings.showPlayed = v.showPlayedHarmonics.load();
    settings.showSelected = v.showSelectedHarmonics.load();
    settings.octaveReduced = v.showHarmonicsOctaveReduced.load();
    settings.harmonicType = v.harmonicType.load();
    const EditorChoice choice(editor_);
    tick_.harmonicsChanged = harmonicList_.refresh(refreshQueue_, editor_.engine().scaleReads().getActiveScale(), choice, settings,
                                                   editor_.primeHarmonicMask(), &tick_.commands);
    // With no change the graphs are left alone, which spares them the harmonic update on quiet
    // runs.
    if (!tick_.harmonicsChanged)
        return;
    // The graphs read the records at their next drawing pass (this thread holds the view lock).
    const ChildViews& views = editor_.childViews();
    if (views.lineGraph) {
        views.lineGraph->setMarkedSteps(harmonicList_.chosenSteps());
        views.lineGraph->setHarmonicsPending();
    }
    if (views.circleGraph)
        views.circleGraph->setHarmonicsPending();
}

void EditorIdle::updateSortIndicator() {
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    if (!scale)
        return;
    int mode;
    bool up;
    {
        auto s = scale.lock();
        mode = s->getSortMode();
        up = s->isSortUp();
    }
    // Compared with what was last shown, so the steps below run just on a change of mode or
    // direction. Without an active scale the remembered pair stays as it was.
    if (mode == lastSortMode_ && up == lastSortUp_)
        return;
    // Sort modes count from 1 and columns from 0: mode 3 marks column 2, and mode 0 gives -1.
    if (nTableContainer* container = editor_.childViews().tuningTableContainer)
        container->setSortColumn(mode - 1, up);
    if (mode != 0)
        editor_.markTableRowsReset();
    lastSortMode_ = mode;
    lastSortUp_ = up;
}

void EditorIdle::workOffTableFlags() {
    RefreshFlags& flags = editor_.refreshFlags();
    auto* table = editor_.tuningTable<TuningTable>();
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    int rows = 0;
    bool generatorDriven = false;
    if (scale) {
        // Row count and generator state are read together under the scale's lock, which is
        // released before any table work.
        auto s = scale.lock();
        rows = s->rowCount();
        generatorDriven = s->hasScaleCache();
    }
    // A generated scale takes its steps from the generator, so its table does not accept the
    // mouse.
    if (table)
        table->setMouseEnabled(!generatorDriven);

    bool cellsDone = false, rowsDone = false;
    if (flags.tableCellsDirty.unlock()) {
        if (table && !table->refreshRowValues()) {
            // The table is busy (its critical section taken): the next tick tries again.
            flags.tableCellsDirty.tryLock();
            tick_.flagsRaisedAgain.push_back("table cells dirty");
        } else {
            tick_.flagsCleared.push_back("table cells dirty");
            cellsDone = true;
            refreshTuningViews(false);
        }
    }
    // The scroll-keeping request is tested first. If both are up, the plain one is not lowered
    // here and is worked off on the next run.
    const bool keepScroll = flags.tableRowsResetKeepScroll.unlock();
    if (keepScroll || flags.tableRowsReset.unlock()) {
        tick_.flagsCleared.push_back(keepScroll ? "table rows reset keeping scroll" : "table rows reset");
        rowsDone = true;
        if (table) {
            table->setRowCount(rows);
            table->refresh(keepScroll);
        }
        refreshTuningViews(keepScroll);
    }
    // A reset or a full re-show this tick covers the rows' refresh.
    if (flags.tableRowsRefresh.unlock() && !rowsDone && !cellsDone) {
        // The table is only tried, never waited for, so a busy table cannot stall the idle work.
        // Without a table there is nothing to lock, and the remaining steps still run.
        std::unique_lock<PlugBaseMutex> lock;
        if (table)
            lock = std::unique_lock<PlugBaseMutex>(*table, std::try_to_lock);
        if (table && !lock.owns_lock()) {
            flags.tableRowsRefresh.tryLock();
            tick_.flagsRaisedAgain.push_back("table rows refresh");
        } else {
            tick_.flagsCleared.push_back("table rows refresh");
            if (table)
                for (int r = 0; r < table->getRowCount(); ++r)
                    table->refreshDependentCells(r);
            // Released before the graphs and the scale are dealt with, so the table's lock is not
            // held while refreshTuningViews or the sort takes other locks.
            if (lock.owns_lock())
                lock.unlock();
            refreshTuningViews(false);
            // refreshHarmonics has already had its turn in this run, so the command is picked up
            // by the next one.
            if (onGraphPage())
                queueCommand(RefreshQueue::kAllHarmonics, -1, RefreshQueue::kReevaluate);
            // Key changes analyse the chord themselves: a new tuning only
            // changes a chord of two keys or more. So a run without one posts
            // no request, however many ticks its refreshes take.
            if (editor_.engine().scaleReads().heldKeyCount() >= 2)
                editor_.engine().edits().pushEntry(makeEDLEntry(EDLKind::kHeldChord, 0));
            markKeyboardDirty();
            // While an edit is held the rows keep their places, so the edited row does not move
            // away. The reset asked for here comes after the reset step above and therefore waits
            // for a later run.
            if (!(table && table->isEditHeld()) && resortIfKeyboardOrder())
                editor_.markTableRowsReset();
        }
    }
    if (flags.exportLocationsDirty.unlock()) {
        tick_.flagsCleared.push_back("export locations dirty");
        fitExportLocationTable();
    }
}

bool EditorIdle::resortIfKeyboardOrder() {
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    if (!scale)
        return false;
    auto s = scale.lock();
    if (s->getSortMode() != kSortKeyboardOrder)
        return false;
    // Mode and direction are the ones already set; handing them over again has the order worked
    // out for the changed tuning.
    s->setSortOrder(kSortKeyboardOrder, s->isSortUp());
    return true;
}

void EditorIdle::refreshStatistics() {
    // 0 means no calculation, so a start at clock 0 counts from 1.
    statisticsStart_ = editor_.engine().readouts().isStatisticsBusy() ? std::max<uint64_t>(nowMs(), 1) : 0;
    // Old results are cleared to 0 first, so they do not stand beside a scale they were not worked
    // out for. The generator list likewise shows no rows while the engine is busy.
    for (int tag : {tags::kPrimeLimit, tags::kMaxVariety, tags::kMeanVariety, tags::kPropriety})
        editor_.setParameter(tag, 0.0f);
    refreshGeneratorList();
}

void EditorIdle::postStatisticsWhenDue() {
    // Analysed only while the graph page shows the results, and only when the
    // steps differ from the last scale handed over.
    if (!statisticsDue_ || !onGraphPage())
        return;
    statisticsDue_ = false;
    EngineFace& engine = editor_.engine();
    ScaleRef scale = engine.scaleReads().getActiveScale();
    if (!scale)
        return;
    // The job is a copy of the steps and generators made under the scale's lock, which ends with
    // the lambda. Comparing and posting need no lock on the scale.
    auto job = [&] {
        auto s = scale.lock();
        return std::make_unique<StatsJob>(statsJobOf(s->scaleDef, s->generatorList()));
    }();
    if (lastStatisticsJob_ && *lastStatisticsJob_ == *job)
        return;
    // The copy for the next comparison must be made before the job is moved into the engine.
    lastStatisticsJob_ = std::make_unique<StatsJob>(*job);
    engine.readouts().postStatisticsJob(std::move(job));
}

// The test now > startMs comes before the subtraction, which would otherwise wrap round to a huge
// unsigned value. With a start at 1000 the indicator is off at 1250 and on from 1251.
bool EditorIdle::statisticsIndicatorOn(uint64_t startMs, uint64_t now) {
    return startMs != 0 && now > startMs && now - startMs > kStatisticsIndicatorDelayMs;
}

int EditorIdle::learnBlinkRow(int learnTarget, uint64_t now) {
    constexpr int kCombinedMacros = 292;
    if (learnTarget < 0)
        return -1;
    // The clock is cut into halves of 500 ms, of which the odd ones are lit: 600 gives 1 and shows
    // the row, 1100 gives 2 and hides it. Targets repeat after 292, so target 300 marks row 8.
    const bool on = (static_cast<uint64_t>(static_cast<double>(now) * 0.002) & 1u) != 0;
    return on ? learnTarget % kCombinedMacros : -1;
}

void EditorIdle::updateStatisticsIndicator() {
    const int tag = guiTag("kCalculatingStats");
    // The value is exactly 0 or 1, so the comparisons with == below are reliable.
    const float on = statisticsIndicatorOn(statisticsStart_, nowMs()) ? 1.0f : 0.0f;
    // Posted only when the cache or a control of it holds something else: the
    // same value posted every tick marked the indicator dirty, so each idle
    // pass had the frame search its views.
    bool shown = editor_.cachedValue(tag) == on;
    for (int i = editor_.findTag(tag, -1); shown && i != -1; i = editor_.findTag(tag, i))
        if (VSTGUI::CControl* c = editor_.getControl(i)) shown = c->getValue() == on;
    if (!shown) editor_.setParameter(tag, on);
}

} // namespace zirade
