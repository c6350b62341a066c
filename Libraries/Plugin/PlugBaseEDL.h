#pragma once

#include "Libraries/Framework/EditLogEngine.h"
#include "Libraries/Plugin/PlugBaseJSON.h"

#include <atomic>
#include <cstdint>

// The layer of the base chain that serialises every change of state through
// the edit log, and ties the parameter gestures into the same history.
// The processing object starts the worker (startWorker) at the end of its
// constructor and stops it (stopWorker) at the start of its destructor.
class PlugBaseEDL : public PlugBaseJSON, public EditLogEngine {
public:
    PlugBaseEDL(audioMasterCallback audioMaster, const PlugParameter* definitions, int32_t numParams,
                int32_t numPrograms, int32_t uniqueId);
    ~PlugBaseEDL() override;

    // Hands the entry to postToEditor; false when it stays with the caller.
    virtual bool postEntry(EDLEntryPtr& entry) { return postToEditor(entry); }
    // Moves the entry into the editor queue while an editor is open.
    virtual bool postToEditor(EDLEntryPtr& entry);

    // The audio block with the edit-log mutex held.
    virtual void processBlockLocked(float** inputs, float** outputs, int32_t frames, double mix) = 0;
    virtual void processBlockDoubleLocked(double** inputs, double** outputs, int32_t frames, double mix) = 0;
    // Applies the queued entries, then the block, under the edit-log mutex.
    void processBlock(float** inputs, float** outputs, int32_t frames, double mix) override;
    void processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) override;

    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    void beginChangeGroup() override;
    void endChangeGroup() override;
    bool canUndoParameters() override;
    bool canRedoParameters() override;
    void clearParameterUndo() override;

    // While set, parameter gestures are not recorded (state loads, entries that move parameters).
    void setRecordingSuspended(bool suspended) { recordingSuspended.store(suspended); }
    bool isRecordingSuspended() const { return recordingSuspended.load(); }
    bool isChangeGroupOpen() const { return changeGroupOpen.load(); }

protected:
    void undoParameterStep() override { undoParameters(); }
    void redoParameterStep() override { redoParameters(); }
    void clearParameterRedo() override;
    void pushParamChange(int32_t index);

    std::atomic<bool> changeGroupOpen{false};
    std::atomic<bool> recordingSuspended{false};

private:
    uint64_t moduleJoiner = 0;
};
