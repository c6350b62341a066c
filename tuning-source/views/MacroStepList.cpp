/*
 * Shows the step destinations of the selected macro and turns edits on them into entries pushed
 * through the port. Methods take a fresh copy of the macro with readShown and filter it with
 * listed, because row positions and destination indices differ as soon as a destination lies
 * outside the active scale. Opening a menu stores its destination in menuTarget_, and valueChanged
 * reads that back when the choice arrives, so the menu must be prepared first. The macro itself is
 * not written here.
 */
#include "tuning-source/views/MacroStepList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControl.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ColumnTags.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/MacroAssignmentMenu.h"
#include "tuning-source/views/MacroStepListRow.h"
#include "tuning-source/views/TuningDragAmounts.h"
#include "tuning-source/views/ViewState.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr int kTagStepSteps = guiTag("kMacroStepListSteps");
constexpr int kTagDiscreteSteps = guiTag("kMacroDiscreteListSteps");
constexpr int kTagStepAmount = guiTag("kMacroStepListAmt");
constexpr int kTagDiscreteValue = guiTag("kMacroDiscreteListVal");
constexpr int kTagSettingsHighlight = guiTag("kGUIMacroSettingsHighlight");

bool titleStarts(const char* title, const char* prefix) {
    return title && std::strncmp(title, prefix, std::strlen(prefix)) == 0;
}

// Cross-multiplying avoids a division and treats unreduced ratios as equal: 3/2 and 6/4 both give
// 12.
bool sameRatio(const Ratio& a, const Ratio& b) { return a.num * b.den == b.num * a.den; }

} // namespace

MacroStepList::MacroStepList(const CRect& size, CFrame* frame, long tag, CControlListener* listener,
                             PlugEd* editor, const TTFont* font, EngineFace* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, 2048, true, 24, 2, 0, 0xffcccccc,
             0xff0b1720),
      owner(editor),
      engine(p),
      port_(std::make_unique<MacroEntryPort>(p, listener, this)),
      rowMenu_(new COptionMenu(CRect(), this, kRowMenu)),
      insertMenu_(new COptionMenu(CRect(), this, kInsertMenu)),
      stepMenu_(new COptionMenu(CRect(), this, kStepMenu, nullptr, nullptr, kMenuCheckCurrent | kMenuOwnChecks)),
      drag_(kTagSettingsHighlight) {
    setRowMenu(rowMenu_);
    setInsertMenu(insertMenu_);
}

// The table releases the row and insert menus it was handed.
MacroStepList::~MacroStepList() { stepMenu_->forget(); }

bool MacroStepList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroStepList") == 0) || nTable::isTypeOf(type);
}

// Stores the combined index and marks the view dirty without rebuilding rows; readShown uses the
// new index from its next call on.
void MacroStepList::setValue(float v) {
    value = v;
    setDirty(true);
}

void MacroStepList::setEntryPort(std::unique_ptr<MacroEntryPort> port) {
    // A null port is ignored, so port_ can be dereferenced without a check.
    if (port) port_ = std::move(port);
}

int MacroStepList::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void MacroStepList::setCurrentRow(int row) {
    log.record("setCurrentRow", row);
    nTable::setCurrentRow(row);
}

void MacroStepList::redraw() {
    log.record("redraw");
    setDirty(true);
}

void MacroStepList::setCellValue(int row, long tag, float value) {
    log.record("setCellValue", row, tag, value);
    nTable::setCellValue(row, tag, value);
}

void MacroStepList::setCellDefaultValue(int row, long tag, float value) {
    log.record("setCellDefaultValue", row, tag, value);
    nTable::setCellDefaultValue(row, tag, value);
}

void MacroStepList::refreshCell(int row, long tag) {
    log.record("refreshCell", row, tag);
    refreshCellText(row, tag);
}

