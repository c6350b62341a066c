// Handlers of the keyboard map: one slot (map actions of kind 21), the whole
// map (kind 22) and dropped steps (kind 23). Edit-log worker only.
#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/KeyboardDrop.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"

namespace zirade {

using namespace followup;

namespace {

using KE = KeyboardEDLEntry;
using KM = KeyboardMenuEDLEntry;

// The second modulo keeps negative keys in 0..11: -1 gives 11, a white key, while 61 gives 1, a
// black one.
bool isBlackKey(int key) {
    switch (((key % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

// The end shared by the map actions once the scale's map has changed.
void keyboardFollowUp(EditTarget& plug, int32_t s, EDLEntryPtr inverse, EDLEntryPtr& entry, EDLEntryList& target,
                      bool refreshAdjusters = true) {
    // The adjusters are refreshed before the inverse is pushed, so anything that call adds to
    // target comes ahead of it. A scale that is not active still gets its undo entry, and a tuning
    // update if it is the morph scale in use, but no key remapping and no message to the editor.
    const bool active = s == plug.scales().getActiveScaleIndex();
    if (active && refreshAdjusters) plug.scaleSide().refreshPriorityAdjusters(&target);
    target.push_back(std::move(inverse));
    if (active || (s == plug.scales().getMorphScaleIndex() && plug.scaleSide().hasScaleMorphMacro())) plug.tuningRequests().postTuningUpdate();
    if (!active) return;
    plug.scaleSide().activeKeysRemapped(target);
    plug.editorPort().postToEditor(entry);
}

// Takes the undo values from the scale itself, so it must run under the lock and before the scale
// changes. Action, presetTag and octaves stay as the caller set them.
void fillCurrent(KM& inverse, const Scale& scale, bool withRefFreq) {
    inverse.mapStart = scale.getTonicKey();
    inverse.mapSize = scale.getMapSize();
    inverse.refKey = scale.getRefKey();
    inverse.mapping.assign(scale.getMapping().begin(), scale.getMapping().end());
    inverse.tonicLinked = scale.isTonicLinked() ? 1 : 0;
    if (withRefFreq) inverse.refFreq = scale.getRefFreq();
}

// Carries the values of an undo or redo entry over to its inverse, so the map from before the
// first change survives each round. The mapping is copied, not moved, because applyWholeMap still
// applies it from e afterwards.
void fillFrom(KM& inverse, const KM& e, bool withRefFreq) {
    inverse.mapStart = e.mapStart;
    inverse.mapSize = e.mapSize;
    inverse.refKey = e.refKey;
    inverse.mapping = e.mapping;
    inverse.tonicLinked = e.tonicLinked;
    if (withRefFreq) inverse.refFreq = e.refFreq;
}

// Start and size change together inside the freeze, and the entries follow once both are in place.
// fixMapping comes after the mapping and reference values, so it works on the complete new state.
// tonicLinked goes last because the earlier calls can clear the link; -1 leaves the link as those
// calls left it.
void setWholeMap(Scale& scale, int32_t start, int32_t size, const std::vector<int32_t>& mapping, int32_t refKey,
                 double refFreq, int8_t tonicLinked = -1) {
    scale.setMappingFrozen(true);
    scale.setTonicKey(start, true);
    scale.setMapSize(size);
    scale.setMappingFrozen(false);
    scale.setMapping(mapping, false);
    scale.setRefKey(refKey, false);
    scale.setRefFreq(refFreq, false);
    scale.fixMapping(true);
    // The map just set may have cleared a link it had before.
    if (tonicLinked >= 0) scale.setTonicLinked(tonicLinked != 0);
}

// map, undoMap and undoKeyboardDropMap: a whole map.
void applyWholeMap(EditTarget& plug, KM& e, EDLEntryPtr& entry, EDLEntryList& target) {
    // The entry itself becomes the undo record. update is set to 1 so that its next application
    // really changes the scale; without that it would only be stored again. After the move entry
    // is null, hence the return before any follow-up.
    if (!e.update) {
        e.action = KM::kUndoMap;
        e.update = 1;
        target.push_back(std::move(entry));
        return;
    }
    ScaleRef scale = plug.scales().getScale(e.scale);
    EDLEntryPtr inverse;
    {
        auto locked = scale.lock();
        if (e.action == KM::kUndoKeyboardDropMap && e.dropEntry) {
            // Redo repeats the drop against the map this application restores.
            auto drop = makeKeyboardDropEDLEntry(e.scale, e.dropEntry->dragKey, e.dropEntry->altDown);
            drop->dragSteps = std::move(e.dropEntry->dragSteps);
            inverse = std::move(drop);
        } else {
            auto menu = makeKeyboardMenuEDLEntryEmpty();
            menu->scale = e.scale;
            // Without anything to bring back, the undo of an undo is a map of the values it replaces.
            bool current = true;
            // A plain kMap is reversed by another kMap with the values it replaces, so undo and
            // redo are the same action with the maps swapped.
            if (e.action == KM::kMap) {
                menu->action = e.dropEntry ? KM::kUndoKeyboardDropMap : KM::kMap;
                menu->dropEntry = std::move(e.dropEntry);
            } else if (e.kbm) {
                // This entry undoes a KeyboardMap, so its inverse has to apply that object again.
                // The values to restore afterwards come from e, not from the scale.
                menu->action = KM::kUndoKbmMap;
                menu->kbm = std::move(e.kbm);
                current = false;
            } else if (e.presetTag != -1) {
                // A preset is likewise redone from its tag and octaves, so it is computed again
                // rather than restored from stored entries.
                menu->action = KM::kUndoPresetMap;
                menu->presetTag = e.presetTag;
                menu->octaves = e.octaves;
                current = false;
            } else {
                menu->action = KM::kMap;
            }
            if (current)
                fillCurrent(*menu, *locked, true);
            else
                fillFrom(*menu, e, true);
            inverse = std::move(menu);
        }
        // Comes after the inverse is filled, which needs the old values. The lock ends with this
        // block, before the follow-up runs.
        setWholeMap(*locked, e.mapStart, e.mapSize, e.mapping, e.refKey, e.refFreq, e.tonicLinked);
    }
    keyboardFollowUp(plug, e.scale, std::move(inverse), entry, target);
}

void applyPresetMap(EditTarget& plug, KM& e, EDLEntryPtr& entry, EDLEntryList& target) {
    ScaleRef scale = plug.scales().getScale(e.scale);
    // Keeps the tag and octaves on a kUndoMap entry; applyWholeMap sees the tag and answers with
    // kUndoPresetMap, which leads back here.
    auto inverse = makeKeyboardMenuEDLEntryForPreset(KM::kUndoMap, e.scale, e.presetTag);
    inverse->octaves = e.octaves;
    {
        auto locked = scale.lock();
        // The first application saves the scale's present map. A redo passes on the values its
        // entry already carries.
        if (e.action == KM::kPresetMap)
            fillCurrent(*inverse, *locked, false);
        else
            fillFrom(*inverse, e, false);
        locked->setMappingFrozen(true);
        const int g = e.presetTag;
        int t = locked->getTonicKey();
        // Key 127 is white and has no black key above it, so a black-key preset steps down to 126.
        // Otherwise the tonic moves up to the nearest key of the wanted colour: from 60 a black
        // preset starts at 61, and from 61 a white one starts at 62.
        if (t == 127 && g >= kKeyboardMenuMapBlack) {
            t = 126;
        } else if (g >= kKeyboardMenuMapWhite) {
            const bool black = g >= kKeyboardMenuMapBlack;
            while (isBlackKey(t) != black && t < 127) ++t;
        }
        if (t != locked->getTonicKey()) locked->setTonicKey(t, true);
        // Two octaves give 24 slots and ten give 120, which still fits the 128-slot map.
        const int n = (e.octaves >= 1 && e.octaves <= 10) ? 12 * e.octaves : locked->getSize();
        if (n != locked->getMapSize()) locked->setMapSize(n);
        locked->setMappingFrozen(false);
        // Applied after the freeze ends, when the start and size are final.
        locked->applyKeyboardMapping(g, true);
        locked->setRefKey(e.refKey, false);
        locked->fixMapping(true);
    }
    keyboardFollowUp(plug, e.scale, std::move(inverse), entry, target);
}

void applyKbmMap(EditTarget& plug, KM& e, EDLEntryPtr& entry, EDLEntryList& target) {
    if (!e.kbm) return;  // nothing to apply
    ScaleRef scale = plug.scales().getScale(e.scale);
    auto inverse = makeKeyboardMenuEDLEntryForPreset(KM::kUndoMap, e.scale, e.presetTag);
    {
        auto locked = scale.lock();
        if (e.action == KM::kKbmMap)
            fillCurrent(*inverse, *locked, true);
        else
            fillFrom(*inverse, e, true);
        const KeyboardMap& k = *e.kbm;
        setWholeMap(*locked, k.mapStart, k.mapSize, k.entries, k.refKey, k.refFreq);
    }
    const bool active = e.scale == plug.scales().getActiveScaleIndex();
    // Done here, before kbm leaves the entry, which is why keyboardFollowUp is told not to refresh
    // a second time.
    if (active) plug.scaleSide().refreshPriorityAdjusters(&target);
    // Moved only after setWholeMap has finished reading through k. The entry posted to the editor
    // afterwards no longer owns the map.
    inverse->kbm = std::move(e.kbm);
    keyboardFollowUp(plug, e.scale, std::move(inverse), entry, target, false);
}

} // namespace

void applyKeyboardMapEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<KE*>(entry.get());
    if (!e || e->action < KE::kMap || e->action > KE::kRemoveMap || !validScale(plug, e->scale)) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    const int32_t s = e->scale;
    const int32_t slot = e->noteNum;
    {
        auto locked = scale.lock();
        // A slot at or beyond the map's size is refused, so a single-slot edit cannot enlarge the
        // map.
        if (slot < 0 || slot >= locked->getMapSize()) return;
    }
    if (!e->update) {
        // The stored record is turned into a kMap, so applying it later sets the slot to its step.
        if (e->action != KE::kMap) e->action = KE::kMap;
        return recordOnly(e, entry, target);
    }
    std::unique_ptr<KE> inverse;
    bool soundingCheck = false;
    {
        auto locked = scale.lock();
        // Both are read before the slot changes, since the inverse needs the old values.
        const int current = locked->mappedStep(slot);
        const int refKey = locked->getRefKey();
        int newStep = -1;
        // With step 0 in a slot, a kMap of step 2 yields a kMap of step 0 as its inverse. The
        // other three actions form a cycle: kUndoMap empties the slot and leaves a kRedoMap with
        // its step, kRedoMap sets that step and leaves a kRemoveMap, and kRemoveMap empties the
        // slot and leaves a kRedoMap with the step it found. newStep stays -1 for the two that
        // empty it.
        switch (e->action) {
        case KE::kMap:
            inverse = makeKeyboardEDLEntry(KE::kMap, s, slot, current, 1, refKey);
            newStep = e->step;
            break;
        case KE::kUndoMap:
            inverse = makeKeyboardEDLEntry(KE::kRedoMap, s, slot, e->step, 1, e->refKey);
            soundingCheck = true;
            break;
        case KE::kRedoMap:
            inverse = makeKeyboardEDLEntry(KE::kRemoveMap, s, slot, -1, 1, refKey);
            newStep = e->step;
            break;
        default:
            inverse = makeKeyboardEDLEntry(KE::kRedoMap, s, slot, current, 1, refKey);
            break;
        }
        locked->setMappingEntry(slot, newStep, true);
        locked->setRefKey(e->refKey, false);
        locked->fixMapping(true);
    }
    if (soundingCheck && plug.controls().isKeySounding(slot)) {
        EDLEntryPtr off = makeKeyboardEDLEntryNoRefKey(KE::kNoteOff, s, slot, -1, 1);
        plug.applyEntry(off, target);
    }
    keyboardFollowUp(plug, s, std::move(inverse), entry, target);
}

void applyKeyboardMenuEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<KM*>(entry.get());
    if (!e || !validScale(plug, e->scale) || e->action < KM::kMap || e->action > KM::kUndoKeyboardDropMap) return;
    switch (e->action) {
    case KM::kMap:
    case KM::kUndoMap:
    case KM::kUndoKeyboardDropMap: applyWholeMap(plug, *e, entry, target); break;
    case KM::kPresetMap:
    case KM::kUndoPresetMap: applyPresetMap(plug, *e, entry, target); break;
    case KM::kKbmMap:
    case KM::kUndoKbmMap: applyKbmMap(plug, *e, entry, target); break;
    case KM::kSetAutoMap: {
        ScaleRef scale = plug.scales().getScale(e->scale);
        {
            auto locked = scale.lock();
            // Reads the old tag and octave count before they are replaced. The inverse is the same
            // action, so undo and redo swap the two settings. The map itself is not changed here,
            // so no tuning update is posted.
            target.push_back(makeKeyboardMenuEDLEntry(KM::kSetAutoMap, e->scale, locked->getAutoMappingTag(), -1, -1,
                                                      -1, locked->getAutoMappingNumOctaves()));
            locked->setAutoMapping(e->presetTag, e->octaves);
        }
        if (e->scale == plug.scales().getActiveScaleIndex()) plug.editorPort().postToEditor(entry);
        break;
    }
    default:  // undoAutoMap: stored as the preset a later undo re-applies
        // Nothing is applied and entry is null afterwards. When the stored record is applied, it
        // goes through applyPresetMap with the tag and octaves it holds.
        e->action = KM::kPresetMap;
        target.push_back(std::move(entry));
        break;
    }
}

void applyKeyboardDropEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<KeyboardDropEDLEntry*>(entry.get());
    // A drag key off the keyboard would shift the map past its 128 slots.
    if (!e || !validScale(plug, e->scale) || e->dragKey < 0 || e->dragKey > 127) return;
    const int32_t s = e->scale;
    ScaleRef scale = plug.scales().getScale(s);
    std::unique_ptr<KM> map;
    {
        auto locked = scale.lock();
        // Only computes the new map; the scale is changed later by the nested entry. For example,
        // a 12-slot map at key 60 with step 0 dropped on key 58 becomes a 14-slot map at 58, with
        // step 0 in slot 0 and slot 1 unmapped.
        const KeyboardDropMap placed =
            placeDroppedSteps(locked->getTonicKey(), locked->getMapSize(), locked->getMapping(), locked->getSize(),
                              e->dragKey, e->altDown != 0, e->dragSteps);
        // The scale's own reference key and frequency go into the entry, so applying the new map
        // sets them to the values they already have.
        map = makeKeyboardMenuEDLEntryWithRatio(KM::kMap, s, -1, placed.start, placed.size, locked->getRefKey(), 0,
                                                locked->getRefFreq());
        map->mapping.assign(placed.mapping.begin(), placed.mapping.end());
    }
    // The earlier dynamic_cast has proved the type, so the static_cast holds. Ownership passes to
    // the map entry, whose inverse will need the drop for redo.
    map->dropEntry.reset(static_cast<KeyboardDropEDLEntry*>(entry.release()));
    EDLEntryPtr nested = std::move(map);
    // Called after the lock's block has ended, because applyWholeMap locks the same scale.
    plug.applyEntry(nested, target);
}

} // namespace zirade
