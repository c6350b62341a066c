/*
 * Shows the engine's scales as table rows and turns clicks, keys, menu choices and drags into
 * commands on them. A plain press is sorted in onMouseDown, then either settles in onMouseUp or
 * becomes a drag in onMouseMoved. Menu choices come back through valueChanged, which tells them
 * apart by tag and entry position and looks up files in the paths noted while the menu was filled.
 * During a drag over the list the moves place insertion marks, and the drop takes its position
 * from those marks. A change of the active row raises a flag that recolourRows carries out later
 * under the table's lock.
 */
#include "tuning-source/views/ScaleList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ScaleFolderMenu.h"
#include "tuning-source/views/ScaleListClicks.h"
#include "tuning-source/views/ScaleListDrop.h"
#include "tuning-source/views/ScaleListExports.h"
#include "tuning-source/views/ScaleListMenuPlan.h"
#include "tuning-source/views/ScaleListRow.h"
#include "tuning-source/views/ViewState.h"

using namespace VSTGUI;

namespace zirade::views {

using namespace scalelisttags;

namespace {

// One type cell tag per possible row: the range spans 128 tags, the same number as kMaxRows.
constexpr long kTypeCellBase = tags::kScale0Type, kTypeCellLast = tags::kScale0Type + 127, kMorphCellTag = 529;
constexpr int kMaxRows = 128;

// The fixed name is returned when there is no engine, when the call fails or when the text comes
// back empty, so the folder lookups do not get an empty name.
std::string productName(EngineFace* engine) {
    char text[256] = {};
    if (engine && engine->params().getProductString(text) && text[0]) return text;
    return "Sorvane Zirade";
}

// The preset folder with '/', the preference "PresetFolder" first.
std::string presetRoot(EngineFace* engine) {
    std::string root = getPresetFolder(productName(engine));
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

} // namespace

// The menus made here last as long as the list. The row and insert menus are handed to the table,
// while typeMenu and mappingMenu keep the reference they were created with until the destructor
// releases it.
ScaleList::ScaleList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                     PlugEd* editor, const TTFont* font, EngineFace* p)
    : nTable(size, frame, tag, listener, widgetEditorOf(listener), font, kMaxRows, true, 24, 2, 3, 0xff8bafc6,
             0xff164813),
      owner(editor),
      engine(p),
      port(p, listener),
      commands(port) {
    auto* self = static_cast<CControlListener*>(this);
    setRowMenu(new COptionMenu(CRect(), self, kListMenu));
    setInsertMenu(new CPresetSubMenu(CRect(), self, kInsertRowMenu));
    typeMenu = new COptionMenu(CRect(), self, kTypeMenu);
    fillTypeMenu(typeMenu);
    mappingMenu = new COptionMenu(CRect(), self, kMappingPresets);
    const struct {
        long tag;
        const char* title;
        bool continuous;
    } kMaps[] = {{kMapChromatic, "Map chromatically", true},
                 {kMapWhite, "Map to white keys", false},
                 {kMapBlack, "Map to black keys", false}};
    for (const auto& m : kMaps) {
        auto* sub = new COptionMenu(CRect(), self, m.tag);
        if (m.continuous) sub->addEntry("Continuous");
        const char* kinds[] = {"Restart after", "Divide between", "Spread over"};
        for (int k = 0; k < 3; ++k) {
            // Each of the three kinds gets the tag of its map plus 1, 2 or 3, so the tag alone
            // tells both map and kind. The highest tag is therefore kMapBlack + 3, the upper bound
            // valueChanged tests.
            auto* octaves = new COptionMenu(CRect(), self, m.tag + 1 + k);
            for (int n = 1; n <= 10; ++n) {
                char text[32];
                std::snprintf(text, sizeof text, "%i Octave%s", n, n == 1 ? "" : "s");
                octaves->addEntry(text);
            }
            sub->addEntry(octaves, kinds[k]);
            // Gives up the reference from creation; from here on the parent menu is what holds the
            // submenu.
            octaves->forget();
        }
        mappingMenu->addEntry(sub, m.title);
        sub->forget();
    }
}

ScaleList::~ScaleList() {
    // The marker is made on demand by morphMarker, so it can still be null here.
    if (marker) marker->forget();
    if (typeMenu) typeMenu->forget();
    if (mappingMenu) mappingMenu->forget();
}

bool ScaleList::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleList") == 0) || nTable::isTypeOf(type);
}

int ScaleList::setRowCount(int n) {
    log.record("setRowCount", n);
    const int count = nTable::setRowCount(n);
    // Cut to the count the table returned, not to the requested n. The list is not grown here,
    // because setMarks reads a row past its end as having no mark.
    if (marks.size() > size_t(count)) marks.resize(size_t(count));
    // The editor sets the count after every change of the engine's list: the
    // rows show other scales now, and the next pass builds them.
    requestRebuild(true);
    return count;
}

void ScaleList::selectRow(int row) {
    log.record("selectRow", row);
    nTable::selectOnly(row);
}

void ScaleList::addRowToSelection(int row) {
    log.record("addRowToSelection", row);
    setRowSelected(row, true);
}

void ScaleList::selectOnly(int row) {
    log.record("selectOnly", row);
    nTable::selectOnly(row);
}

void ScaleList::scrollToRow(int row) {
    log.record("scrollToRow", row);
    nTable::scrollToRow(row);
}

