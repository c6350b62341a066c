/*
 * Shows one macro list as a table, the global one or the active scale's, and turns clicks, menu
 * choices and dropped steps into edits. Changes to the macros are posted as log entries, not
 * written into the list from here. Opening a menu first stores its target row and scale, and
 * valueChanged reads them when the choice arrives. Selection and scroll requests stay pending
 * until rebuildRows has made the new rows, and colour changes wait behind a flag for
 * scrollBarsDecided. The current macro and the learn target are combined indices: a global row
 * counts as itself, a scale row as kNumMacros plus the row.
 */
#include "tuning-source/views/MacroList.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <strings.h>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ColumnTags.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/MacroAssignmentMenu.h"
#include "tuning-source/views/MacroListRow.h"
#include "tuning-source/views/MacroMidiMenu.h"
#include "tuning-source/views/MacroTypeNames.h"
#include "tuning-source/views/ViewState.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr int kTagMacroList = guiTag("kGUIMacroList");
constexpr int kTagHighlight = guiTag("kGUIMacroListHighlight");
constexpr int kTagCancelLearn = guiTag("kCancelMIDILearn");
constexpr int kTagType = guiTag("kMacroListType");
constexpr int kTagMidi = guiTag("kMacroListMIDI");
constexpr int kTagOperator = guiTag("kMacroListOperator");
constexpr uint32_t kBypassOverlay = 0x8c505050;
constexpr uint32_t kLearnColour = 0xff489660;
constexpr uint32_t kCurrentColour = 0xffcccccc;
constexpr int kValuePositions = 128;

// Null text matches nothing, so valueChanged can test a menu title without checking it first.
bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

MacroList::MacroList(const CRect& size, CFrame* frame, long tag, CControlListener* listener, PlugEd* editor,
                     const TTFont* font, EngineFace* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, kNumMacros, true, 24, 2, 3, 0xff8bafc6,
             0xff164813),
      owner(editor),
      engine(p),
      port_(std::make_unique<MacroEntryPort>(p, listener, this)),
      insertMenu_(new COptionMenu(CRect(), this, kInsertMenu)),
      listMenu_(new COptionMenu(CRect(), this, kListMenu)),
      typeMenu_(new COptionMenu(CRect(), this, kTypeMenu, nullptr, nullptr, kMenuCheckCurrent)),
      midiMenu_(std::make_unique<MacroMidiMenu>(this)),
      drag_(kTagHighlight) {
    // The menus have this table as their listener, so their choices come back to valueChanged
    // under the tags given above.
    setInsertMenu(insertMenu_);
    setRowMenu(listMenu_);
}

// The table releases the insert and list menus it was handed.
MacroList::~MacroList() { typeMenu_->forget(); }

bool MacroList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroList") == 0) || nTable::isTypeOf(type);
}

void MacroList::setEntryPort(std::unique_ptr<MacroEntryPort> port) {
    // A null port is ignored, so port_ is never empty and the other methods use it unchecked.
    if (port) port_ = std::move(port);
}

void MacroList::setValue(float v) {
    // The value is the combined index of the current macro. This does not tell the editor;
    // makeCurrent does both.
    value = v;
    // The lock serves as a flag: tryLock raises it, and unlock in scrollBarsDecided lowers it and
    // reports whether it was up.
    recolour.tryLock();
    setDirty(true);
}

COptionMenu* MacroList::midiMenu() const { return midiMenu_->menu(); }

int MacroList::setRowCount(int n) {
    log.record("setRowCount", n);
    return nTable::setRowCount(n);
}

void MacroList::selectRow(int row, bool full) {
    log.record("selectRow", row);
    lockTable();
    // The choice is applied to the present rows and also kept for the rebuild, because the row may
    // belong to a macro the table has not yet built a row for.
    pendingRows.assign(1, row);
    selectionPending = true;
    selectPendingRows();
    unlock();
    // A rebuild already asked for keeps its own choice of state.
    requestRebuild(isRebuildPending() ? keepState.load() : true, full);
}

