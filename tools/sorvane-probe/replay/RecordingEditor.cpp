/*
 * Keeps the macro selection and gathers, as text, the entries the engine forwards. Each idle()
 * call empties the plug's editor queue, lets macro removals move the selection, then appends the
 * texts to the list that forwarded() copies out. The selection lives in atomics and the text list
 * behind recordMutex_.
 */
#include "tools/sorvane-probe/replay/RecordingEditor.h"

#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/engine/Plug.h"

namespace zirade {

int RecordingEditor::getSelectedMacroSlot() const {
    const int selected = selectedMacro_.load();
    return selected < 0 ? -1 : selected % kMacrosPerList;
}

// With scale macro 150 selected, this falls back to the remembered row, 150 % 146 = 4, while
// getSelectedScaleMacro() computes 150 - 146 = 4.
int RecordingEditor::getSelectedGlobalMacro() const {
    const int selected = selectedMacro_.load();
    return selected >= 0 && selected < kMacrosPerList ? selected : rememberedRow_.load();
}

int RecordingEditor::getSelectedScaleMacro() const {
    const int selected = selectedMacro_.load();
    return selected >= kMacrosPerList ? selected - kMacrosPerList : rememberedRow_.load();
}

void RecordingEditor::setSelectedMacro(int macro) {
    selectedMacro_.store(macro);
    // Clearing with -1 keeps the last row, so both row getters still answer a valid one.
    if (macro >= 0) rememberedRow_.store(macro % kMacrosPerList);
}

void RecordingEditor::idle() {
    std::vector<std::string> taken;
    while (EDLEntryPtr entry = plug_.takeEditorEntry()) {
        // A removal carries the row the selection moves to, as the macro page follows it.
        if (auto* list = dynamic_cast<MacroListEDLEntry*>(entry.get()))
            if (list->action == MacroListEDLEntry::kRemove && list->macro >= 0)
                setSelectedMacro(list->macro + (list->scale >= 0 ? kMacrosPerList : 0));
        std::string text = entry->describeText();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        taken.push_back(std::move(text));
    }
    {
        // Locked only for the append, so readers never wait while entries are taken and described.
        std::lock_guard<std::mutex> lock(recordMutex_);
        forwarded_.insert(forwarded_.end(), taken.begin(), taken.end());
    }
    if (open_.load()) plug_.edits().drainRemovedScales();
}

std::vector<std::string> RecordingEditor::forwarded() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return forwarded_;
}

void RecordingEditor::clearForwarded() {
    std::lock_guard<std::mutex> lock(recordMutex_);
    forwarded_.clear();
}

} // namespace zirade