// Works out the whole new selection in a local ClickSelection first, then applies it under the
// table lock. showSelected runs just for rows whose state changes, while the bit is set for each
// row; order and anchor are replaced together with the bits, so later clicks start from a matching
// state.
void ScaleList::selectRows(const std::vector<int>& list) {
    std::string rowsText;
    for (int r : list) rowsText += (rowsText.empty() ? "" : " ") + std::to_string(r);
    log.record("selectRows", rowsText);
    ClickSelection next;
    installPendingRows(next, getRowCount(), list);
    lockTable();
    for (int r = 0; r < getRowCount(); ++r) {
        const bool on = next.selected[size_t(r)] != 0;
        if (on != isRowSelected(r)) showSelected(r, on);
        setBit(r, on);
    }
    selectionOrder = next.ordered;
    anchor = next.anchor;
    unlock();
}

void ScaleList::refreshCell(int row, long tag) {
    log.record("refreshCell", row, tag);
    // A loaded scale's name and type: the next pass reads every row again.
    requestRebuild(true);
}

void ScaleList::setCellText(int row, long tag, const char* text) {
    log.record("setCellText", row, tag, text ? text : "");
    nTable::setCellText(row, tag, text);
}

void ScaleList::refreshModifiedMarks() {
    ++markRefreshes;
    if (!try_lock()) return; // a rebuild reads the marks itself
    // One snapshot of the engine's list for every row: a lookup per row takes
    // the list's lock and copies the scale's hold each time.
    // Read first: a change made while the rows are read is read again next time.
    const uint64_t marks = Scale::marksCount();
    std::shared_ptr<const std::vector<ScaleRef>> scales;
    if (engine && !engine->scaleReads().isListBeingReplaced()) scales = engine->scaleReads().listSnapshot();
    // The same scales in the same rows with no mark changed: nothing to read.
    if (marksKnown && scales && marks == marksSeen && listSeen.lock() == scales && getRows().size() == rowsSeen) {
        unlock();
        return;
    }
    ++markReads;
    ScaleRef fallback;
    if (engine) fallback = engine->scaleReads().getDefaultScale();
    const ScaleRef none;
    bool changed = false;
    for (nTableRow* r : getRows()) {
        auto* row = dynamic_cast<ScaleListRow*>(r);
        if (!row) continue;
        // As the engine's lookups: the default scale while the list is replaced.
        const int index = row->getRowIndex();
        // Points into the snapshot, at the default scale or at an empty reference, so no reference
        // is copied for each row. The local scales keeps the list alive during the loop.
        const ScaleRef* scale = &none;
        if (engine && index >= 0) {
            if (!scales)
                scale = index < engine->scaleReads().getNumScales() ? &fallback : &none;
            else if (size_t(index) < scales->size())
                scale = (*scales)[size_t(index)] ? &(*scales)[size_t(index)] : &fallback;
        }
        changed |= row->refreshModifiedMark(*scale);
    }
    // Without a snapshot the marks came from the fallback, so they are not remembered and the next
    // call reads the rows again.
    marksKnown = scales != nullptr;
    marksSeen = marks;
    listSeen = scales;
    rowsSeen = getRows().size();
    unlock();
    if (changed) setDirty(true);
}

void ScaleList::setValue(float v) {
    // Kept here, not as the page value: a page hides itself when its value
    // differs from its page number. The engine may report the active scale
    // before the new row count, so only the list's capacity bounds it.
    if (!std::isfinite(v)) return;
    // The value is rounded, then bounded: 3.6 becomes row 4, -2 becomes 0 and 500 becomes 127.
    // Rows are not touched here, as recolourRows does that under the lock once the flag is seen.
    active = std::clamp(int(std::lround(v)), 0, kMaxRows - 1);
    recolour.store(true);
    setDirty(true);
}

int ScaleList::activeRow() const { return active; }

// Rows come out in ascending order, not in the order they were clicked, so the first one is the
// topmost selected row.
std::vector<int> ScaleList::selectedRows() const {
    std::vector<int> out;
    for (int r = 0; r < getRowCount(); ++r)
        if (isRowSelected(r)) out.push_back(r);
    return out;
}

nTableRow* ScaleList::makeRow(const CRect& rect, long, int row) {
    return new ScaleListRow(rect, getFrame(), contentListener, editor, this, font, rowHeight, cellGap, row);
}

void ScaleList::rebuildRows(bool rebuildCells) {
    nTable::rebuildRows(rebuildCells);
    // Rows made by the rebuild have not been given the active colour yet, so the next recolouring
    // pass has to run even if the active row stayed the same.
    recolour.store(true);
}

void ScaleList::scrollBarsDecided() {
    nTable::scrollBarsDecided();
    recolourRows();
}

bool ScaleList::recolourRows() {
    bool expected = true;
    // The flag is taken down before the rows are visited. If setValue raises it again during the
    // loop, it stays up and another pass follows, so that change is not lost.
    if (!recolour.compare_exchange_strong(expected, false)) return false;
    if (!try_lock()) {
        recolour.store(true); // the next pass tries again
        return false;
    }
    for (nTableRow* row : getRows())
        row->setTextColourOverride(row->getRowIndex() == active ? kActiveRowColour : 0);
    unlock();
    return true;
}

// Returns the tag of the control under the pointer's horizontal position, or -1 when there is no
// such row or no control there. A cell includes its left edge but not its right one, so a point on
// the border of two touching cells belongs to the right-hand cell.
long ScaleList::cellTagAt(int row, const CPoint& where) const {
    nTableRow* line = rowAt(row);
    if (!line) return -1;
    // The row is already known: labels take no clicks, so the cell is found
    // by its horizontal span in the row.
    const CCoord x = where.h - line->getViewSize().left;
    for (CView* cell : line->getCells()) {
        const CRect r = cell->getViewSize();
        if (auto* ctl = dynamic_cast<CControl*>(cell); ctl && x >= r.left && x < r.right) return ctl->getTag();
    }
    return -1;
}