void MacroList::selectRowsAndScroll(std::vector<int> list, float scroll) {
    std::string text;
    for (int r : list) text += (text.empty() ? "" : ",") + std::to_string(r);
    log.record("selectRowsAndScroll", text, scroll);
    lockTable();
    pendingRows.swap(list);
    // selectPendingRows walks the list once in step with the rows, so it must be in ascending
    // order.
    std::sort(pendingRows.begin(), pendingRows.end());
    selectionPending = true;
    // A negative scroll leaves the position, or one already pending, as it is.
    if (scroll >= 0) pendingScroll = scroll;
    selectPendingRows();
    unlock();
    requestRebuild(isRebuildPending() ? keepState.load() : true);
}

// Replaces the whole selection with the pending rows. With {1, 1, 4} and four rows, row 1 is
// selected, the duplicate is skipped, and 4 finds no row yet but stays pending for the rebuild.
// The selection order comes out ascending and the anchor is the highest selected row.
void MacroList::selectPendingRows() {
    selectionOrder.clear();
    anchor = -1;
    std::fill(selectionBits.begin(), selectionBits.end(), false);
    size_t at = 0;
    for (int i = 0; i < rowCount; ++i) {
        while (at < pendingRows.size() && pendingRows[at] < i) ++at;
        const bool on = at < pendingRows.size() && pendingRows[at] == i;
        if (on) {
            selectionBits[size_t(i)] = true;
            selectionOrder.push_back(i);
            anchor = i;
        }
        if (nTableRow* r = rowAt(i)) r->setSelected(on);
    }
}

void MacroList::rebuildRows(bool rebuildCells) {
    // The base class builds the rows first; scroll and selection below need the new rows and their
    // count.
    nTable::rebuildRows(rebuildCells);
    if (pendingScroll >= 0) {
        setScrollY(pendingScroll);
        // -1 means that no scroll is pending.
        pendingScroll = -1.0f;
    }
    if (selectionPending) {
        selectPendingRows();
        pendingRows.clear();
        selectionPending = false;
    }
    // Newly built cells do not have the row colours yet, so ask for another colouring pass.
    recolour.tryLock();
}

void MacroList::highlightRow(int row) {
    // The argument is a combined index, not a position in the shown list; a negative one ends the
    // highlight.
    if (row == highlighted) return;
    log.record("highlightRow", row);
    highlighted = row;
    {
        std::lock_guard<PlugBaseMutex> lock(*this);
        for (nTableRow* r : rows) markLearnRow(r);
        recolourRows(true);
    }
    setDirty(true);
}

void MacroList::recolourRows(bool selectedLit) {
    // Rows are compared by combined index, so a current macro or learn target in the list not
    // shown colours no row here.
    const int base = port_->showsScaleMacros() ? kNumMacros : 0;
    const int current = int(value);
    for (nTableRow* r : rows) {
        const int combined = base + r->getRowIndex();
        // The learn target keeps its colour until the learn ends.
        if (highlighted >= 0 && combined == highlighted) r->colourTexts(kLearnColour);
        else if (combined == current || (selectedLit && r->isSelected())) r->colourTexts(kCurrentColour);
        else r->colourTexts(0);
    }
}

void MacroList::scrollBarsDecided() {
    nTable::scrollBarsDecided();
    // The flag is lowered before the lock is tried, which is why a failed attempt has to raise it
    // again.
    if (!recolour.unlock()) return;
    // Only try for the lock: this pass must not wait for another thread that holds the table.
    std::unique_lock<std::recursive_mutex> lock(criticalSection, std::try_to_lock);
    if (!lock.owns_lock()) {
        recolour.tryLock(); // the next pass tries again
        return;
    }
    recolourRows(false);
}

void MacroList::markLearnRow(nTableRow* r) {
    // A target in the other list gives a row that does not exist: negative on the scale page,
    // kNumMacros or more on the global page.
    const int learnRow = highlighted < 0 ? -1 : highlighted - (port_->showsScaleMacros() ? kNumMacros : 0);
    const bool on = r->getRowIndex() == learnRow;
    // The macro's value is what a learnt control moves.
    size_t cell = 0;
    for (const TableColumn& c : columns) {
        // Columns without width have no cell, so the cell counter moves on for visible columns
        // alone. placeRow counts the same way.
        if (c.width <= 0) continue;
        if (c.tagBase == kMacro0 && cell < r->getCells().size()) {
            if (auto* learnable = dynamic_cast<nCanMIDILearn*>(r->getCells()[cell])) learnable->setLearnMark(on);
            break;
        }
        ++cell;
    }
}

