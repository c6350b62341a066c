#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "Libraries/Framework/WakeSignal.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "concurrentqueue.h"

// The edit log: entries pushed from any thread are applied one at a time on
// a worker thread under one mutex; undoable steps go to the undo stack, undo
// and redo move steps between the stacks, undo groups undo and redo as one.
// PlugBaseEDL ties it into the plug-in base chain; a processing object
// overrides applyEntry for its own kinds and passes the framework kinds on.
//
// The worker calls virtual functions, so the most derived class starts it
// (startWorker) at the end of its constructor and stops it (stopWorker) at
// the start of its destructor.
class EditLogEngine {
public:
    EditLogEngine() = default;
    virtual ~EditLogEngine();
    EditLogEngine(const EditLogEngine&) = delete;
    EditLogEngine& operator=(const EditLogEngine&) = delete;

    // Queues an entry from any thread; false (entry destroyed) when the queue
    // cannot take it. Wakes the worker unless blocked.
    virtual bool pushEntry(EDLEntryPtr entry);
    virtual void beginUndoGroup();
    virtual void endUndoGroup();
    // Stores the waiter (notified after every run) and the blocked flag, then
    // wakes the worker. Blocking is done with mutex() held (the caller then
    // waits on its waiter); unblocking without it, and takes it.
    virtual void setBlocked(bool blocked, std::condition_variable* waiter);
    virtual bool isBlocked() const { return blocked_.load(); }
    virtual bool isBusy() const { return busy_.load(); }
    // Starts the worker once; false when it already runs or was stopped.
    bool startWorker();
    // Ends the worker loop and joins the thread; queued entries stay queued.
    // Safe to call again; never from the worker itself.
    virtual void stopWorker();
    bool isRunning() const { return run_.load(); }

    // Applies every queued entry; the caller holds mutex().
    virtual void processEntries();
    // The entry applied after the current one (empty when none follows).
    virtual EDLEntryPtr& nextEntry();
    // Applies one entry and records its image on the target stack. The
    // framework kinds are handled here; other kinds do nothing.
    virtual void applyEntry(EDLEntryPtr& entry, EDLEntryList& target);

    // Moves an entry into the editor queue (false: it stays with the caller).
    bool postToEditorQueue(EDLEntryPtr& entry);
    // Takes the oldest entry of the editor queue; empty when none.
    EDLEntryPtr takeEditorEntry();

    // Wakes the worker without a lock (any thread, the audio thread included).
    void wake() { wake_.post(); }
    // Rounds the worker has run (each a batch or a wake-up), for tests: an
    // idle instance's count stands still.
    uint64_t workerRounds() const { return rounds_.load(std::memory_order_relaxed); }

    std::mutex& mutex() { return mutex_; }
    std::condition_variable& condition() { return condition_; }
    // Both stacks; read or changed only with mutex() held.
    EDLEntryList& undoStack() { return undoStack_; }
    EDLEntryList& redoStack() { return redoStack_; }
    // Destroys both stacks' entries; takes mutex().
    void clearStacks();
    bool undoGroupOpen() const { return undoGroupOpen_.load(); }
    // Whether the stacks held steps after the last run; read without the mutex.
    bool hasUndoSteps() const { return hasUndoSteps_.load(); }
    bool hasRedoSteps() const { return hasRedoSteps_.load(); }
    bool hasQueuedEntries() const { return entryQueue_.size_approx() > 0; }
    size_t queuedEntryCount() const { return entryQueue_.size_approx(); }

protected:
    // Hooks into the parameter undo of the base chain.
    virtual void undoParameterStep() {}
    virtual void redoParameterStep() {}
    virtual void clearParameterRedo() {}

    void workerLoop();
    // Work the worker runs besides queued entries (the derived class drains it in processEntries).
    virtual bool hasDeferredWork() const { return false; }

    std::atomic<bool> undoGroupOpen_{false};

private:
    void applyFromQueue(EDLEntryPtr& entry);
    void undoStep();
    void redoStep();
    void applyGroup(EDLEntryList& entries, bool backwards, EDLEntryList& target);
    bool workerMayRun() const;

    moodycamel::ConcurrentQueue<EDLEntryPtr> entryQueue_;
    // Used under the mutex only. Dequeuing with a token rotates between the
    // pushing threads; without one the busiest thread is always served first
    // and a lone entry of another (a state load's park) can wait for ever.
    moodycamel::ConsumerToken consumer_{entryQueue_};
    moodycamel::ConcurrentQueue<EDLEntryPtr> editorQueue_;
    EDLEntryList undoStack_;
    EDLEntryList redoStack_;
    std::condition_variable condition_;
    WakeSignal wake_;
    std::atomic<std::condition_variable*> waiter_{nullptr};
    std::mutex mutex_;
    std::atomic<bool> run_{true};
    std::atomic<uint64_t> rounds_{0};
    std::atomic<bool> blocked_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> hasUndoSteps_{false};
    std::atomic<bool> hasRedoSteps_{false};
    EDLEntryPtr nextEntry_;
    EDLEntryPtr emptyEntry_;
    std::thread worker_;
    std::mutex workerControl_;
};
