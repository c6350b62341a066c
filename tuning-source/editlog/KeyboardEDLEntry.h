/*
 * Records for the keyboard edits: single notes and map slots, steps dropped on a key, and changes
 * of a whole map. They hold data only; the handlers read them, and often build the inverse as
 * another record of the same family. A whole-map record can own a drop record or a KeyboardMap,
 * and these move from an entry to its inverse so that undo and redo can go on alternating. The
 * Action enums also index the name tables, so their order matters.
 */
#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/model/KeyboardMap.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// A note on or off, or a map slot edit (kind 21).
struct KeyboardEDLEntry : EDLEntry {
    // kMap to kRemoveMap must stay next to each other: the constructor and applyKeyboardMapEntry
    // both recognise map actions by that range.
    enum Action : int32_t {
        kNone, kNoteOn, kNoteOff, kMap, kUndoMap, kRedoMap, kRemoveMap, kMouseNoteOn, kMouseNoteOff, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    // The base class gets 1 for actions 3 to 6 and 0 for the others, worked out once from the
    // argument; changing action later does not change it. Note that update comes before refKey in
    // the parameters but after it in the fields.
    KeyboardEDLEntry(int32_t action, int32_t scale, int32_t noteNum, int32_t step, uint8_t update, int32_t refKey)
        : EDLEntry(EDLKind::kKeyboard, (action >= kMap && action <= kRemoveMap) ? 1 : 0),
          action(action), scale(scale), noteNum(noteNum), step(step), refKey(refKey), update(update) {}
    std::string describeText() const override;

    int32_t action;
    int32_t scale;
    int32_t noteNum;  // note actions: the key; map actions: the map slot
    int32_t step;     // -1 none
    int32_t refKey;   // -1 none
    // For map actions, 0 records the entry without changing the scale. For a note on it is passed
    // along as a flag.
    uint8_t update;
};

// Scale steps dropped onto a key of the keyboard view (kind 23).
struct KeyboardDropEDLEntry : EDLEntry {
    KeyboardDropEDLEntry(int32_t scale, int32_t dragKey, uint8_t altDown)
        : EDLEntry(EDLKind::kKeyboardDrop, 1), scale(scale), dragKey(dragKey), altDown(altDown) {}
    std::string describeText() const override;

    int32_t scale;
    // Must lie in 0..127, or the handler ignores the entry.
    int32_t dragKey;
    uint8_t altDown;  // keys of the drag key's colour only
    // Placed in this order on rising keys from dragKey; steps that would run past the keyboard or
    // the 128 slots are dropped.
    std::vector<int32_t> dragSteps;
};

// Whole-map changes (kind 22). -1 values leave the scale's value unchanged.
struct KeyboardMenuEDLEntry : EDLEntry {
    // The handler accepts kMap to kUndoKeyboardDropMap as a range, so a new action belongs inside
    // it and needs its own case, or it is treated as kUndoAutoMap.
    enum Action : int32_t {
        kNone, kMap, kUndoMap, kPresetMap, kUndoPresetMap, kKbmMap, kUndoKbmMap, kSetAutoMap, kUndoAutoMap,
        kUndoKeyboardDropMap, kActionCount
    };
    static const char* const kActionNames[kActionCount];

    KeyboardMenuEDLEntry(int32_t action, int32_t scale, int32_t presetTag, int32_t mapStart, int32_t mapSize,
                         int32_t refKey, int32_t octaves, double refFreq)
        : EDLEntry(EDLKind::kKeyboardMenu, 1), action(action), presetTag(presetTag), scale(scale),
          mapStart(mapStart), mapSize(mapSize), refKey(refKey), octaves(octaves), refFreq(refFreq) {}
    std::string describeText() const override;

    int32_t action;
    // -1 means no preset. On a kUndoMap entry any other value marks the undone change as a preset,
    // provided kbm is null.
    int32_t presetTag;
    int32_t scale;
    int32_t mapStart;
    int32_t mapSize;
    int32_t refKey;
    // For presets, 1 to 10 give a map of 12 slots per octave, so 3 gives 36; other values give one
    // slot per scale step.
    int32_t octaves;
    double refFreq;
    std::vector<int32_t> mapping;  // 128 entries when set
    // On an inverse of a whole map (never in JSON): the tonic link the map replaced, -1 unknown;
    // a map whose slot 0 is unmapped clears the link.
    int8_t tonicLinked = -1;
    // Required by kKbmMap and kUndoKbmMap, which do nothing without it. On kUndoMap it is the map
    // to bring back on redo.
    std::unique_ptr<KeyboardMap> kbm;
    // The drop that produced this map. With kMap it makes the inverse a kUndoKeyboardDropMap; with
    // that action it supplies the redo.
    std::unique_ptr<KeyboardDropEDLEntry> dropEntry;
    // Read for the whole-map actions: 0 stores the entry as an undo without touching the scale.
    uint8_t update = 1;
};

std::unique_ptr<KeyboardEDLEntry> makeKeyboardEDLEntry(int32_t action, int32_t scale, int32_t noteNum, int32_t step,
                                                       uint8_t update, int32_t refKey);
std::unique_ptr<KeyboardEDLEntry> makeKeyboardEDLEntryNoRefKey(int32_t action, int32_t scale, int32_t noteNum,
                                                               int32_t step, uint8_t update);
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntry(int32_t action, int32_t scale, int32_t presetTag,
                                                               int32_t mapStart, int32_t mapSize, int32_t refKey,
                                                               int32_t octaves);
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryWithRatio(int32_t action, int32_t scale,
                                                                        int32_t presetTag, int32_t mapStart,
                                                                        int32_t mapSize, int32_t refKey,
                                                                        int32_t octaves, double refFreq);
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryNoOctaves(int32_t action, int32_t scale,
                                                                        int32_t presetTag, int32_t mapStart,
                                                                        int32_t mapSize, int32_t refKey);
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryForPreset(int32_t action, int32_t scale,
                                                                        int32_t presetTag);
std::unique_ptr<KeyboardMenuEDLEntry> makeKeyboardMenuEDLEntryEmpty();
std::unique_ptr<KeyboardDropEDLEntry> makeKeyboardDropEDLEntry(int32_t scale, int32_t dragKey, uint8_t altDown);

} // namespace zirade
