/*
 * Runs a blank-separated script against an edit log whose undoable state is a row of integer
 * slots, and prints the resulting stacks as text. Pushing turns tokens into queued entries;
 * applying them is a separate step, done by run on the calling thread or by the engine's worker.
 * Each slot edit leaves its inverse on the list the engine passes in, and printing shows those
 * inverses from bottom to top.
 */
#include "tests/Libraries/Framework/editlog/EditLogScript.h"

#include <cstdio>
#include <memory>
#include <sstream>

// Swaps a slot edit with its own inverse, so the same code serves a new edit, an undo and a redo.
// With slot 0 at 0, e0=1 writes 1 and leaves e0=0 on the target; applying that image writes 0 and
// leaves e0=1.
void ScriptLog::applyEntry(EDLEntryPtr& entry, EDLEntryList& target) {
    if (entry && entry->kind == kSetSlot) {
        auto& set = static_cast<SetSlotEntry&>(*entry);
        // A slot outside 0 to kSlots - 1 leaves no image and no record in applied, so there is
        // nothing to undo.
        if (set.slot < 0 || set.slot >= kSlots)
            return;
        // The image must be taken before the write below, or it would hold the new value.
        auto image = std::make_unique<SetSlotEntry>(set.slot, slots[set.slot]);
        slots[set.slot] = set.value;
        applied.push_back(set.slot);
        target.push_back(std::move(image));
        return;
    }
    EditLogEngine::applyEntry(entry, target);
}

// Entries go out token by token, so those sent before a bad token are not taken back. An open
// brace group is different: its entries stay in the local group and are dropped with it on
// failure.
bool ScriptLog::push(const std::string& script, std::string* error) {
    std::istringstream in(script);
    std::string token;
    std::unique_ptr<EDLGroupEntry> group;
    // Inside braces an entry joins the group and reaches the engine with it at the closing brace;
    // outside it is queued at once.
    auto send = [&](EDLEntryPtr entry) {
        if (group)
            group->entries.push_back(std::move(entry));
        else
            pushEntry(std::move(entry));
    };
    while (in >> token) {
        int a = 0, b = 0;
        if (token == "u")
            send(makeEDLEntry(EDLEntry::kUndo, 0));
        else if (token == "r")
            send(makeEDLEntry(EDLEntry::kRedo, 0));
        else if (token == "[")
            beginUndoGroup();
        else if (token == "]")
            endUndoGroup();
        else if (token == "n")
            send(makeEDLEntry(kTouch, 0));
        else if (token == "x")
            send(makeEDLEntry(kUnknownKind, 1));
        else if (token == "{" && !group)
            group = makeEDLGroupEntry();
        else if (token == "}" && group)
            pushEntry(std::move(group));
        else if (std::sscanf(token.c_str(), "e%d=%d", &a, &b) == 2)
            send(std::make_unique<SetSlotEntry>(a, b));
        else if (std::sscanf(token.c_str(), "p%d", &a) == 1) {
            auto entry = makeEDLEntry(EDLEntry::kParamChange, 1);
            entry->index = a;
            send(std::move(entry));
        } else {
            if (error)
                *error = "unknown token \"" + token + "\"";
            return false;
        }
    }
    if (group) {
        if (error)
            *error = "group not closed";
        return false;
    }
    return true;
}

void ScriptLog::run() {
    // The engine's mutex is held for the whole run, so callers must not hold it already.
    std::lock_guard<std::mutex> lock(mutex());
    processEntries();
}

std::string ScriptLog::print(const EDLEntry& entry) {
    switch (entry.kind) {
    case EDLEntry::kUndoGroupStart:
        return "S";
    case EDLEntry::kUndoGroupEnd:
        return "E";
    case EDLEntry::kParamChange:
        return "P" + std::to_string(entry.index);
    case kSetSlot: {
        auto& set = static_cast<const SetSlotEntry&>(entry);
        return "e" + std::to_string(set.slot) + "=" + std::to_string(set.value);
    }
    case EDLEntry::kEDLGroupUndo:
        return "G(" + print(static_cast<const EDLGroupUndoEntry&>(entry).entries) + ")";
    default:
        return "?" + std::to_string(entry.kind);
    }
}

std::string ScriptLog::print(const EDLEntryList& stack) {
    std::string text;
    for (const auto& entry : stack) {
        if (!text.empty())
            text += ' ';
        text += entry ? print(*entry) : "null";
    }
    return text;
}