void MacroList::setCellValue(int row, long tag, float value) {
    log.record("setCellValue", row, tag, value);
    nTable::setCellValue(row, tag, value);
}

void MacroList::refreshCell(int row, long tag) {
    log.record("refreshCell", row, tag);
    refreshCellText(row, tag);
}

// A pending scroll counts as the position already, so a state saved between loading and the next
// rebuild keeps the loaded value.
float MacroList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void MacroList::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "MacroList", {{"scroll", getViewScroll()}});
}

void MacroList::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "MacroList")) return;
    pendingScroll = float(viewstate::number(tree, "MacroList", "scroll", 0.0));
    // Set now for the rows that exist, and kept pending because the next rebuild applies it again
    // once all rows are there.
    setScrollY(pendingScroll);
}

// ---- the shown list ----

int MacroList::shownScale() const { return port_->showsScaleMacros() ? port_->activeScaleIndex() : -1; }

// Copies the facts out under the list's lock so that callers can work without it. False, with
// facts and polarity untouched, when there is no list, the row is out of range or the slot is
// empty.
bool MacroList::readMacro(int scale, int row, MacroFacts& facts, int* polarity) const {
    MacroListRef ref = port_->macroList(scale);
    if (!ref) return false;
    LockedMacros held = ref.lock();
    if (row < 0 || row >= held->count() || !held->at(row)) return false;
    const Macro& m = *held->at(row);
    // The effective kind is negative while the macro is bypassed; its own type is kept beside it
    // so that toggleBypass can restore it.
    facts.type = m.effectiveKind();
    facts.ownType = m.type;
    facts.bypassed = m.bypass;
    facts.midiControl = m.midiControl;
    facts.midiCC = m.midiCC;
    if (polarity) *polarity = m.op;
    return true;
}

// The copy is made under the lock and belongs to the caller, so later changes to the list do not
// touch it.
std::unique_ptr<Macro> MacroList::copyMacro(int scale, int row) const {
    MacroListRef ref = port_->macroList(scale);
    if (!ref) return nullptr;
    LockedMacros held = ref.lock();
    if (row < 0 || row >= held->count() || !held->at(row)) return nullptr;
    return std::make_unique<Macro>(*held->at(row));
}

int MacroList::macroCount(int scale) const {
    MacroListRef ref = port_->macroList(scale);
    if (!ref) return 0;
    LockedMacros held = ref.lock();
    return held->count();
}

int MacroList::parameterOf(int row) const { return (port_->showsScaleMacros() ? kScaleMacro0 : kMacro0) + row; }

// ---- menus ----

void MacroList::buildTypeMenu(COptionMenu* menu, bool withBypassed) {
    // typeMenuTypes_ receives the kind behind each entry. openTypeMenu looks up the tick in it,
    // and valueChanged turns the chosen position back into a kind.
    buildMacroTypeMenu(menu, withBypassed, !port_->showsScaleMacros(), typeMenuTypes_);
}

void MacroList::prepareInsertMenu() {
    const int scale = shownScale();
    const int count = macroCount(scale);
    // The target is one past the last macro, so the insert menu appends.
    menuTarget_ = count;
    menuScale_ = scale;
    buildMacroTypeMenu(insertMenu_, false, scale < 0, insertTypes_);
    if (count > 0) {
        // The sub-menu has its own tag, and its entry position is the row to copy: "Macro 1" is
        // position 0 and copies row 0.
        auto* copies = new COptionMenu(CRect(), this, kCopyOfMenu);
        for (int i = 0; i < count; ++i) copies->addEntry(("Macro " + std::to_string(i + 1)).c_str());
        insertMenu_->addEntry(copies, "Copy of");
        // Drops this method's own reference; the insert menu holds the sub-menu from here on.
        copies->forget();
    }
}

