/*
 * Runs audio blocks and logs parameter edits as entries, under two separate locks. Each block
 * first applies waiting entries and then processes under mutex(), while the undo and redo lists
 * are guarded by undoMutex. An edit bracket stores the old value at its start and decides at its
 * end whether anything changed; only then is an entry pushed, and a change group pushes a single
 * one for all its edits.
 */
#include "Libraries/Plugin/PlugBaseEDL.h"

#include "platform/vst2/AEffEditor.h"
#include "platform/vst3/ModuleThreads.h"

#include <algorithm>

PlugBaseEDL::PlugBaseEDL(audioMasterCallback audioMaster, const PlugParameter* definitions, int32_t numParams,
                         int32_t numPrograms, int32_t uniqueId)
    : PlugBaseJSON(audioMaster, definitions, numParams, numPrograms, uniqueId) {
    // A module unloaded with this instance still alive stops the worker first.
    moduleJoiner = sorvane::ModuleThreads::addJoiner([this] { stopWorker(); });
}

PlugBaseEDL::~PlugBaseEDL() {
    // The joiner captures this, so it is removed before the object goes away. It may already have
    // stopped the worker, hence the isRunning() test.
    sorvane::ModuleThreads::removeJoiner(moduleJoiner);
    if (isRunning())
        stopWorker();
}

// On false with the editor closed, the entry is left untouched and stays with the caller.
bool PlugBaseEDL::postToEditor(EDLEntryPtr& entry) {
    if (!editor || !editor->isOpen())
        return false;
    return postToEditorQueue(entry);
}

void PlugBaseEDL::processBlock(float** inputs, float** outputs, int32_t frames, double mix) {
    {
        std::lock_guard<std::mutex> lock(mutex());
        processEntries();
        processBlockLocked(inputs, outputs, frames, mix);
    }
    // Notified after the lock is released, so a woken thread does not run straight into a held
    // mutex.
    condition().notify_one();
}

void PlugBaseEDL::processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) {
    {
        std::lock_guard<std::mutex> lock(mutex());
        processEntries();
        processBlockDoubleLocked(inputs, outputs, frames, mix);
    }
    condition().notify_one();
}

void PlugBaseEDL::pushParamChange(int32_t index) {
    auto entry = makeEDLEntry(EDLEntry::kParamChange, 1);
    entry->index = index;
    pushEntry(std::move(entry));
}

bool PlugBaseEDL::beginEdit(int32_t index) {
    if (index == kEditorMarkA || index == kEditorMarkB) {
        {
            std::lock_guard<std::mutex> lock(undoMutex);
            undoList.push_back({index, 0.f});
        }
        pushParamChange(-1);
    } else if (!recordingSuspended.load() && inRange(index)) {
        // Read before the host hears of the edit, so the record holds the value from before the
        // change.
        const float before = undoValueOf(index);
        std::lock_guard<std::mutex> lock(undoMutex);
        undoList.push_back({index, before});
    }
    hostBeginEdit(index);
    return true;
}

bool PlugBaseEDL::endEdit(int32_t index) {
    if (index == kEditorMarkA || index == kEditorMarkB) {
        std::lock_guard<std::mutex> lock(undoMutex);
        redoList.clear();
    } else if (inRange(index) && !recordingSuspended.load()) {
        const float now = undoValueOf(index);
        bool changed = true;
        {
            std::lock_guard<std::mutex> lock(undoMutex);
            auto it = std::find_if(undoList.rbegin(), undoList.rend(),
                                   [index](const ParamUndoRecord& r) { return r.index == index; });
            // An edit that ends where it began leaves no undo step: begun at 0.5 and ended at 0.5,
            // its record is erased and redo survives. Ended at 0.7, the 0.5 record stays and redo
            // is cleared, unless an undo is being applied.
            if (it != undoList.rend() && it->value == now) {
                // A reverse iterator's base() lies one element further on, so next() is needed to
                // erase the match itself.
                undoList.erase(std::next(it).base());
                changed = false;
            } else if (!applyingUndo.load()) {
                redoList.clear();
            }
        }
        if (changed && !applyingUndo.load() && !changeGroupOpen.load())
            pushParamChange(index);
    }
    requestReset(true);
    hostEndEdit(index);
    return true;
}

void PlugBaseEDL::beginChangeGroup() {
    changeGroupOpen.store(true);
    PlugBase::beginChangeGroup();
}

void PlugBaseEDL::endChangeGroup() {
    changeGroupOpen.store(false);
    {
        std::lock_guard<std::mutex> lock(undoMutex);
        // A begin marker still on top means nothing was recorded in the group, so it is removed
        // and no entry is pushed.
        if (!undoList.empty() && undoList.back().index == kGroupBegin) {
            undoList.pop_back();
            return;
        }
        undoList.push_back({kGroupEnd, 0.f});
    }
    pushParamChange(-1);
}

// Without the log mutex, so the editor never waits for the worker here.
bool PlugBaseEDL::canUndoParameters() { return hasUndoSteps(); }

bool PlugBaseEDL::canRedoParameters() { return hasRedoSteps(); }

void PlugBaseEDL::clearParameterUndo() {
    PlugBase::clearParameterUndo();
    clearStacks();
}

void PlugBaseEDL::clearParameterRedo() {
    std::lock_guard<std::mutex> lock(undoMutex);
    redoList.clear();
}