// Takes over the row locally before telling the editor, so activeRow already gives the new row
// while the editor reacts.
void ScaleList::activate(int row) {
    setValue(float(row));
    port.tellEditor(kScaleListTag, float(row));
}

// Sorts a press in a fixed order: strips and empty space, menu clicks, clicks with modifiers, the
// morph cell, then plain clicks with the type cell as a special case. Both press fields are reset
// before any of these returns, so a leftover from an earlier press cannot start a drag or activate
// a row. During a rebuild the press is swallowed, as the rows are being replaced.
CMouseEventResult ScaleList::onMouseDown(CPoint& where, const long& buttons) {
    if (rebuilding.isSet()) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    pressPoint = where;
    pressRow = -1;
    pressedRow = -1;
    if (inHorizontalStrip(where) || inVerticalStrip(where)) return nTable::onMouseDown(where, buttons);
    const int row = rowIndexOf(nScrollBox::getViewAt(where, false));
    if (row < 0) return nTable::onMouseDown(where, buttons);
    const bool menuClick = (buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple));
    if (menuClick) {
        // A Rename choice made while the table handles this click reaches runListCommand, which
        // just sets this flag. It is cleared first so that an older request cannot open the
        // editor, and read once the call has returned.
        renameRequested = false;
        CMouseEventResult r = nTable::onMouseDown(where, buttons);
        if (renameRequested) {
            renameRequested = false;
            auto* line = dynamic_cast<ScaleListRow*>(rowAt(row));
            CControl* name = line ? line->nameCell() : nullptr;
            if (!name) return kMouseEventNotHandled;
            // A double click at the cell's corner opens the name for editing.
            CRect cell = name->getViewSize();
            CPoint corner(cell.left, cell.top);
            // The cell's corner is in the coordinates of its row, so it goes through frame
            // coordinates to reach those of this list.
            name->localToFrame(corner);
            frameToLocal(corner);
            return nScrollBox::onMouseDown(corner, kLButton | kDoubleClick);
        }
        return r;
    }
    const bool modified = (buttons & widgets::resetModifier) || (buttons & widgets::fineModifier);
    if (!(buttons & kLButton) || modified) return nTable::onMouseDown(where, buttons);
    const long cellTag = cellTagAt(row, where);
    // Handled before pressRow is set, so a press on this cell starts no drag and leaves the active
    // row alone.
    if (cellTag == kMorphCellTag) {
        commands.setMorph(row);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    pressRow = row;
    // kPress puts the activation off until the button is released, which leaves room for a drag to
    // begin first. The other two cases act at once and leave pressedRow at -1, so onMouseUp has
    // nothing further to do for them.
    switch (plainClickRule(isRowSelected(row), row == activeRow())) {
    case PlainClick::kPress: pressedRow = row; break;
    case PlainClick::kSetActive: activate(row); break;
    case PlainClick::kPostSelect: commands.postSelect(row); break;
    }
    // The popup takes over from here, so a postponed activation is settled now and both press
    // fields are cleared; otherwise a later move or release could act on this press again. menuRow
    // holds the clicked row just for the time of the popup.
    if (cellTag >= kTypeCellBase && cellTag <= kTypeCellLast && typeMenu) {
        if (pressedRow >= 0) activate(pressedRow);
        pressedRow = -1;
        pressRow = -1;
        nTable::selectOnly(row);
        menuRow = row;
        menuOpen.tryLock();
        CMouseEventResult r = popupMenuInView(typeMenu, where);
        menuOpen.unlock();
        menuRow = -1;
        return r;
    }
    return nTable::onMouseDown(where, buttons);
}

CMouseEventResult ScaleList::onMouseMoved(CPoint& where, const long& buttons) {
    if (pressRow >= 0 && (buttons & kLButton) && rowDragStarts(where.h - pressPoint.h, where.v - pressPoint.v)) {
        dragRow = pressRow;
        pressRow = -1;
        pressedRow = -1; // a drag leaves the active scale as it is
        // The view that took the press gets its release now, with no buttons set, since the drag
        // takes the rest of the gesture. The extra reference keeps the view alive through that
        // call, whatever the release does to it.
        if (CView* pressed = getMouseDownView()) {
            CPoint p = where;
            pressed->remember();
            nScrollBox::onMouseUp(p, 0);
            pressed->forget();
        }
        clearPendingClick();
        CDropSource source;
        fillDropSource(&source);
        // When nothing could be put in the source no drag starts, but the move still counts as
        // handled and the press stays cancelled.
        if (source.count()) {
            CDIB* image = makeDragImage();
            doDrag(&source, dragImageOffset(dragRow, image ? image->getHeight() : 0), image);
            if (image) image->forget();
        }
        // dragRow has to stay set until the image is made, because dragImageText takes the name
        // from it.
        dragRow = -1;
        return kMouseEventHandled;
    }
    return nTable::onMouseMoved(where, buttons);
}

CMouseEventResult ScaleList::onMouseUp(CPoint& where, const long& buttons) {
    if (rebuilding.isSet()) return kMouseEventNotHandled;
    // The table sees the release first, then a postponed press is completed by activating the row
    // and reducing the selection to it. A drag has already set pressedRow to -1, so it does
    // neither.
    CMouseEventResult r = nTable::onMouseUp(where, buttons);
    pressRow = -1;
    if (pressedRow >= 0) {
        const int row = pressedRow;
        pressedRow = -1;
        activate(row);
        nTable::selectOnly(row);
    }
    return r;
}