void MacroList::prepareRowMenu() {
    menuTarget_ = menuRow;
    menuScale_ = shownScale();
    listMenu_->removeAllEntry();
    // Delete works on the whole selection, while Copy and Paste need exactly one row. With nothing
    // selected the menu stays empty.
    const int count = countSelectedRows();
    if (count == 0) return;
    listMenu_->addEntry("Delete");
    if (count != 1) return;
    listMenu_->addEntry("Copy");
    listMenu_->addEntry("Paste");
    // A priority adjuster belongs to the global list only.
    const bool pasteable =
        clipboard_ && !(menuScale_ >= 0 && clipboard_->type == kMacroKindPriorityAdjuster);
    // Entry 2 is "Paste", after "Delete" at 0 and "Copy" at 1; keep this in step with the order
    // above.
    listMenu_->setEntryEnabled(2, pasteable);
}

// The caller must set menuTarget_ first, since the combined index and the macro are both taken
// from it.
void MacroList::buildMidiControlMenu(int scale) {
    const int combinedBase = scale >= 0 ? kNumMacros : 0;
    MacroMidiMenu::Settings s;
    s.combined = combinedBase + menuTarget_;
    s.learnTarget = port_->learnTarget();
    // A preference that is not set leaves the default in the settings. The octave start is limited
    // to -2 to 0: "-5" is read as -2, and "3" or text without a number as 0.
    auto& prefs = QuexGlobalPreferences::instance();
    if (auto format = prefs.getString("MIDI Note Format")) s.hexKeys = strcasecmp(format->c_str(), "Hex") == 0;
    // Read as the editor reads it for the keyboard and the typed note names.
    if (auto start = prefs.getString("Octave Labelling Start"))
        s.octaveStart = std::clamp(std::atoi(start->c_str()), -2, 0);
    // The function captures the engine pointer itself and not the table.
    if (engine) s.noteName = [p = engine](int pc) { return p->snapPreferences().getNoteName(pc); };
    s.stepCount = port_->activeStepCount();
    MacroListRef ref = port_->macroList(scale);
    if (!ref) {
        midiMenu_->build(nullptr, s);
        return;
    }
    // The lock is held through build, which is handed a pointer into the list.
    LockedMacros held = ref.lock();
    const bool inList = menuTarget_ >= 0 && menuTarget_ < held->count();
    // A target outside the list counts as the last one, since no macro follows it.
    s.lastInList = !inList || menuTarget_ == held->count() - 1;
    midiMenu_->build(inList ? held->at(menuTarget_) : nullptr, s);
}

void MacroList::popup(COptionMenu* menu, const CPoint& where) {
    menuOpen.tryLock();
    // The choice has to reach valueChanged before this call returns, because the target is cleared
    // right after it.
    popupMenuInView(menu, where);
    menuOpen.unlock();
    menuTarget_ = -1;
}

void MacroList::openTypeMenu(int row, const CPoint& where) {
    MacroFacts facts;
    const int scale = shownScale();
    if (!readMacro(scale, row, facts)) return;
    makeCurrent(row);
    menuTarget_ = row;
    menuScale_ = scale;
    buildTypeMenu(typeMenu_, true);
    const auto at = std::find(typeMenuTypes_.begin(), typeMenuTypes_.end(), facts.type);
    // A kind that has no entry in the menu gives -1, so nothing is ticked.
    typeMenu_->setCurrent(at == typeMenuTypes_.end() ? -1 : long(at - typeMenuTypes_.begin()));
    popup(typeMenu_, where);
}

void MacroList::openMidiMenu(int row, const CPoint& where) {
    makeCurrent(row);
    menuTarget_ = row;
    menuScale_ = shownScale();
    buildMidiControlMenu(menuScale_);
    // An empty menu is not opened, so popup does not clear the target in that case and the line
    // below does.
    if (midiMenu()->getNbEntries() > 0) popup(midiMenu(), where);
    menuTarget_ = -1;
}

