/*
 * Turns menu choices and drops on the keyboard into edits of the active scale's map. Decisions are
 * made on a copy of the map's values taken under the scale's lock, and the edits leave as log
 * entries through the port. A drag passes through dragEnter, which settles its kind and steps,
 * dragOver, which tracks the key, and then drop or dragLeave, which both clear that state. For the
 * menu, the owner sets menuKey before a choice can arrive, since choose takes its key from there.
 */
#include "tuning-source/views/KeyboardMapEdit.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CView.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/model/KeyboardMap.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/DropFiles.h"
#include "tuning-source/views/KeyGeometry.h"
#include "tuning-source/views/KeyboardMapMenu.h"
#include "tuning-source/views/KeyboardPort.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr int kHighlightTag = guiTag("kGUIKeyboardHighlight");
// A change to the tag list that shifts this number stops the build.
static_assert(kHighlightTag == 751);

// The active scale's map values, each read under the scale's lock.
struct MapReading {
    bool valid = false;
    bool generated = false;
    int autoMapTag = -1;
    int steps = 1, mapSize = 1, mapStart = 0, refKey = -1;
    // Indexed by position within the map, not by key; stepOfKey does the conversion and gives -1
    // for no step.
    std::array<int32_t, keys::kKeyCount> map{};
    int stepOfKey(int key) const {
        if (!valid || key < 0 || key >= keys::kKeyCount) return -1;
        return map[size_t(keymenu::mapPosition(key, mapStart, mapSize))];
    }
};

// Everything is copied, so the lock ends with this function and callers can use the port without
// holding it. With no active scale, valid stays false and the other values must not be relied on.
MapReading readMap(const KeyboardPort& port) {
    MapReading r;
    ScaleRef scale = port.activeScale();
    if (!scale) return r;
    auto held = scale.lock();
    r.valid = true;
    r.generated = held->hasScaleCache();
    r.autoMapTag = held->getAutoMappingTag();
    // Sizes below 1 are read as 1 so no position divides by zero.
    r.steps = std::max(1, held->getSize());
    // The upper limit keeps positions inside the 128 entries of the map.
    r.mapSize = std::clamp(held->getMapSize(), 1, keys::kKeyCount);
    r.mapStart = held->getTonicKey();
    r.refKey = held->getRefKey();
    r.map = held->getMapping();
    return r;
}

// The entry that turns the automatic mapping off and keeps the current map.
EDLEntryPtr autoMapOff(int scale) {
    return makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kSetAutoMap, scale, -1, -1, -1, -1, 0, -1.0);
}

} // namespace

void KeyboardMapEdit::buildMenu(COptionMenu& menu, COptionMenu& stepMenu, int key) {
    // Emptied before any early return, so a missing scale leaves an empty menu, which the keyboard
    // does not open.
    menu.removeAllEntry();
    stepMenu.removeAllEntry();
    const MapReading r = readMap(port);
    if (!r.valid || key < 0 || key >= keys::kKeyCount) return;
    keymenu::MenuInput in;
    in.generated = r.generated;
    in.autoMapTag = r.autoMapTag;
    in.menuKey = key;
    in.mapStart = r.mapStart;
    in.mapSize = r.mapSize;
    // Only the first mapSize positions are in use; whatever the array holds after them is not
    // counted.
    in.mappedPositions = int(std::count_if(r.map.begin(), r.map.begin() + r.mapSize, [](int32_t s) { return s >= 0; }));
    in.keyMapped = r.stepOfKey(key) >= 0;
    in.keyIsReference = key == r.refKey;
    const keymenu::MenuItems items = keymenu::menuItems(in);
    if (items.mapToStep) {
        // Entries are added in step order from 0, because choose reads the entry's index as its
        // number.
        for (int i = 0; i < r.steps; ++i) stepMenu.addEntry(keymenu::stepEntryText(i).c_str());
        menu.addEntry(&stepMenu, "Map To Step...");
    }
    // choose recognises these entries by how their text begins, so a change of wording here needs
    // the same change there.
    if (items.removeMapping) menu.addEntry("Remove mapping");
    if (items.setMapStart) menu.addEntry("Set map start");
    if (items.setReference) {
        menu.addEntry("Set reference note");
        // The entry just added is the last one, hence the count minus 1. It can be shown but
        // disabled.
        menu.setEntryEnabled(menu.getNbEntries() - 1, items.referenceEnabled);
    }
}