long ScaleList::onKeyDown(VstKeyCode& key) {
    // The table handles the key first, so the flags collected below describe the selection after
    // the key. keyActivationRow then picks the row to activate, with a negative result meaning
    // none; a row that is already active is just selected, without telling the editor again.
    const long r = nTable::onKeyDown(key);
    const bool ctrlA = (key.character == 'A' || key.character == 'a') && key.modifier == MODIFIER_CONTROL;
    const ListKey k = key.virt == VKEY_UP     ? ListKey::kUp
                      : key.virt == VKEY_DOWN ? ListKey::kDown
                      : key.virt == VKEY_HOME ? ListKey::kHome
                      : key.virt == VKEY_END  ? ListKey::kEnd
                                              : ListKey::kOther;
    std::vector<uint8_t> flags(size_t(std::max(getRowCount(), 0)), 0);
    for (int row = 0; row < getRowCount(); ++row) flags[size_t(row)] = isRowSelected(row);
    const int row = keyActivationRow(k, r == 1, ctrlA, key.modifier == MODIFIER_SHIFT, flags);
    if (row >= 0) {
        if (row != activeRow()) activate(row);
        else commands.postSelect(row);
    }
    return r;
}

// ---- menus ----

void ScaleList::fillTypeMenu(COptionMenu* menu) const {
    if (!menu) return;
    // Position matters to those who receive the choice: Free is entry 0, the separator 1, and
    // creator g stands at g + 2, so the first creator is entry 2. Without an engine the first two
    // entries are still there.
    menu->addEntry("Free");
    menu->addSeparator();
    if (!engine) return;
    ScaleCreators& creators = engine->readouts().getScaleCreators();
    for (int g = 0; g < creators.creatorCount(); ++g) menu->addEntry(creators.getCreatorName(g).c_str());
}

// Walks the folder tree depth first, giving each folder its own submenu with the same tag. A
// choice therefore arrives with the submenu it was made in, and entryPath needs both that menu and
// the index to find the file.
void ScaleList::addFolderToMenu(COptionMenu* menu, const std::vector<ScaleFolderItem>& items, long tag) {
    if (!menu) return;
    auto* self = static_cast<CControlListener*>(this);
    for (const ScaleFolderItem& item : items) {
        if (item.folder) {
            auto* sub = new CPresetSubMenu(CRect(), self, tag);
            sub->setFolder(item.path);
            addFolderToMenu(sub, item.children, tag);
            menu->addEntry(sub, item.label.c_str());
            sub->forget();
        } else {
            // The count before adding is the index the new entry will get. Noting the path after
            // addEntry would file it one place too far.
            paths[menu][menu->getNbEntries()] = item.path;
            menu->addEntry(item.label.c_str());
        }
    }
}

std::string ScaleList::entryPath(const COptionMenu* menu, long index) const {
    // A folder, separator or unknown menu has no noted path and gives an empty string.
    const auto m = paths.find(menu);
    if (m == paths.end()) return {};
    const auto e = m->second.find(index);
    return e == m->second.end() ? std::string() : e->second;
}

// The order of entries is a contract with valueChanged: New is 0, Load files 1, Copy of 2, the
// separator 3, and folder contents start at 4. Moving or adding an entry here means changing the
// numbers tested there.
void ScaleList::fillNewScaleMenu(COptionMenu* menu, long folderTag, long newTag, long copyTag) {
    if (!menu) return;
    menu->removeAllEntry();
    // Drops just this menu's own paths. buildContextMenu fills the Above and Below menus one after
    // the other, and clearing the whole map here would lose the first one's files.
    paths.erase(menu);
    auto* self = static_cast<CControlListener*>(this);
    const int count = engine ? engine->scaleReads().getNumScales() : 0;
    auto* fresh = new COptionMenu(CRect(), self, newTag);
    fillTypeMenu(fresh);
    menu->addEntry(fresh, "New");
    fresh->forget();
    menu->addEntry("Load files...");
    auto* copies = new COptionMenu(CRect(), self, copyTag);
    for (int i = 0; i < count; ++i) {
        // An empty slot still gets an entry, with an empty name, because the entry's index is
        // later used as the number of the scale to copy.
        ScaleRef s = engine->scaleReads().getScale(i);
        copies->addEntry(copyOfLabel(i, s ? s.lock()->getName() : std::string()).c_str());
    }
    menu->addEntry(copies, "Copy of");
    copies->forget();
    // A full list offers no new scale and no copy.
    if (count >= kMaxScales) {
        menu->setEntryEnabled(0, false);
        menu->setEntryEnabled(2, false);
    }
    menu->addSeparator();
    const std::string folder = presetRoot(engine) + "Scales/";
    if (auto* preset = dynamic_cast<CPresetSubMenu*>(menu)) preset->setFolder(folder);
    addFolderToMenu(menu, walkScaleFolder(folder), folderTag);
    // With no folder contents there are four entries, and the separator at 3 would end the menu,
    // so it goes.
    if (menu->getNbEntries() < 5) menu->removeEntry(3);
}

void ScaleList::prepareInsertMenu() {
    // The map is keyed by menu pointers. Submenus of an earlier fill may be gone and a new one may
    // get the same address, so old paths are dropped before filling.
    paths.clear();
    fillNewScaleMenu(getInsertMenu(), kInsertRowFolders, kNewInsertRow, kCopyInsertRow);
}

void ScaleList::openInsertMenuAtEnd(CPoint framePoint) {
    // A table that already has 128 rows takes no further one, so no menu opens.
    if (getRowCount() >= kMaxRows) return;
    // The point as a click on the list would carry it; the menu row is the count.
    frameToLocal(framePoint);
    openInsertMenu(framePoint);
}