void MacroList::makeCurrent(int row) {
    const int combined = (port_->showsScaleMacros() ? kNumMacros : 0) + row;
    setValue(float(combined));
    port_->tellEditor(kTagMacroList, float(combined));
}

// ---- entries ----

void MacroList::toggleBypass(int row) {
    // Bypass is entered as a change of type to -1. Toggling a bypassed switch posts the switch
    // kind again from its own type, and the MIDI assignment goes along unchanged both times.
    const int scale = shownScale();
    MacroFacts facts;
    if (!readMacro(scale, row, facts)) return;
    auto e = makeMacroEDLEntry(MacroEDLEntry::kType, scale, row, facts.bypassed ? facts.ownType : -1, facts.midiCC,
                               0, 0, facts.midiControl);
    e->update = 1;
    post(std::move(e));
}

void MacroList::chooseType(int row, int type) {
    MacroFacts facts;
    // Uses the scale stored when the menu was opened, so the choice goes by that page even if the
    // editor has switched since.
    const int scale = menuScale_;
    // The comparison is with the effective kind, so choosing a bypassed macro's own type is not
    // dropped as "no change" but lifts the bypass.
    if (!readMacro(scale, row, facts) || type == facts.type) return;
    // Only a group opened here is closed here: a held fader's group stays whole.
    const bool opened = !port_->isUndoGroupOpen();
    if (opened) port_->beginUndoGroup();
    // These kinds rest at 64, so the parameter is centred before the type changes; otherwise the
    // old value would at once act as a shift. Both steps lie in one undo group and are undone
    // together.
    if (type == kMacroKindTranspose || type == kMacroKindRefFreqStep) {
        const int parameter = (scale >= 0 ? kScaleMacro0 : kMacro0) + row;
        port_->setParameterAutomated(parameter, port_->plainToNormalised(parameter, 64.0f));
    }
    auto e = makeMacroEDLEntry(MacroEDLEntry::kType, scale, row, type, facts.midiCC, 0, 0, facts.midiControl);
    e->update = 1;
    post(std::move(e));
    if (opened) port_->endUndoGroup();
}

void MacroList::chooseMidi(long tag, long index) {
    const int row = menuTarget_, scale = menuScale_;
    const MacroMidiMenu::Choice c = midiMenu_->choose(tag, index);
    switch (c.kind) {
    case MacroMidiMenu::Choice::kMidi: {
        auto e = makeMacroEDLEntry(MacroEDLEntry::kMidi, scale, row, c.value, c.value2, 0, 0, c.mode);
        e->update = 1;
        post(std::move(e));
        break;
    }
    case MacroMidiMenu::Choice::kLearn:
        // A pending parameter learn ends first.
        port_->tellEditor(kTagCancelLearn, 0.0f);
        port_->setLearnTarget(c.learnTarget);
        break;
    case MacroMidiMenu::Choice::kCancelLearn:
        // Ends the learn only if it still waits for this macro; a learn started for another one
        // goes on.
        if (port_->learnTarget() == c.learnTarget) port_->setLearnTarget(-1);
        break;
    case MacroMidiMenu::Choice::kContinue: {
        std::unique_ptr<EDLGroupEntry> group;
        MacroListRef ref = port_->macroList(scale);
        if (ref) {
            // The entries are built under the list's lock but posted after this block has released
            // it, so that nothing started by post runs with the list held here.
            LockedMacros held = ref.lock();
            group = MacroMidiMenu::continueAssigning(*held, row, scale);
        }
        if (group) post(std::move(group));
        break;
    }
    case MacroMidiMenu::Choice::kNothing:
        break;
    }
}