void KeyboardMapEdit::choose(long tag, long index, const char* text) {
    // Read again rather than kept from buildMenu, as the scale may have changed while the menu was
    // open.
    const MapReading r = readMap(port);
    const int key = menuKey;
    if (!r.valid || key < 0 || key >= keys::kKeyCount) return;
    const int scale = port.activeScaleIndex();
    const int position = keymenu::mapPosition(key, r.mapStart, r.mapSize);
    auto group = makeEDLGroupEntry();
    // Placed first in the group, so automatic mapping is turned off ahead of the edit that
    // follows.
    if (r.autoMapTag != -1) group->entries.push_back(autoMapOff(scale));
    // A null text matches no prefix.
    auto startsWith = [text](const char* prefix) { return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0; };
    if (tag == kStepMenuTag) {
        if (index < 0 || index >= r.steps) return;
        // The index is converted with the transposition and the number of steps, just as drop does
        // for dragged rows.
        const int step = keymenu::chosenStep(int(index), port.transposition(), r.steps);
        group->entries.push_back(makeKeyboardEDLEntry(KeyboardEDLEntry::kMap, scale, position, step, 1, r.refKey));
    } else if (tag == kMenuTag && startsWith("Remove")) {
        group->entries.push_back(
            makeKeyboardEDLEntry(KeyboardEDLEntry::kRemoveMap, scale, position, r.stepOfKey(key), 1, r.refKey));
    } else if (tag == kMenuTag && startsWith("Set map")) {
        // As if the key were typed into the map start field; the automatic mapping stays.
        port.editEditor(tags::kMapStartKey, float(key));
        // Leaving here discards the group, so an entry in it that turns automatic mapping off is
        // not pushed.
        return;
    } else if (tag == kMenuTag && startsWith("Set reference")) {
        group->entries.push_back(makeRefKeyEDLEntry(scale, key, 1));
    }
    if (group->entries.empty()) return;
    port.push(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    port.push(std::move(group));
}

long KeyboardMapEdit::dragEnter(CDragContainer* drag) {
    // Whatever an earlier drag left behind is cleared before the new one is judged.
    dropKey = -1;
    dragKind = kNothing;
    dragSteps.clear();
    if (!drag) return CView::kDropNone;
    int kbmFiles = 0;
    for (long i = 0; i < drag->getCount(); ++i) {
        const long type = drag->getType(i);
        if (type == CDropSource::kFilePath) {
            if (dropfiles::hasExtension(drag->getText(i), "kbm")) ++kbmFiles;
            continue;
        }
        // Rows of this plug's tuning table arrive as JSON text.
        if (kbmFiles > 0 || dragKind == kRows || (type != CDropSource::kText && type != CDropSource::kPrivate))
            continue;
        JsonPtr tree(jsonParse(drag->getText(i).c_str()));
        if (!tree || !port.isOwnJson(tree.get())) continue;
        const JsonNode* table = jsonGetObjectItem(tree.get(), "tuningtable");
        if (!table) continue;
        const MapReading r = readMap(port);
        // Rows are refused while a generated scale has automatic mapping on; drop applies the same
        // test.
        if (!r.valid || (r.generated && r.autoMapTag != -1)) continue;
        if (keymenu::tuningTableSteps(table, r.steps, dragSteps)) dragKind = kRows;
    }
    // One keyboard map file takes precedence over rows, even rows found before it. Two or more
    // refuse the whole drag, since it would be unclear which to load.
    if (kbmFiles == 1) {
        dragKind = kOneKbm;
        dragSteps.clear();
        port.tellEditor(kHighlightTag, 1.0f);
    } else if (kbmFiles > 1) {
        dragKind = kNothing;
        dragSteps.clear();
    }
    return dragKind == kNothing ? CView::kDropNone : CView::kDropCopy;
}

long KeyboardMapEdit::dragOver(int key, bool& previewChanged) {
    previewChanged = false;
    if (dragKind == kOneKbm) return CView::kDropCopy;
    if (dragKind != kRows) return CView::kDropNone;
    // All places off the keys become -1, so moving between two of them is not reported as a change
    // of preview.
    if (key < 0 || key >= keys::kKeyCount) key = -1;
    previewChanged = key != dropKey;
    dropKey = key;
    return key < 0 ? CView::kDropNone : CView::kDropCopy;
}

void KeyboardMapEdit::dragLeave() {
    dropKey = -1;
    dragKind = kNothing;
    dragSteps.clear();
    // Sent for every kind of drag, and by drop as well through this method.
    port.tellEditor(kHighlightTag, 0.0f);
}

bool KeyboardMapEdit::drop(CDragContainer* drag, bool alt) {
    // Kind, key and steps are taken out first because dragLeave clears them. Calling it this early
    // means each return below leaves no drag behind.
    const int kind = dragKind;
    const int key = dropKey;
    std::vector<int32_t> steps = std::move(dragSteps);
    dragLeave();
    const MapReading r = readMap(port);
    if (!r.valid || !drag) return false;
    const int scale = port.activeScaleIndex();
    if (kind == kOneKbm) {
        const std::vector<std::string> kbm = dropfiles::filesWith(drag, {"kbm"});
        const std::string path = kbm.empty() ? std::string() : kbm.front();
        auto map = std::make_unique<KeyboardMap>();
        // Stays false when the path is empty, when no scale is active or when reading fails, and
        // each of these ends in the alert.
        bool read = false;
        std::string why;
        if (ScaleRef s = port.activeScale()) {
            auto held = s.lock();
            read = !path.empty() && readKbmFile(path, *map, held->getSize(), &why);
        }
        if (!read) {
            port.alert(kbmErrorText(why));
            return false;
        }
        auto group = makeEDLGroupEntry();
        if (r.autoMapTag != -1) group->entries.push_back(autoMapOff(scale));
        auto entry = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kKbmMap, scale, -1, -1, -1, -1, -1, -1.0);
        // The entry takes over the map that was read; the local pointer is null from here on.
        entry->kbm = std::move(map);
        group->entries.push_back(std::move(entry));
        port.push(std::move(group));
        return true;
    }
    // The scale is tested again, since it may have changed after dragEnter accepted the rows.
    if (kind != kRows || key < 0 || steps.empty() || (r.generated && r.autoMapTag != -1)) return false;
    const int transposition = port.transposition();
    // Each dragged step is converted before it is stored, so the entry carries steps and not table
    // rows.
    for (int32_t& s : steps) s = keymenu::chosenStep(s, transposition, r.steps);
    auto entry = makeKeyboardDropEDLEntry(scale, key, alt ? 1 : 0);
    entry->dragSteps = std::move(steps);
    auto group = makeEDLGroupEntry();
    group->entries.push_back(std::move(entry));
    port.push(std::move(group));
    return true;
}

} // namespace zirade
