// The processing object's face for its editor.
#include "tuning-source/engine/PlugFace.h"

#include "tuning-source/engine/Plug.h"

#include <mutex>

namespace zirade {

// ---------------------------------------------------------------- scale reads

int PlugFace::getNumScales() const { return plug_.getNumScales(); }
ScaleRef PlugFace::getScale(int index) const { return plug_.getScale(index); }
ScaleRef PlugFace::getActiveScale() const { return plug_.getActiveScale(); }
ScaleRef PlugFace::getMorphScale() const { return plug_.getMorphScale(); }
ScaleRef PlugFace::getRefScale() const { return plug_.getRefScale(); }
ScaleRef PlugFace::getDefaultScale() const { return plug_.getDefaultScale(); }
int PlugFace::getActiveScaleIndex() const { return plug_.getActiveScaleIndex(); }
int PlugFace::getMorphScaleIndex() const { return plug_.getMorphScaleIndex(); }
int PlugFace::getRefScaleIndex() const { return plug_.getRefScaleIndex(); }
int PlugFace::getRefScaleSetting() const { return plug_.getRefScaleSetting(); }
// The caller shares ownership of a const vector, so the list it walks stays alive for as long as
// it keeps the pointer. Separate calls to getNumScales and getScale give no such tie between the
// count and the entries.
std::shared_ptr<const std::vector<ScaleRef>> PlugFace::listSnapshot() const { return plug_.scales_.snapshot(); }
// An atomic load, so it can be polled without a lock. The answer holds only for the moment of the
// read and may be out of date by the time the caller acts on it.
bool PlugFace::isListBeingReplaced() const { return plug_.scales_.replacing.load(); }
std::shared_ptr<const LIMConvert> PlugFace::getLIMConvert() const { return plug_.getLIMConvert(); }
int PlugFace::heldKeyCount() const { return plug_.scale_.heldKeyCount(); }
bool PlugFace::isKeyHeld(int key) const { return plug_.scale_.isKeyHeld(key); }
// Same query as isDegreeHeld below: the step is handed on unchanged as a degree. The overload with
// transpose and size passes both on to the scale, which does the mapping.
bool PlugFace::isStepSounding(int step) const { return plug_.scale_.isDegreeHeld(step); }
bool PlugFace::isStepSounding(int step, int transpose, int size) const {
    return plug_.scale_.isDegreeHeld(step, transpose, size);
}
bool PlugFace::isDegreeHeld(int degree) const { return plug_.scale_.isDegreeHeld(degree); }
int PlugFace::sumTransposeOffsets() { return plug_.sumTransposeOffsets(); }
bool PlugFace::hasScaleMorphMacro() { return plug_.scale_.hasScaleMorphMacro(); }
int PlugFace::getScaleMidiControl(bool morph) const { return plug_.midi_.getScaleMidiControl(morph); }
int PlugFace::getScaleMidi(bool morph) const { return plug_.midi_.getScaleMidi(morph); }
int PlugFace::getScaleStepMidi(bool morph) const { return plug_.midi_.getScaleStepMidi(morph); }

// ---------------------------------------------------------------- edits

bool PlugFace::pushEntry(EDLEntryPtr entry) { return plug_.pushEntry(std::move(entry)); }
// Begin and end are separate calls with no scope object here, so the caller must reach
// endUndoGroup on every path, early returns included. The same goes for the change group below.
void PlugFace::beginUndoGroup() { plug_.beginUndoGroup(); }
void PlugFace::endUndoGroup() { plug_.endUndoGroup(); }
bool PlugFace::isUndoGroupOpen() const { return plug_.undoGroupOpen(); }
void PlugFace::beginChangeGroup() { plug_.beginChangeGroup(); }
void PlugFace::endChangeGroup() { plug_.endChangeGroup(); }
// The entry goes by reference, unlike pushEntry, which moves its own argument on. The callee works
// on the caller's own pointer, so don't assume it is unchanged after the call.
void PlugFace::applyNow(EDLEntryPtr& entry) { plug_.applyNow(entry); }
void PlugFace::applyInto(EDLEntryPtr& entry, EDLEntryList& target) { plug_.applyInto(entry, target); }
EDLEntryPtr PlugFace::takeEditorEntry() { return plug_.takeEditorEntry(); }
bool PlugFace::postToEditorQueue(EDLEntryPtr& entry) { return plug_.postToEditorQueue(entry); }

// Reads the same flag that holdWorker and tryHoldWorker set. It tells that a hold exists, not who
// took it.
bool PlugFace::isWorkerHeld() const { return plug_.isBlocked(); }

// Blocks the calling thread until the worker is between batches. The caller must not own the
// engine's mutex already, since a std::mutex can't be locked twice by one thread. The mutex is let
// go on return but the hold stays, until releaseWorker ends it.
void PlugFace::holdWorker() {
    std::unique_lock<std::mutex> lock(plug_.mutex());
    // The hold is set before the wait and under the mutex, together with the condition variable to
    // be notified. The wait then gives up the mutex while it sleeps, so the batch under way can
    // finish. A busy mark counts only while the worker runs: with busy set and running clear the
    // wait ends at once, as no worker is left to clear the mark.
    plug_.setBlocked(true, &holdWaiter_);
    // A batch under way runs to its end first: a write made now would land
    // between its entries. The worker notifies after every run.
    holdWaiter_.wait(lock, [this] { return !plug_.isBusy() || !plug_.isRunning(); });
}

// The variant that never waits for the mutex or for a batch. On false nothing has been changed and
// there is nothing to release; on true the caller owes a releaseWorker.
bool PlugFace::tryHoldWorker() {
    // The worker applies a batch with the engine's lock held: owning the lock
    // with no batch marked busy, the hold is taken at once. Queued entries
    // count as a batch about to start: the worker, woken, would apply them
    // under the hold and a write made in it would wait for them.
    std::unique_lock<std::mutex> lock(plug_.mutex(), std::try_to_lock);
    // Ownership is tested first, so the short circuit keeps the other states from being read
    // without the mutex. The busy test is the exact opposite of the wait condition in holdWorker;
    // the queue test is an extra refusal that holdWorker doesn't make.
    if (!lock.owns_lock() || (plug_.isBusy() && plug_.isRunning()) || plug_.hasQueuedEntries()) return false;
    plug_.setBlocked(true, &holdWaiter_);
    // The mutex is unlocked here as the lock goes out of scope; the hold outlives it.
    return true;
}

// Holds are not counted here: one call clears the flag and the waiter, whoever set them.
void PlugFace::releaseWorker() { plug_.setBlocked(false, nullptr); }

// Runs the write on the calling thread with the worker held and the mutex owned. If a hold is
// already in place it is borrowed: neither taken again nor released at the end, so an outer holder
// can make several writes under one hold.
void PlugFace::runUnderHold(void (*call)(void*), void* write) {
    // Released however the write ends: a hold left behind would stop the worker for good.
    struct Hold {
        // Null when the hold was there before this call, which turns both the holdWorker call and
        // the release into no-ops.
        PlugFace* face;
        ~Hold() {
            if (face) face->releaseWorker();
        }
    } hold{plug_.isBlocked() ? nullptr : this};
    // The guard already exists at this point, so the hold is released even if the wait throws.
    if (hold.face) holdWorker();
    // holdWorker has dropped the mutex by now, so it is taken again for the write. Declared after
    // the guard, this lock is destroyed first: the mutex is free before releaseWorker runs.
    std::lock_guard<std::mutex> lock(plug_.mutex());
    // The callback must not call holdWorker, tryHoldWorker or runUnderHold. A nested runUnderHold
    // would find the hold set, skip the wait and then lock a mutex this thread already owns.
    call(write);
}

// The table has a lock of its own: this may run inside writeNow or alone.
bool PlugFace::editGlobalPrimes(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) {
    return plug_.editGlobalPrimeRows(edit);
}

void PlugFace::setEditorGesture(bool active, bool graphUpdate) { plug_.setEditorGesture(active, graphUpdate); }
void PlugFace::queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) {
    plug_.queueSnapRequest(postUpdate, scale, macro, step, markOnly);
}
void PlugFace::postTuningUpdate() { plug_.postTuningUpdate(); }
void PlugFace::applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) {
    plug_.scale_.applyPriorityAdjusters(undo, notUndoable);
}
void PlugFace::setStateChanged(bool changed) { plug_.setStateChanged(changed); }
int PlugFace::drainRemovedScales() { return plug_.drainRemovedScales(); }
bool PlugFace::hasRemovedScales() const { return plug_.hasRemovedScales(); }
ScaleRef PlugFace::newScale() { return plug_.newScale(); }
bool PlugFace::setIntervalMeasure(double unitsPerPeriod, double num, double den, const char* unitName) {
    return plug_.setIntervalMeasure(unitsPerPeriod, num, den, unitName);
}
void PlugFace::setMacroLearnTarget(int combined) { plug_.setMacroLearnTarget(combined); }
void PlugFace::copyPrimesFromMacro(int macro, int scale) { plug_.copyPrimesFromMacro(macro, scale); }
void PlugFace::applyPreferences() { plug_.applyPreferences(); }