void ScaleList::buildContextMenu() {
    COptionMenu* menu = getRowMenu();
    if (!menu) return;
    menu->removeAllEntry();
    paths.clear();
    const int selected = countSelectedRows();
    auto* self = static_cast<CControlListener*>(this);
    // The plan gives entries by name. Insert, Export and Apply mapping become submenus that report
    // under their own tags, while the plain entries report as kListMenu and are recognised again
    // by their text in runListCommand.
    for (const std::string& entry : listMenuEntries(getRowCount(), selected)) {
        if (entry == "Insert") {
            auto* insert = new COptionMenu(CRect(), self, kInsertSub);
            auto* above = new CPresetSubMenu(CRect(), self, kAboveMenu);
            auto* below = new CPresetSubMenu(CRect(), self, kBelowMenu);
            fillNewScaleMenu(above, kAboveFolders, kNewAbove, kCopyAbove);
            fillNewScaleMenu(below, kBelowFolders, kNewBelow, kCopyBelow);
            insert->addEntry(above, "Above");
            insert->addEntry(below, "Below");
            above->forget();
            below->forget();
            menu->addEntry(insert, "Insert");
            insert->forget();
        } else if (entry == "Export") {
            // The tag records whether one row or several were selected when the menu was built,
            // and exportScales chooses between a file dialog and a folder dialog by it.
            auto* exports = new COptionMenu(CRect(), self, selected == 1 ? kExportOne : kExportSeveral);
            exports->addEntry("Tun...");
            exports->addEntry("Scl...");
            exports->addEntry("Scl+Kbm...");
            menu->addEntry(exports, "Export");
            exports->forget();
        } else if (entry == "Apply mapping") {
            auto* apply = new CPresetSubMenu(CRect(), self, kApplyMapping);
            const std::string folder = presetRoot(engine) + "Mappings/";
            apply->setFolder(folder);
            // Entry 0 is the preset submenu, 1 the import, 2 the separator, and files start at 3,
            // which is what valueChanged tests. The preset submenu is shared by each menu built
            // here, so it is not released after being added.
            if (mappingMenu) apply->addEntry(mappingMenu, "Mapping preset");
            apply->addEntry("Import kbm...");
            apply->addSeparator();
            addFolderToMenu(apply, walkKbmFolder(folder), kApplyMappingFolders);
            // When the folder gave no entries the separator is last, and it is removed.
            if (apply->isSeparator(apply->getNbEntries() - 1)) apply->removeEntry(apply->getNbEntries() - 1);
            menu->addEntry(apply, "Apply mapping");
            apply->forget();
        } else {
            menu->addEntry(entry.c_str());
        }
    }
}

void ScaleList::valueChanged(CControl* control) {
    if (!control) return;
    const long tag = control->getTag();
    // Tags outside the list's own menu range belong to cells and other controls of the table,
    // which handles them itself.
    if (tag < kInsertRowMenu || tag > kMapBlack + 3) {
        nTable::valueChanged(control);
        return;
    }
    menuOpen.unlock();
    // A rebuild holds the section: the choice is dropped.
    if (!try_lock()) return;
    unlock();
    const int value = int(std::lround(control->getValue()));
    const int count = engine ? engine->scaleReads().getNumScales() : 0;
    const int row = getMenuRow();
    auto* menu = dynamic_cast<COptionMenu*>(control);
    switch (tag) {
    case kListMenu:
        if (menu && value >= 0 && value < menu->getNbEntries() && menu->getEntry(value))
            runListCommand(menu->getEntry(value));
        return;
    case kExportOne:
    case kExportSeveral: exportScales(tag, value); return;
    case kTypeMenu: commands.chooseType(row, value); return;
    case kApplyMapping:
        if (value == 1) importKbm();
        else if (value >= 3) applyKbmFile(entryPath(menu, value));
        return;
    case kApplyMappingFolders: applyKbmFile(entryPath(menu, value)); return;
    case kInsertRowMenu:
    case kAboveMenu:
    case kBelowMenu: {
        // Turns the menu's tag, the clicked row and the number of scales into the place for the
        // new scale. Entries 0 and 2 need no case here, because they are submenus whose choices
        // arrive under their own tags.
        const int at = insertionRowOf(tag, row, count);
        if (value == 1) loadFiles(at);
        else if (value >= 4) commands.insertFile(entryPath(menu, value), at);
        return;
    }
    case kInsertRowFolders:
    case kAboveFolders:
    case kBelowFolders: commands.insertFile(entryPath(menu, value), insertionRowOf(tag, row, count)); return;
    case kNewInsertRow:
    case kNewAbove:
    case kNewBelow: commands.insertNew(insertionRowOf(tag, row, count), value); return;
    case kCopyInsertRow:
    case kCopyAbove:
    case kCopyBelow: commands.insertCopies({value}, insertionRowOf(tag, row, count)); return;
    default:
        // The tag gives map and kind, the value the entry. Tag kMapWhite + 2 with value 2 is
        // "Divide between" with "3 Octaves", as the octave entries start at 1.
        if (tag >= kMapChromatic && tag <= kMapBlack + 3) commands.applyPreset(int(tag), value, selectedRows());
        return;
    }
}

void ScaleList::runListCommand(const std::string& text) {
    const int row = getMenuRow();
    switch (listCommandOf(text)) {
    case ListCommand::kDelete: commands.deleteRows(deleteRows(row, selectedRows(), getRowCount())); break;
    case ListCommand::kLoad: port.tellEditor(kImportScaleTag, float(row)); break;
    case ListCommand::kSaveFile: port.tellEditor(kSaveScaleTag, float(row)); break;
    case ListCommand::kSaveFiles: port.tellEditor(kSaveSelectedScalesTag, 0.0f); break;
    // Nothing is opened here: onMouseDown sees the flag after the menu click has been handled and
    // opens the name cell then.
    case ListCommand::kRename: renameRequested = true; break;
    case ListCommand::kBulk: bulkExport(); break;
    case ListCommand::kNone: break;
    }
}