void MacroList::valueChanged(CControl* control) {
    nTable::valueChanged(control);
    if (!control) return;
    // A message while drawing holds the table is dropped.
    std::unique_lock<std::recursive_mutex> lock(criticalSection, std::try_to_lock);
    if (!lock.owns_lock()) return;
    const long tag = control->getTag();
    const long index = long(control->getValue());
    const int target = menuTarget_;
    const int scale = menuScale_;
    // Counted when the choice arrives, not when the menu opened, so a target that has since
    // dropped off the end of the list fails the checks below.
    const int count = macroCount(scale);
    if (tag == kTagOperator) {
        // The message names no row, so the polarity goes to the row last pressed in onMouseDown.
        if (pressedRow_ < 0) return;
        auto e = makeMacroEDLEntry(MacroEDLEntry::kOp, shownScale(), pressedRow_, int(control->getValue()), 0, 0,
                                   0, 0);
        e->update = 1;
        post(std::move(e));
        return;
    }
    // Covers the MIDI menu and its sub-menus, whose tags must stay one unbroken range without
    // foreign tags in it.
    if (tag >= MacroMidiMenu::kMain && tag <= MacroMidiMenu::kDecrementValue) {
        if (target >= 0 && target < count) chooseMidi(tag, index);
        return;
    }
    switch (tag) {
    case kInsertMenu: {
        // An insert may go one past the end, unlike the row menus below: with three macros,
        // targets 0 to 3 are valid here but 0 to 2 there.
        if (index < 0 || index >= long(insertTypes_.size()) || target < 0 || target > count) return;
        const int type = insertTypes_[size_t(index)];
        if (type < 0) return;
        post(std::make_unique<MacroListEDLEntry>(MacroListEDLEntry::kInsertSingle, scale, target, type, 1));
        return;
    }
    case kCopyOfMenu: {
        if (target < 0 || target > count) return;
        // The position is not checked here, because copyMacro answers null for a row outside the
        // list.
        std::unique_ptr<Macro> copy = copyMacro(scale, int(index));
        if (!copy) return;
        auto e = std::make_unique<MacroListEDLEntry>(MacroListEDLEntry::kInsertCopy, scale, target, 0, 1);
        e->indices.push_back(target);
        e->macros.push_back(std::move(copy));
        post(std::move(e));
        return;
    }
    case kListMenu: {
        if (target < 0 || target >= count) return;
        // Choices are told apart by their titles, so renaming an entry in prepareRowMenu means
        // changing the matching prefix here.
        const char* title = listMenu_->getEntry(index);
        if (startsWith(title, "Delete")) {
            auto e = std::make_unique<MacroListEDLEntry>(MacroListEDLEntry::kRemove, scale, -1, 0, 1);
            // Deletes the selected rows, not the menu's target alone, and lists them in ascending
            // order.
            for (int r = 0; r < getRowCount(); ++r)
                if (isRowSelected(r)) e->indices.push_back(r);
            if (!e->indices.empty()) post(std::move(e));
        } else if (startsWith(title, "Copy")) {
            // If the copy fails, the clipboard keeps what it had.
            if (std::unique_ptr<Macro> copy = copyMacro(scale, target)) clipboard_ = std::move(copy);
        } else if (startsWith(title, "Paste")) {
            if (!clipboard_ || (scale >= 0 && clipboard_->type == kMacroKindPriorityAdjuster)) return;
            auto e = std::make_unique<MacroListEDLEntry>(MacroListEDLEntry::kPaste, scale, target, 0, 1);
            // The entry gets a copy of its own, so the clipboard can be pasted again.
            e->macros.push_back(std::make_unique<Macro>(*clipboard_));
            post(std::move(e));
        }
        return;
    }
    case kTypeMenu:
        if (index < 0 || index >= long(typeMenuTypes_.size()) || target < 0 || target >= count) return;
        chooseType(target, typeMenuTypes_[size_t(index)]);
        return;
    default:
        return;
    }
}

// ---- mouse ----

