#pragma once

// A small edit log over a row of integer slots, driven by scripts, for tests
// and the edl-replay tool.
//
// Script tokens (separated by blanks):
//   e<slot>=<value>  set a slot (undoable)
//   n                an entry that is not undoable and changes nothing
//   p<index>         a parameter step ("param change" entry)
//   u  r             undo, redo
//   [  ]             begin, end an undo group
//   {  ...  }        the edits between the braces as one entry group
//   x                an entry the engine does not know (kind 58)
// Stacks print bottom to top: S and E for group markers, P<i> for parameter
// steps, e<slot>=<value> for slot images and G(...) for group images.

#include "Libraries/Framework/EditLogEngine.h"

#include <array>
#include <string>
#include <vector>

class ScriptLog : public EditLogEngine {
public:
    static constexpr int kSlots = 4;
    static constexpr int32_t kSetSlot = 8;
    static constexpr int32_t kTouch = 9;
    static constexpr int32_t kUnknownKind = 58;

    struct SetSlotEntry : EDLEntry {
        SetSlotEntry(int32_t slot, int32_t value) : EDLEntry(kSetSlot, 1), slot(slot), value(value) {}
        int32_t slot;
        int32_t value;
    };

    ScriptLog() = default;
    ~ScriptLog() override { stopWorker(); }

    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override;

    // Pushes the script's entries; false on an unknown token.
    bool push(const std::string& script, std::string* error = nullptr);
    // Applies what is queued on the calling thread (no worker).
    void run();

    static std::string print(const EDLEntryList& stack);
    static std::string print(const EDLEntry& entry);
    std::string undoText() { return print(undoStack()); }
    std::string redoText() { return print(redoStack()); }

    std::array<int32_t, kSlots> slots{};
    int parameterUndos = 0;
    int parameterRedos = 0;
    int parameterRedoClears = 0;
    std::vector<int32_t> applied;  // slots set, in order

protected:
    void undoParameterStep() override { ++parameterUndos; }
    void redoParameterStep() override { ++parameterRedos; }
    void clearParameterRedo() override { ++parameterRedoClears; }
};