// Writes the one scale of the menu's row to each export location, in the format set for that
// location. Failures are gathered over all locations and reported together at the end, so one bad
// folder does not stop the others.
void ScaleList::bulkExport() {
    const int row = getMenuRow();
    if (!engine || row < 0 || row >= engine->scaleReads().getNumScales()) return;
    ScaleRef scale = engine->scaleReads().getScale(row);
    if (!scale) return;
    const std::string safe = scale->getFileSafeName();
    std::vector<std::string> failed;
    for (const ExportLocation& location : readExportLocations())
        writeExportFiles(scale, bulkExportFiles(location.path, safe, location.format), failed);
    alertFailedExports(failed);
}

void ScaleList::exportScales(long tag, int value) {
    CFrame* frame = getFrame();
    // The value is the entry's place in the Export menu: 0 for Tun, 1 for Scl and 2 for Scl+Kbm.
    // Anything else is ignored.
    if (!engine || !frame || value < 0 || value > 2) return;
    std::vector<std::string> failed;
    if (tag == kExportOne) {
        const int row = getMenuRow();
        ScaleRef scale = row >= 0 && row < engine->scaleReads().getNumScales() ? engine->scaleReads().getScale(row) : ScaleRef();
        if (!scale) return;
        // A reference to the remembered folder, not a copy: it gives the dialog its starting place
        // and receives the chosen file's folder afterwards. Scl and Scl+Kbm share one folder,
        // apart from Tun. A cancelled dialog returns before the folder is touched.
        std::string& folder = value == 0 ? getTunExportFolder() : getSclExportFolder();
        const char* extension = value == 0 ? "tun" : "scl";
        std::string start = folder;
        if (!start.empty() && start.back() != '/') start += '/';
        start += scale->getFileSafeName() + "." + extension;
        char chosen[4096] = {};
        if (!askFileOfType(frame, false, "Choose destination filename", start.c_str(), chosen, sizeof chosen,
                           extension, value == 0 ? "TUN tuning" : "Scala scale") ||
            !chosen[0])
            return;
        writeExportFiles(scale, chosenExportFiles(chosen, value), failed);
        assignFolderOf(folder, chosen);
    } else {
        char chosen[4096] = {};
        const std::string documents = getExportLocationFolder();
        if (!askFolderPath(frame, "Choose destination", documents.c_str(), chosen, sizeof chosen) || !chosen[0])
            return;
        std::vector<ScaleRef> scales;
        std::vector<std::string> names;
        for (int row : selectedRows()) {
            ScaleRef scale = row < engine->scaleReads().getNumScales() ? engine->scaleReads().getScale(row) : ScaleRef();
            // Skipped in both lists, so names[i] keeps belonging to scales[i].
            if (!scale) continue;
            scales.push_back(scale);
            names.push_back(scale->getFileSafeName());
        }
        // Runs over the complete list before the first file is written, because a clash between
        // two names can be seen just when all of them are known.
        names = distinctExportNames(names);
        for (size_t i = 0; i < scales.size(); ++i)
            writeExportFiles(scales[i], folderExportFiles(chosen, names[i], value), failed);
    }
    alertFailedExports(failed);
}

void ScaleList::importKbm() {
    CFrame* frame = getFrame();
    if (!frame) return;
    std::string& folder = getMappingsPresetFolder(productName(engine));
    char chosen[4096] = {};
    if (!askFileOfType(frame, true, "Select file to import", folder.c_str(), chosen, sizeof chosen, "kbm",
                       "Scala keyboard map") ||
        !chosen[0])
        return;
    const std::string path = chosen;
    const std::size_t dot = path.rfind('.');
    // The last extension decides, in any letter case: "map.KBM" is taken, while "map.kbm.txt" or a
    // name without a dot is ignored and leaves the remembered folder as it was.
    if (dot == std::string::npos || strcasecmp(path.c_str() + dot + 1, "kbm") != 0) return;
    assignFolderOf(folder, chosen);
    applyKbmFile(path);
}

bool ScaleList::applyKbmFile(const std::string& path) { return commands.applyKbmFile(path, selectedRows()); }

void ScaleList::loadFiles(int row) {
    CFrame* frame = getFrame();
    if (!frame) return;
    std::string& folder = getScalesPresetFolder(productName(engine));
    VstFileType types[] = {makeFileType("Sorvane Zirade scale", kScaleExtension), makeFileType("TUN tuning", "tun"),
                           makeFileType("Scala scale", "scl")};
    std::vector<std::string> chosen;
    if (!askOpenFiles(frame, "Select files to import", folder.c_str(), chosen, types, 3) || chosen.empty()) return;
    // The folder is remembered just when the load reports success, and it is taken from the first
    // chosen file.
    if (commands.loadFiles(chosen, row)) assignFolderOf(folder, chosen.front().c_str());
}

// ---- drag and drop ----

bool ScaleList::altDown() const {
    CFrame* frame = getFrame();
    return frame && (frame->getModifierKeys() & kAlt);
}

// Reads the rows out of the dragged text at the moment of the drop; onDragEnter keeps the kind of
// drag but not its rows. Items that are not text, do not parse or are not accepted by the engine
// are passed over, and without an engine the result is empty.
std::vector<int> ScaleList::draggedRowsOf(CDragContainer* drag) const {
    std::vector<int> rows;
    if (!drag) return rows;
    for (long i = 0; i < drag->getCount(); ++i) {
        const long type = drag->getType(i);
        if (type != CDropSource::kText && type != CDropSource::kPrivate) continue;
        JsonPtr tree(jsonParse(drag->getText(i).c_str()));
        if (!tree || !engine || !engine->params().readPresetJson(tree.get())) continue;
        scaleListRowsOf(tree.get(), rows);
    }
    return rows;
}

