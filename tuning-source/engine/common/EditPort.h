// How the editor changes the engine: entries posted to the edit log, undo
// and change groups, entries applied at once, the editor's message queue, and
// direct writes made under the worker hold. The hold and the engine's lock
// live here: a caller never takes them itself. UI thread unless a call says
// otherwise.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/ScaleRef.h"

#include <functional>
#include <type_traits>
#include <vector>

namespace zirade {

class EditPort {
public:
    virtual ~EditPort() = default;

    // ---- the edit log (any thread) ----
    // Queues an entry; false (entry destroyed) when the queue cannot take it.
    virtual bool pushEntry(EDLEntryPtr entry) = 0;
    virtual void beginUndoGroup() = 0;
    virtual void endUndoGroup() = 0;
    virtual bool isUndoGroupOpen() const = 0;
    // Parameter change groups: the host sees one edit.
    virtual void beginChangeGroup() = 0;
    virtual void endChangeGroup() = 0;
    // Applies an entry at once under the engine's lock, recording its undo
    // image in target (applyNow: nowhere).
    virtual void applyNow(EDLEntryPtr& entry) = 0;
    virtual void applyInto(EDLEntryPtr& entry, EDLEntryList& target) = 0;
    // The editor's message queue: entries the engine applied, oldest first.
    virtual EDLEntryPtr takeEditorEntry() = 0;
    virtual bool postToEditorQueue(EDLEntryPtr& entry) = 0;

    // ---- the worker hold ----
    // While held the edit-log worker applies no entries (its idle pass still
    // runs, under the engine's lock); taking it waits until a running batch
    // ends, so a direct write never lands inside one.
    virtual bool isWorkerHeld() const = 0;
    virtual void holdWorker() = 0;
    // Takes the hold only when that waits for nothing (no batch under way,
    // the engine's lock free); false leaves the worker alone.
    virtual bool tryHoldWorker() = 0;
    virtual void releaseWorker() = 0;
    // Runs write under the engine's lock, with the worker held for the call
    // when no caller further out holds it. write is called, never copied.
    template <class Write>
    void writeNow(Write&& write) {
        runUnderHold([](void* w) { (*static_cast<std::remove_reference_t<Write>*>(w))(); }, &write);
    }
    // The global prime table, changed under its own lock (inside writeNow or
    // alone); true when edit found a table to change.
    virtual bool editGlobalPrimes(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) = 0;

    // ---- requests ----
    // An editor gesture starts or ends; at its end with graphUpdate the graphs recompute.
    virtual void setEditorGesture(bool active, bool graphUpdate) = 0;
    virtual void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) = 0;
    virtual void postTuningUpdate() = 0;
    // Applies the priority adjusters of the active scale (under writeNow).
    virtual void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) = 0;
    virtual void setStateChanged(bool changed) = 0;
    // Destroys the removed scales nobody holds; answers how many remain queued.
    virtual int drainRemovedScales() = 0;
    // Whether any removed scale waits to be destroyed (any thread, no lock).
    virtual bool hasRemovedScales() const = 0;
    // A new scale made from the default, not yet in the list.
    virtual ScaleRef newScale() = 0;
    // The interval measure every scale converts with; false (unchanged) for a
    // period not above 1/1.
    virtual bool setIntervalMeasure(double unitsPerPeriod, double num, double den, const char* unitName) = 0;
    // The macro a controller learn goes to (combined index; -1 none).
    virtual void setMacroLearnTarget(int combined) = 0;
    // The global prime table becomes a macro's (scale -1: a global macro) and is saved.
    virtual void copyPrimesFromMacro(int macro, int scale) = 0;
    // Applies the preferences to the engine.
    virtual void applyPreferences() = 0;

protected:
    // writeNow's work: call(write) under the hold and the engine's lock.
    virtual void runUnderHold(void (*call)(void*), void* write) = 0;
};

} // namespace zirade