CMouseEventResult MacroList::onMouseDown(CPoint& where, const long& buttons) {
    // Presses during a rebuild, on a hidden table or on a scroll bar concern no row and go
    // straight to the base class.
    if (rebuilding.isSet() || hidden || inHorizontalStrip(where) || inVerticalStrip(where))
        return nTable::onMouseDown(where, buttons);
    const int row = rowIndexOf(nScrollBox::getViewAt(where, false));
    if (row < 0) return nTable::onMouseDown(where, buttons);
    pressedRow_ = row;
    // A left click with the Command key counts as a right click.
    const bool menuClick = (buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple));
    if (menuClick) {
        // Made current before the base class handles the click, so the editor already shows this
        // macro when a row menu opens.
        makeCurrent(row);
        return nTable::onMouseDown(where, buttons);
    }
    // With the reset or fine modifier the press is left to the cell under it, and the current
    // macro does not change either.
    if (!(buttons & (widgets::resetModifier | widgets::fineModifier))) {
        auto* cell = dynamic_cast<CControl*>(nScrollBox::getViewAt(where, true));
        const long tag = cell ? columnTagOf(*this, row, cell->getTag()) : -1;
        if (tag == kTagType) {
            if ((buttons & kLButton) && (buttons & widgets::altModifier)) {
                toggleBypass(row);
            } else {
                // A press inside a multiple selection keeps it; on any other row it selects that
                // row alone. The menu's choice applies to the pressed row in both cases.
                if (!isRowSelected(row)) selectOnly(row);
                openTypeMenu(row, where);
            }
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        if (tag == kTagMidi) {
            if (!isRowSelected(row)) selectOnly(row);
            openMidiMenu(row, where);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        // A double click that hits no control in the row toggles the bypass.
        if (!cell && (buttons & kDoubleClick)) {
            toggleBypass(row);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    CMouseEventResult r = nTable::onMouseDown(where, buttons);
    if (!(buttons & (widgets::resetModifier | widgets::fineModifier))) makeCurrent(row);
    return r;
}

// ---- drawing ----

nTableRow* MacroList::makeRow(const CRect& rect, long tag, int row) {
    return new MacroListRow(rect, getFrame(), tag, contentListener, editor, this, font, rowHeight, cellGap, row);
}

nTableRow* MacroList::placeRow(const CRect& rect, int row, long tag, bool rebuildCells) {
    nTableRow* r = nTable::placeRow(rect, row, tag, rebuildCells);
    auto* macroRow = dynamic_cast<MacroListRow*>(r);
    if (!macroRow) return r;
    MacroFacts facts;
    int polarity = 0;
    // Without a macro the facts and the polarity keep their initial values, and the polarity cell
    // below is not written.
    const bool exists = readMacro(shownScale(), row, facts, &polarity);
    size_t cell = 0;
    for (const TableColumn& c : columns) {
        if (c.width <= 0) continue;
        if (c.tagBase == kMacro0) {
            // This column stands for the row's own macro parameter, on the scale page a scale macro's.
            const int parameter = parameterOf(row);
            // Transpose and reference steps rest in the middle (64), a switch at 0.
            const float textDefault =
                facts.type == kMacroKindSwitch ? 0.0f : port_->plainToNormalised(parameter, 64.0f);
            // A fader that must become a value text again: the next pass builds the cells anew.
            if (!macroRow->fitValueCell(cell, facts.type, polarity, parameter, port_->parameterValue(parameter),
                                        textDefault)) {
                // Raises flags for the next pass in place of rebuilding here, in the middle of
                // placing rows.
                cellsChanged.tryLock();
                rebuildPending.tryLock();
                setDirty(true);
            } else if (auto* text = cell < r->getCells().size() ? dynamic_cast<CTTText*>(r->getCells()[cell])
                                                                : nullptr) {
                // One drag or wheel step is one unit of the parameter.
                const float unit = port_->plainToNormalised(parameter, 1.0f) - port_->plainToNormalised(parameter, 0.0f);
                // Over a linear 0 to 127 range one unit is 1/127. A port without an engine answers
                // 0 for both ends, and the zero step is then not applied.
                if (unit > 0.0f && unit <= 1.0f) text->setSteps(unit, kValuePositions, 1.0f);
            }
        } else if (c.tagBase == kTagOperator && cell < r->getCells().size()) {
            // Types without a polarity show it greyed.
            const int t = facts.type;
            const bool fixed = t == kMacroKindSwitch || t == kMacroKindScaleMorph || t == kMacroKindSnapToRatio ||
                               t == kMacroKindTranspose || t == kMacroKindRefFreqStep;
            // A read-only column stays disabled whatever the kind.
            if (auto* d = dynamic_cast<nCanDisable*>(r->getCells()[cell])) d->setDisabled(c.readOnly || fixed);
            if (auto* control = dynamic_cast<CControl*>(r->getCells()[cell]); control && exists)
                control->setValue(float(polarity));
        }
        ++cell;
    }
    // The cells may be new, so the learn mark is set again.
    markLearnRow(r);
    return r;
}

void MacroList::drawRect(CDrawContext* context, const CRect& updateRect) {
    // The rows are drawn first so that the overlay and the outline lie on top of them.
    nTable::drawRect(context, updateRect);
    // Bypassed macros are greyed over their whole row; the learn target is outlined.
    std::bitset<kNumMacros> bypassed;
    {
        // The bypass states are gathered in a block of their own, so the list's lock is released
        // before the table's lock is tried.
        MacroListRef ref = port_->macroList(shownScale());
        if (ref) {
            LockedMacros held = ref.lock();
            for (int i = 0; i < std::min(held->count(), kNumMacros); ++i)
                if (const Macro* m = held->at(i); m && m->effectiveKind() < 0) bypassed.set(size_t(i));
        }
    }
    // Without a learn target the result is negative on either page and matches no row.
    const int learnRow = highlighted - (port_->showsScaleMacros() ? kNumMacros : 0);
    const CRect visible(0, 0, size.width(), size.height());
    std::unique_lock<std::recursive_mutex> lock(criticalSection, std::try_to_lock);
    // If another thread holds the table, this draw goes without overlays and outline.
    if (!lock.owns_lock()) return;
    for (nTableRow* r : rows) {
        const int i = r->getRowIndex();
        if (i < 0 || i >= kNumMacros || !r->isVisible()) continue;
        CRect box = r->getViewSize();
        // Rows may be scrolled partly out of view; cutting the box keeps the overlay inside the
        // table.
        box.bound(visible);
        if (box.isEmpty()) continue;
        if (bypassed.test(size_t(i))) glFillRect(context, box, kBypassOverlay);
        if (i == learnRow) {
            // Swaps the lowest and the third byte for fromPacked and leaves the other two:
            // 0xff489660 becomes 0xff609648.
            context->setFrameColor(CColor::fromPacked((kLearnColour & 0xff00ff00) | ((kLearnColour >> 16) & 0xff) |
                                                      ((kLearnColour & 0xff) << 16)));
            context->drawRect(box, kDrawStroked);
        }
    }
}

// ---- drops of tuning-table steps ----

long MacroList::onDragEnter(CDragContainer* drag, const CPoint&) { return drag_.enter(drag, *port_); }

void MacroList::onDragLeave(CDragContainer*, const CPoint&) { drag_.leave(*port_); }

long MacroList::onDragMove(CDragContainer*, const CPoint&) { return drag_.move(); }

bool MacroList::onDrop(CDragContainer* drag, const CPoint&) {
    const bool scalePage = port_->showsScaleMacros();
    const TuningTableDrag steps = drag_.drop(drag, *port_);
    if (!steps.hasSteps()) return true;
    // A missing list counts as not full.
    auto full = [this](int scale) {
        const MacroListRef ref = port_->macroList(scale);
        return ref && ref.lock()->isFull();
    };
    const bool globalFull = full(-1);
    // Only the list of the shown page has to have room. On the scale page a full global list does
    // not stop the drop; it just changes the choice below.
    if (scalePage ? full(port_->activeScaleIndex()) : globalFull) {
        // The selection stays as it is for another try.
        Alerts::instance().add("Sorvane Zirade", scalePage
                                                     ? "The scale's macro list is full: delete a macro to make room."
                                                     : "The global macro list is full: delete a macro to make room.");
        return true;
    }
    // The assignment menu offers "Global" then "Scale", each only while its
    // list has room: the choice is counted among the entries offered.
    const float choice = scalePage && !globalFull ? 1.f : 0.f;
    // With Alt held the steps get a switch, otherwise a bend. On the scale page "Scale" is choice
    // 1 while the global list has room and 0 once it is full; on the global page the choice is 0.
    port_->tellTuningTable(port_->altKeyDown() ? kMacroAssignNewSwitch : kMacroAssignNewBend, choice);
    return true;
}

} // namespace zirade