long ScaleList::onDragEnter(CDragContainer* drag, const CPoint& where) {
    kind = kDragNone;
    if (!drag) return kDropNone;
    long effect = kDropRefused;
    // Each item is looked at, and a later match replaces an earlier one, so kind and effect come
    // from the last item that fits. With no match the drag is refused.
    for (long i = 0; i < drag->getCount(); ++i) {
        const long type = drag->getType(i);
        if (type == CDropSource::kFilePath && hasScaleFileExtension(drag->getText(i))) {
            kind = kDragFiles;
            effect = kDropCopy;
        } else if (type == CDropSource::kText || type == CDropSource::kPrivate) {
            JsonPtr tree(jsonParse(drag->getText(i).c_str()));
            std::vector<int> rows;
            if (tree && engine && engine->params().readPresetJson(tree.get()) && scaleListRowsOf(tree.get(), rows)) {
                kind = kDragRows;
                effect = altDown() ? kDropCopy : kDropMove;
            }
        }
    }
    // Scroll positions run from 0 to 1, so -1 matches none of them and the first edge scroll of
    // this drag is not held back.
    lastAutoScroll = -1.0f;
    // A drop may follow the enter with no move between (one position from
    // the source): the marker is placed here already.
    if (effect != kDropRefused) onDragMove(drag, where);
    return effect;
}

void ScaleList::setMarks(const std::vector<int>& next) {
    std::lock_guard<PlugBaseMutex> lock(*this);
    marks = next;
    for (nTableRow* r : getRows()) {
        const int row = r->getRowIndex();
        // Rows beyond the end of the list count as 0, which is why onDragLeave can clear all marks
        // by passing an empty list. Rows whose mark stays the same are left alone.
        const int mark = row >= 0 && size_t(row) < marks.size() ? marks[size_t(row)] : 0;
        if (r->getInsertMark() != mark) r->setInsertMark(mark);
    }
}

long ScaleList::onDragMove(CDragContainer* drag, const CPoint& where) {
    if (!drag) return kDropNone;
    const long effect = dragEffect(kind, altDown());
    if (effect == kDropRefused) return effect;
    CPoint at = where;
    const CRect box = getViewSize();
    const float half = rowHeight * 0.5f;
    // Near an edge the list scrolls a little; a bounded number of steps, as
    // the position can stop changing before the pointer leaves the edge.
    for (int step = 0; step < 64; ++step) {
        // The nearer the edge, the larger the step: with a half row of 12, a pointer 6 away moves
        // the position by 0.02 and one 1 away by 0.12. The pointer must be strictly inside the
        // edge, which keeps the divisor above zero. If the position did not move, it equals
        // lastAutoScroll and the loop ends.
        const float y = getScrollY();
        float next = y;
        if (at.v > box.top && at.v < box.top + half && y > 0 && y != lastAutoScroll)
            next = std::max(0.0f, y - float((half * 0.01) / (at.v - box.top)));
        else if (at.v < box.bottom && at.v > box.bottom - half && y < 1 && y != lastAutoScroll)
            next = std::min(1.0f, y + float((half * 0.01) / (box.bottom - at.v)));
        if (next == y) break;
        lastAutoScroll = y;
        setScrollY(next);
        // Applied at once, so that the search for the row under the pointer works on the scrolled
        // rows.
        applyPendingVerticalScroll(nullptr);
    }
    std::vector<uint8_t> selected(size_t(std::max(getRowCount(), 0)), 0);
    for (int r = 0; r < getRowCount(); ++r) selected[size_t(r)] = isRowSelected(r);
    int row = -1;
    bool upper = false, belowLast = false;
    CView* hit = nScrollBox::getViewAt(at, false);
    row = rowIndexOf(hit);
    if (row >= 0 && hit) {
        CRect rect = hit->getViewSize();
        // The row's rectangle and the pointer are in different local coordinates, so both are
        // brought to the frame before comparing. A row from 40 to 64 has its centre at 52: a
        // pointer at 50 is in the upper half, one at 52 is not.
        CPoint centre(0, (rect.top + rect.bottom) * 0.5);
        hit->localToFrame(centre);
        CPoint pointer = at;
        localToFrame(pointer);
        upper = pointer.v < centre.v;
    } else if (getRowCount() > 0) {
        // Empty space under the last row counts as the end of the list, as long as the pointer is
        // inside the box.
        if (nTableRow* last = rowAt(getRowCount() - 1)) {
            CRect rect = last->getViewSize();
            CPoint bottom(0, rect.bottom);
            last->localToFrame(bottom);
            CPoint pointer = at;
            localToFrame(pointer);
            belowLast = pointer.v >= bottom.v && box.pointInside(where);
        }
    }
    // The fifth argument is true just for moving rows. Holding Alt makes the drag a copy, and the
    // key is read again on each move, so the marks follow it during the drag.
    setMarks(insertionMarkers(getRowCount(), row, upper, belowLast, kind == kDragRows && effect == kDropMove, selected));
    return effect;
}

void ScaleList::onDragLeave(CDragContainer*, const CPoint&) {
    kind = kDragNone;
    setMarks({});
}

bool ScaleList::onDrop(CDragContainer* drag, const CPoint&) {
    int position = -1;
    {
        std::lock_guard<PlugBaseMutex> lock(*this);
        // The drop goes where the marks were last placed, so its own point is not used. A negative
        // position means that no place was marked, and nothing is dropped.
        position = dropPosition(marks);
    }
    if (!drag || position < 0) return false;
    if (kind == kDragFiles) {
        std::vector<DroppedItem> items;
        for (long i = 0; i < drag->getCount(); ++i)
            items.push_back({drag->getType(i) == CDropSource::kFilePath, drag->getText(i)});
        commands.dropFiles(items, position);
    } else if (kind == kDragRows) {
        const std::vector<int> rows = draggedRowsOf(drag);
        // Alt is read once more here, so the key's state at the moment of release decides between
        // copy and move.
        if (altDown()) commands.insertCopies(rows, position);
        else commands.moveRows(rows, position);
    }
    return true;
}