float MacroStepList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void MacroStepList::saveViewState(JsonNode* tree, const char* name) const {
    viewstate::write(tree, name, {{"scroll", getViewScroll()}});
}

void MacroStepList::loadViewState(const JsonNode* tree, const char* name) {
    log.record("loadViewState", name);
    // Without saved state under this name the scroll position stays as it is.
    if (!viewstate::has(tree, name)) return;
    pendingScroll = float(viewstate::number(tree, name, "scroll", 0.0));
    setScrollY(pendingScroll);
}

// ---- the shown macro ----

std::optional<MacroStepList::Shown> MacroStepList::readShown() const {
    // The value is a float, so it is rounded before it is split: 3 means global macro 3, and
    // kNumMacros + 3 means macro 3 of the active scale. Anything outside both banks shows nothing.
    const int combined = int(std::lround(value));
    if (combined < 0 || combined >= 2 * kNumMacros) return std::nullopt;
    Shown s;
    const bool inScale = combined >= kNumMacros;
    s.index = combined % kNumMacros;
    s.scale = inScale ? port_->activeScaleIndex() : -1;
    s.parameter = (inScale ? kScaleMacro0 : kMacro0) + s.index;
    MacroListRef ref = port_->macroList(s.scale);
    if (!ref) return std::nullopt;
    // Everything needed is copied while the list is locked. Callers work on that copy afterwards,
    // so they hold no pointer into the macro, but the copy can be out of date by the time they use
    // it.
    LockedMacros held = ref.lock();
    if (s.index >= held->count() || !held->at(s.index)) return std::nullopt;
    const Macro& m = *held->at(s.index);
    s.type = m.effectiveKind();
    // Counts the earlier macros of the same effective kind, which onDrop sends to the tuning
    // table. For kinds Bend, Switch, Bend and index 2 the count is 1.
    for (int i = 0; i < s.index; ++i)
        if (const Macro* before = held->at(i); before && before->effectiveKind() == s.type) ++s.sameKindBefore;
    // A null mod still takes a slot, here with no steps and an amount of 1/1. Skipping it would
    // shift the later positions, which serve as destination indices in the entries.
    for (const auto& mod : m.stepMods) {
        s.steps.push_back(mod ? mod->steps : std::vector<int32_t>{});
        s.amounts.push_back(mod ? Ratio(mod->amountNum, mod->amountDen) : Ratio(1.0, 1.0));
    }
    for (const auto& mod : m.discreteStepMods) {
        // A null mod keeps its slot here too, with kMacroTableSize standing in for its step.
        s.discreteSteps.push_back(mod ? mod->discreteStep : kMacroTableSize);
        s.values.push_back(mod ? mod->values : std::array<Ratio, 128>{});
    }
    return s;
}

// Gives destination indices in ascending order, each at most once. With 12 active steps, Bend step
// sets {3, 15}, {14} and {0, 4} give 0 and 2: one step inside the scale is enough to list a set.
std::vector<int> MacroStepList::listed(const Shown& shown) const {
    const int count = port_->activeStepCount();
    std::vector<int> out;
    if (isDiscrete()) {
        for (size_t d = 0; d < shown.discreteSteps.size(); ++d)
            if (shown.discreteSteps[d] < count) out.push_back(int(d));
    } else {
        for (size_t d = 0; d < shown.steps.size(); ++d)
            for (int32_t item : shown.steps[d])
                if (item < count) {
                    out.push_back(int(d));
                    // Stops at the first step that fits, otherwise a set with several such steps
                    // would get several rows.
                    break;
                }
    }
    return out;
}

std::vector<int> MacroStepList::listedDestinations() const {
    const std::optional<Shown> shown = readShown();
    return shown ? listed(*shown) : std::vector<int>{};
}

// Inverse of destinationOfRow. With destinations 0 and 2 listed, destination 2 is row 1 and
// destination 1 gives -1.
int MacroStepList::rowOfDestination(int destination) const {
    const std::vector<int> rows = listedDestinations();
    const auto at = std::find(rows.begin(), rows.end(), destination);
    return at == rows.end() ? -1 : int(at - rows.begin());
}