// ---------------------------------------------------------------- parameters

float PlugFace::getParameter(int32_t index) { return plug_.getParameter(index); }
float PlugFace::getParameterPlain(int32_t index) { return plug_.getParameterPlain(index); }
float PlugFace::getTagValue(int32_t tag) { return plug_.getTagValue(tag); }
double PlugFace::macroParameterPlain(int parameter) const { return plug_.macroParameterPlain(parameter); }
float PlugFace::valueToNormalized(int32_t index, float plain) { return plug_.valueToNormalized(index, plain); }
float PlugFace::normalizedToValue(int32_t index, float normalised) {
    return plug_.normalizedToValue(index, normalised);
}
float PlugFace::plainToNormalised(int32_t index, float plain) { return plug_.plainToNormalised(index, plain); }
void PlugFace::setParameterAutomated(int32_t index, float value) { plug_.setParameterAutomated(index, value); }
void PlugFace::setParameterPlain(int32_t index, float plain, bool hostOnly) {
    plug_.setParameterPlain(index, plain, hostOnly);
}
void PlugFace::setParameterPlainGrouped(int32_t index, float plain, bool hostOnly) {
    plug_.setParameterPlainGrouped(index, plain, hostOnly);
}
void PlugFace::setParameterWithEdit(int32_t index, float value, bool hostOnly) {
    plug_.setParameterWithEdit(index, value, hostOnly);
}
bool PlugFace::beginEdit(int32_t index) { return plug_.beginEdit(index); }
bool PlugFace::endEdit(int32_t index) { return plug_.endEdit(index); }
void PlugFace::setParameterEditing(int32_t parameter, bool editing) { plug_.setParameterEditing(parameter, editing); }
int32_t PlugFace::getProgram() { return plug_.getProgram(); }
// No length is passed, so the buffer must be large enough for whatever the processing object
// writes.
bool PlugFace::getProductString(char* text) { return plug_.getProductString(text); }
JsonNode* PlugFace::makePresetJson() { return plug_.makePresetJson(); }
bool PlugFace::readPresetJson(const JsonNode* tree) { return plug_.readPresetJson(tree); }