void ScaleList::fillDropSource(CDropSource* source) {
    if (!source || !engine) return;
    std::vector<int> rows;
    {
        // The selection is copied under the lock and the lock is given back before the file
        // contents are made, so the table is not held up by that work.
        std::lock_guard<PlugBaseMutex> lock(*this);
        rows = selectedRows();
    }
    const std::string format =
        QuexGlobalPreferences::instance().getString("Default Export Format").value_or(std::string("Tun"));
    for (int row : rows) {
        ScaleRef scale = row < engine->scaleReads().getNumScales() ? engine->scaleReads().getScale(row) : ScaleRef();
        if (!scale) continue;
        const std::vector<DragFileName> names = dragFileNames(format, scale->getFileSafeName());
        // Files are gathered per scale and added to the source after all of them succeeded; a
        // scale that fails is left out without stopping the others.
        std::vector<std::pair<std::string, std::string>> items;
        for (const DragFileName& f : names) {
            const ExportFile::Kind kind = f.kind == DragFileKind::kTun   ? ExportFile::kTun
                                          : f.kind == DragFileKind::kScl ? ExportFile::kScl
                                                                         : ExportFile::kKbm;
            std::string bytes;
            if (!scaleFileBytes(scale, kind, f.name, bytes)) {
                items.clear(); // "Scl+Kbm" gives both files or neither
                break;
            }
            items.emplace_back(f.name, std::move(bytes));
        }
        for (const auto& [name, bytes] : items)
            source->add(bytes.data(), long(bytes.size()), CDropSource::kNamedBinary, name.c_str());
    }
    // Besides the files, the source carries a text with the row numbers inside the engine's preset
    // data. This is what a list reads back in draggedRowsOf when the rows are dropped on it.
    const std::string text = scaleListDragText(engine->params().makePresetJson(), rows);
    if (!text.empty()) source->add(text.data(), long(text.size()), CDropSource::kPrivate);
}

std::string ScaleList::dragImageText() const {
    // The dragged row's name; the first selected row without one.
    const std::vector<int> rows = selectedRows();
    const int row = dragRow >= 0 ? dragRow : rows.empty() ? -1 : rows.front();
    if (row < 0 || !engine || row >= engine->scaleReads().getNumScales()) return {};
    ScaleRef scale = engine->scaleReads().getScale(row);
    return scale ? views::dragImageText(scale->getName(), int(rows.size())) : std::string();
}

CPoint ScaleList::dragImageOffset(int row, int imageHeight) const {
    // The row's own position negated, the image lifted by its height.
    const nTableRow* line = rowAt(row);
    if (!line) return CPoint(0, -imageHeight);
    const CRect r = line->getViewSize();
    return CPoint(-r.left, -r.top - imageHeight);
}

// Returns null when there is no name to draw, and the drag then runs without an image. Otherwise
// the caller owns the bitmap and releases it, as onMouseMoved does after the drag.
CDIB* ScaleList::makeDragImage(float contentScale) const {
    const std::string text = dragImageText();
    if (text.empty()) return nullptr;
    return renderTextBitmap(font, text.c_str(), 14.0f * contentScale, 0xff8bafc6, 0, 0, 0);
}

// Rounded up to whole pixels: a scale of 1 gives 6, and 1.25 gives 7.5 and so 8. morphMarker
// compares this number to see whether its bitmap still fits.
int ScaleList::morphMarkerPixels(float contentScale) { return int(std::ceil(6.0f * contentScale)); }

// The rectangle is 6.5 wide and high and not centred: around 100 it runs from 97.5 to 104.
CRect ScaleList::morphMarkerRect(CCoord cellCentreX, CCoord rowMiddle) {
    return CRect(cellCentreX - 2.5, rowMiddle - 2.5, cellCentreX + 4, rowMiddle + 4);
}

CDIB* ScaleList::morphMarker(CDrawContext* context) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return nullptr;
    const int pixels = morphMarkerPixels(gl->drawScale);
    // The bitmap is kept between draws and made again when its pixel size or scale no longer fits.
    // The list keeps ownership, so a caller must not release the returned pointer. A context that
    // is not a CGLContext gets null.
    if (marker && (markerPixels != pixels || madeForOtherScale(marker, context))) {
        marker->forget();
        marker = nullptr;
    }
    // Frame and fill in one colour; the word has red in its lowest byte, so
    // this is the tan of the table's sounding disc.
    if (!marker) {
        marker = renderBorderedDiscDIB(context, 6, 6, 3, 0xFF8BAFC6u, 0xFF8BAFC6u, 0);
        markerPixels = pixels;
    }
    return marker;
}

// ---- view state ----

float ScaleList::getViewScroll() const { return pendingScroll >= 0 ? pendingScroll : getScrollY(); }

void ScaleList::saveViewState(JsonNode* tree) const {
    // While pendingScroll is 0 or more it is written in place of the current position, so saving
    // soon after loading keeps the loaded value even if the table has not reached it.
    viewstate::write(tree, "ScaleList", {{"scroll", getViewScroll()}});
}

void ScaleList::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    // A tree without this section leaves the scroll position as it is, while a section without the
    // number scrolls to the top.
    if (!viewstate::has(tree, "ScaleList")) return;
    pendingScroll = float(viewstate::number(tree, "ScaleList", "scroll", 0.0));
    setScrollY(pendingScroll);
    setDirty(true);
}

} // namespace zirade::views