int MacroStepList::destinationOfRow(int row) const {
    const std::vector<int> rows = listedDestinations();
    return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : -1;
}

nTableRow* MacroStepList::makeRow(const CRect& rect, long tag, int row) {
    return new MacroStepListRow(rect, getFrame(), tag, contentListener, editor, this, font, rowHeight, cellGap, row);
}

void MacroStepList::rebuildRows(bool rebuildCells) {
    // The base class makes the rows first, since the loop below fits cells in rows that must
    // already exist. When no macro can be read, the rows stay as the base class left them.
    nTable::rebuildRows(rebuildCells);
    const std::optional<Shown> shown = readShown();
    if (!shown) return;
    const std::vector<int> rows = listed(*shown);
    const int index = currentValueIndex();
    const TuningDragAmounts speeds = currentTuningDragAmounts();
    for (size_t row = 0; row < rows.size(); ++row) {
        auto* r = dynamic_cast<MacroStepListRow*>(rowAt(int(row)));
        if (!r) continue;
        const size_t d = size_t(rows[row]);
        if (isDiscrete()) {
            // An unset value is replaced by the interval of the destination's own step, which is
            // also passed as the last argument for values that are set.
            const float own = float(port_->stepInterval(shown->discreteSteps[d]).toNormalized());
            const Ratio& v = shown->values[d][size_t(index)];
            r->fitValueCell(kTagDiscreteValue, speeds.coarse, speeds.fine, v.isSet() ? float(v.toNormalized()) : own,
                            own);
        } else {
            r->fitValueCell(kTagStepAmount, speeds.coarse, speeds.fine, float(shown->amounts[d].toNormalized()), 0.5f);
        }
    }
}

// One past the last listed destination, so a new one lands straight after the last visible row.
// With 0 and 2 listed this is 3; with none listed it is 0, even if the macro has destinations
// outside the scale.
int MacroStepList::insertIndex() const {
    const std::vector<int> rows = listedDestinations();
    return rows.empty() ? 0 : rows.back() + 1;
}

int MacroStepList::currentValueIndex() const {
    const std::optional<Shown> shown = readShown();
    if (!shown) return 0;
    const long v = std::lround(port_->parameterPlain(shown->parameter));
    // Rounded and clamped because the result indexes arrays of 128 ratios: 63.6 gives 64 and 130
    // gives 127.
    return int(std::clamp(v, 0L, 127L));
}

Ratio MacroStepList::targetRatio(const Shown& shown, int destination) const {
    // The destination is not range-checked, so callers must pass one that exists in this copy.
    if (!isDiscrete()) return shown.amounts[size_t(destination)];
    const Ratio& r = shown.values[size_t(destination)][size_t(currentValueIndex())];
    // A negative numerator marks an unset value, the form resetValue posts.
    return r.num < 0 ? port_->stepInterval(shown.discreteSteps[size_t(destination)]) : r;
}

// ---- menus ----

void MacroStepList::buildStepMenu(COptionMenu* menu, int destination) {
    // An entry's position equals its step item, which lets valueChanged use the chosen index
    // unchanged. With 12 active steps, "Step 1" to "Step 11" sit at 0 to 10 and "Period" at 11.
    menu->removeAllEntry();
    const int count = port_->activeStepCount();
    for (int k = 1; k < count; ++k) menu->addEntry(("Step " + std::to_string(k)).c_str());
    if (count > 0) menu->addEntry("Period");
    const std::optional<Shown> shown = readShown();
    // The insert menu passes -1 and so gets no check marks.
    if (!shown || destination < 0) return;
    if (isDiscrete()) {
        if (destination < int(shown->discreteSteps.size())) {
            const int item = shown->discreteSteps[size_t(destination)];
            // A step beyond the active scale has no entry, so no entry is made current or checked.
            menu->setCurrent(item < menu->getNbEntries() ? item : -1);
            if (item < menu->getNbEntries()) menu->checkEntry(item, true);
        }
    } else if (destination < int(shown->steps.size())) {
        // A Bend destination can hold several steps, so each one inside the scale gets its own
        // check.
        for (int32_t item : shown->steps[size_t(destination)])
            if (item >= 0 && item < menu->getNbEntries()) menu->checkEntry(item, true);
    }
}