// ---------------------------------------------------------------- snap settings

int PlugFace::getSnapPrimeLimit() const { return plug_.getSnapPrimeLimit(); }
Ratio PlugFace::getSnapMaxError() const { return plug_.getSnapMaxError(); }
double PlugFace::getSnapTenneyHeight() const { return plug_.getSnapTenneyHeight(); }
double PlugFace::getSnapCompoundLimit() const { return plug_.getSnapCompoundLimit(); }
// Returned by value: changing the result leaves the table alone. Changes go through
// editGlobalPrimes.
std::vector<PrimeExponentRange> PlugFace::getGlobalPrimeTable() const { return plug_.getGlobalPrimeTable(); }
int PlugFace::globalPrimeRowCount() const { return plug_.globalPrimeRowCount(); }
bool PlugFace::isPrimeTableDefault() const { return plug_.isPrimeTableDefault(); }
std::string PlugFace::getNoteName(int pitchClass) const { return plug_.getNoteName(pitchClass); }
int PlugFace::getNoteFormat() const { return plug_.getNoteFormat(); }
bool PlugFace::filterUnmappedNotes() const { return plug_.filterUnmappedNotes(); }

// ---------------------------------------------------------------- read-outs

MacroListRef PlugFace::globalMacroList() { return MacroListRef(&plug_.globalMacros_); }
std::optional<Ratio> PlugFace::getMacroInterval(int combinedMacro, int tag, int scale) {
    return plug_.getMacroInterval(combinedMacro, tag, scale);
}
std::optional<std::vector<PrimeExponentRange>> PlugFace::getPrimeTableRows(int tag, int combinedMacro) {
    return plug_.getPrimeTableRows(tag, combinedMacro);
}
int PlugFace::getMacroLearnTarget() const { return plug_.midi_.getMacroLearnTarget(); }
bool PlugFace::editorShowsScaleMacros() const { return plug_.editorShowsScaleMacros(); }
// Dereferenced unchecked, so creators_ must be set before the editor asks for it. The reference
// must not be kept beyond the processing object's life.
ScaleCreators& PlugFace::getScaleCreators() { return *plug_.creators_; }
DegreeFactors PlugFace::degreeFactors() const { return plug_.tuning_.degreeFactors(); }
double PlugFace::getPairTableProduct(int degree) const { return plug_.tuning_.getPairTableProduct(degree); }
// The 128 in the parameter is not enforced, as an array parameter is only a pointer. The caller
// must supply room for 128 doubles.
void PlugFace::copyCurrentTuning(double out[128]) const { plug_.tuning_.copyCurrentTuning(out); }
bool PlugFace::isStatisticsBusy() const { return plug_.statisticsBusy_.load(); }
bool PlugFace::getGenerators(std::vector<GeneratorStats>& out) { return plug_.stats_.getGenerators(out); }
// Ownership moves to the statistics object; the caller's pointer is empty afterwards.
void PlugFace::postStatisticsJob(std::unique_ptr<StatsJob> job) { plug_.stats_.postJob(std::move(job)); }
bool PlugFace::isRegisteredMaster() const { return plug_.isRegisteredMaster(); }
bool PlugFace::gridMidiSystemMissing() const { return plug_.gridHost_.midiSystemMissing(); }
EngineEditor* PlugFace::engineEditor() const { return plug_.engineEditor(); }

} // namespace zirade