void MacroStepList::prepareInsertMenu() {
    // The insertion index is fixed when the menu is prepared, and valueChanged uses this stored
    // value for the choice.
    menuTarget_ = insertIndex();
    buildStepMenu(insertMenu_, -1);
}

void MacroStepList::prepareRowMenu() {
    rowMenu_->removeAllEntry();
    // Kept in the same order as the submenu entries, because a choice there arrives as a position
    // into this vector.
    approximations_.clear();
    const std::optional<Shown> shown = readShown();
    const std::vector<int> rows = shown ? listed(*shown) : std::vector<int>{};
    // A row without a destination gives -1, which leaves the menu empty and makes valueChanged
    // ignore a choice from it.
    menuTarget_ = menuRow >= 0 && menuRow < int(rows.size()) ? rows[size_t(menuRow)] : -1;
    if (menuTarget_ < 0) return;
    rowMenu_->addEntry("Delete");
    if (port_->showsRatios()) {
        rowMenu_->addEntry("Snap to ratio");
        const std::vector<RatioApproximation> found = port_->approximations(targetRatio(*shown, menuTarget_));
        if (!found.empty()) {
            auto* sub = new COptionMenu(CRect(), this, kApproxMenu);
            for (const RatioApproximation& a : found) {
                sub->addEntry(a.toString().c_str());
                approximations_.emplace_back(a.num, a.den);
            }
            rowMenu_->addEntry(sub, "Best approximations");
            sub->forget();
        }
    }
    if (isDiscrete()) {
        rowMenu_->addEntry("Copy all values");
        rowMenu_->addEntry("Paste all values");
        // Paste stays disabled until a copy has filled the clipboard.
        rowMenu_->setEntryEnabled(rowMenu_->getNbEntries() - 1, valuesClipboard_ != nullptr);
        rowMenu_->addEntry("Reset all values");
    }
}

void MacroStepList::openStepMenu(int destination, const CPoint& where) {
    // valueChanged reads this target, so it is set before the popup and cleared only after the
    // popup call returns.
    menuTarget_ = destination;
    buildStepMenu(stepMenu_, destination);
    menuOpen.tryLock();
    popupMenuInView(stepMenu_, where);
    menuOpen.unlock();
    menuTarget_ = -1;
}

// ---- entries ----

void MacroStepList::post(int action, const Shown& shown, double v, double v2, int discreteIndex) {
    // The destination comes from menuTarget_, not from a parameter, so this suits only callers
    // that have already checked that target, as valueChanged does.
    auto e = std::make_unique<MacroEDLEntry>(action, shown.scale, shown.index, v, v2, menuTarget_, discreteIndex, 0);
    e->update = 1;
    port_->push(std::move(e));
}

void MacroStepList::resetValue(int destination) {
    const std::optional<Shown> shown = readShown();
    // The kind is checked as well as the range, since the selected macro may not be a Switch.
    if (!shown || shown->type != kMacroKindSwitch || destination < 0 ||
        destination >= int(shown->discreteSteps.size()))
        return;
    // Posted rather than written here: undoable, and applied where the engine reads macros.
    auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRatioModDiscreteVal, shown->scale, shown->index, -1.0,
                                             1.0, destination, currentValueIndex(), 0);
    e->update = 1;
    port_->push(std::move(e));
}

void MacroStepList::valueChanged(CControl* control) {
    nTable::valueChanged(control);
    if (!control) return;
    // If another thread holds the table lock, the choice is dropped instead of making the UI
    // thread wait. The mutex is recursive, so a call from a thread that already holds it gets
    // through.
    std::unique_lock<std::recursive_mutex> lock(criticalSection, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const std::optional<Shown> shown = readShown();
    if (!shown) return;
    const bool bend = shown->type == kMacroKindBend, isSwitch = shown->type == kMacroKindSwitch;
    // The list's tag and the macro's kind have to agree, or a choice made for one kind would post
    // an entry meant for the other.
    if (!(isDiscrete() ? isSwitch : bend)) return;
    const long tag = control->getTag();
    const long index = long(control->getValue());
    const int destinations = int(isDiscrete() ? shown->discreteSteps.size() : shown->steps.size());
    const int target = menuTarget_;

    if (tag == kInsertMenu) {
        // A target equal to the number of destinations is allowed here because it appends. The
        // actions further down need an existing destination and reject it.
        if (index < 0 || target < 0 || target > destinations) return;
        auto e = std::make_unique<MacroEDLEntry>(isDiscrete() ? MacroEDLEntry::kInsertDiscreteRatioMod
                                                              : MacroEDLEntry::kInsertRatioMod,
                                                 shown->scale, shown->index, 0.0, 0.0, target, 0, 0);
        e->update = 1;
        if (isDiscrete()) {
            auto mod = std::make_unique<MacroDiscreteStepMod>();
            // The new destination gets only its step; its values stay as the mod is constructed.
            mod->discreteStep = int32_t(index);
            e->discreteRatioMods.push_back(std::move(mod));
        } else {
            auto mod = std::make_unique<MacroStepMod>();
            mod->steps.push_back(int32_t(index));
            e->ratioMods.push_back(std::move(mod));
        }
        port_->push(std::move(e));
        return;
    }
    if (target < 0 || target >= destinations) return;
    auto snapTo = [&](const Ratio& r) {
        const Ratio current = targetRatio(*shown, target);
        // A ratio equal to the current one posts nothing, so no entry is pushed that changes
        // nothing.
        if (sameRatio(r, current)) return;
        if (isDiscrete())
            post(MacroEDLEntry::kRatioModDiscreteVal, *shown, r.num, r.den, currentValueIndex());
        else
            post(MacroEDLEntry::kRatioModAmt, *shown, r.num, r.den);
    };
    switch (tag) {
    case kStepMenu:
        if (index < 0) return;
        post(isDiscrete() ? MacroEDLEntry::kRatioModDiscreteRatioIndex : MacroEDLEntry::kRatioModRatioIndex, *shown,
             double(index), 0.0);
        return;
    case kApproxMenu:
        // The index is checked against the stored approximations, which are refilled each time the
        // row menu is prepared.
        if (index >= 0 && index < long(approximations_.size())) snapTo(approximations_[size_t(index)]);
        return;
    case kRowMenu:
        break;
    default:
        return;
    }
    // The choice is told by its title because positions shift: "Copy all values" is entry 1
    // without the ratio entries, 2 with "Snap to ratio" and 3 when approximations are listed too.
    // Changing a title in prepareRowMenu means changing its prefix here.
    const char* title = rowMenu_->getEntry(index);
    if (titleStarts(title, "Delete")) {
        post(isDiscrete() ? MacroEDLEntry::kRemoveDiscreteRatioMod : MacroEDLEntry::kRemoveRatioMod, *shown, 1.0,
             0.0);
    } else if (titleStarts(title, "Snap")) {
        const Ratio current = targetRatio(*shown, target);
        // A whole-number amount is already as simple as a snap makes it.
        if (!isDiscrete() && current.isIntegral()) return;
        Ratio snapped;
        // Nothing is posted when the port reports that it could not snap the ratio.
        if (port_->snap(current, snapped)) snapTo(snapped);
    } else if (titleStarts(title, "Copy")) {
        // Copies all 128 values into the list itself, so they can be pasted to another destination
        // or, later, another macro.
        valuesClipboard_ = std::make_unique<std::array<Ratio, 128>>(shown->values[size_t(target)]);
    } else if (titleStarts(title, "Paste") || titleStarts(title, "Reset")) {
        const bool paste = titleStarts(title, "Paste");
        if (paste && !valuesClipboard_) return;
        auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRatioModAllDiscreteVals, shown->scale, shown->index,
                                                 0.0, 0.0, target, 0, 0);
        e->update = 1;
        auto mod = std::make_unique<MacroDiscreteStepMod>();
        // Paste and reset share one action that carries a whole set of values. Reset sends the
        // mod's values as constructed.
        if (paste) mod->values = *valuesClipboard_;
        e->discreteRatioMods.push_back(std::move(mod));
        port_->push(std::move(e));
    }
}

// ---- mouse ----

CMouseEventResult MacroStepList::onMouseDown(CPoint& where, const long& buttons) {
    // Clicks during a rebuild, on a hidden list or in the strips belong to the table and must not
    // be matched to a destination.
    if (rebuilding.isSet() || hidden || inHorizontalStrip(where) || inVerticalStrip(where))
        return nTable::onMouseDown(where, buttons);
    const int row = rowIndexOf(nScrollBox::getViewAt(where, false));
    const std::vector<int> rows = listedDestinations();
    if (row < 0 || row >= int(rows.size())) return nTable::onMouseDown(where, buttons);
    const int destination = rows[size_t(row)];
    // Tested before the cell tags so that a menu click on a steps cell reaches the table instead
    // of opening the step menu.
    const bool menuClick = (buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple));
    if (menuClick) return nTable::onMouseDown(where, buttons);
    auto* cell = dynamic_cast<CControl*>(nScrollBox::getViewAt(where, true));
    const long tag = cell ? columnTagOf(*this, row, cell->getTag()) : -1;
    if (tag == kTagStepSteps || tag == kTagDiscreteSteps) {
        openStepMenu(destination, where);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (tag == kTagDiscreteValue && (buttons & kLButton) && (buttons & widgets::resetModifier)) {
        // Posted here alone: the cell's own reset would reach the editor in
        // its row and write the value a second time.
        resetValue(destination);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Holds the destination index, not the row position: with 0 and 2 listed, a click on the
    // second row stores 2.
    activeRow_ = destination;
    return nTable::onMouseDown(where, buttons);
}

// ---- drops of tuning-table steps ----

long MacroStepList::onDragEnter(CDragContainer* drag, const CPoint&) { return drag_.enter(drag, *port_); }

void MacroStepList::onDragLeave(CDragContainer*, const CPoint&) { drag_.leave(*port_); }

long MacroStepList::onDragMove(CDragContainer*, const CPoint&) { return drag_.move(); }

bool MacroStepList::onDrop(CDragContainer* drag, const CPoint&) {
    const TuningTableDrag steps = drag_.drop(drag, *port_);
    // The list builds no destination from the dropped steps. It tells the tuning table which
    // assignment to make and gives the macro's position among those of its kind, so the second
    // Bend macro is sent as 1.
    if (!steps.hasSteps()) return true;
    const std::optional<Shown> shown = readShown();
    if (!shown) return true;
    const bool global = shown->scale < 0;
    if (shown->type == kMacroKindBend)
        port_->tellTuningTable(global ? kMacroAssignAddBendGlobal : kMacroAssignAddBendScale,
                               float(shown->sameKindBefore));
    else if (shown->type == kMacroKindSwitch)
        port_->tellTuningTable(global ? kMacroAssignAddSwitchGlobal : kMacroAssignAddSwitchScale,
                               float(shown->sameKindBefore));
    return true;
}

} // namespace zirade
