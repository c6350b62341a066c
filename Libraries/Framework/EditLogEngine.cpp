#include "Libraries/Framework/EditLogEngine.h"

#include <chrono>
#include <utility>

namespace {

EDLEntryPtr popBack(EDLEntryList& list) {
    EDLEntryPtr entry = std::move(list.back());
    list.pop_back();
    return entry;
}

EDLEntryPtr popFront(EDLEntryList& list) {
    EDLEntryPtr entry = std::move(list.front());
    list.pop_front();
    return entry;
}

bool isKind(const EDLEntryList& list, int32_t kind) { return !list.empty() && list.back() && list.back()->kind == kind; }

}  // namespace

EditLogEngine::~EditLogEngine() { stopWorker(); }

bool EditLogEngine::startWorker() {
    std::lock_guard<std::mutex> control(workerControl_);
    if (worker_.joinable() || !run_.load())
        return false;
    worker_ = std::thread([this] { workerLoop(); });
    return true;
}

void EditLogEngine::stopWorker() {
    std::lock_guard<std::mutex> control(workerControl_);
    {
        // Under the mutex, so the worker cannot miss the wake-up between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        run_.store(false);
    }
    condition_.notify_all();
    wake_.post();
    if (worker_.joinable())
        worker_.join();
}

bool EditLogEngine::pushEntry(EDLEntryPtr entry) {
    if (!entry)
        return false;
    if (!entryQueue_.enqueue(std::move(entry)))
        return false;
    if (!blocked_.load())
        wake_.post();
    return true;
}

void EditLogEngine::beginUndoGroup() {
    if (undoGroupOpen_.exchange(true))
        return;
    pushEntry(makeEDLEntry(EDLEntry::kUndoGroupStart, 0));
}

void EditLogEngine::endUndoGroup() {
    if (!undoGroupOpen_.exchange(false))
        return;
    pushEntry(makeEDLEntry(EDLEntry::kUndoGroupEnd, 0));
}

void EditLogEngine::setBlocked(bool blocked, std::condition_variable* waiter) {
    if (blocked) {
        // The blocking caller holds the mutex already (it waits on its waiter with it).
        waiter_.store(waiter);
        blocked_.store(true);
    } else {
        // Cleared under the mutex: once this returns no run still signals the
        // old waiter, which its owner may destroy.
        std::lock_guard<std::mutex> lock(mutex_);
        waiter_.store(waiter);
        blocked_.store(false);
    }
    condition_.notify_all();
    wake_.post();
}

bool EditLogEngine::workerMayRun() const {
    return !run_.load() || (!blocked_.load() && (entryQueue_.size_approx() > 0 || hasDeferredWork()));
}

// Pushers post the wake signal without the mutex; its count keeps a post made
// between the test below and the wait. Every source of work posts (pushes,
// the rings' block ends, unblocking, stopping), so the worker sleeps until
// then: an idle instance costs no periodic wake-up. While blocked, pushes do
// not post: the worker looks every 100 ms and applies what they queued.
namespace {
// Long enough to cost nothing; a bound only against a lost post.
constexpr std::chrono::milliseconds kIdleWait = std::chrono::hours(1);
constexpr std::chrono::milliseconds kBlockedDeadline{100};
} // namespace

void EditLogEngine::workerLoop() {
    for (;;) {
        rounds_.fetch_add(1, std::memory_order_relaxed);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!run_.load())
                break;
            processEntries();
        }
        if (!run_.load())
            break;
        if (!workerMayRun())
            wake_.wait(blocked_.load() ? kBlockedDeadline : kIdleWait);
    }
}

EDLEntryPtr& EditLogEngine::nextEntry() {
    if (blocked_.load() && !busy_.load()) {
        emptyEntry_.reset();
        return emptyEntry_;
    }
    return nextEntry_;
}

void EditLogEngine::processEntries() {
    busy_.store(true);
    EDLEntryPtr current;
    if (entryQueue_.try_dequeue(consumer_, current)) {
        while (current) {
            nextEntry_.reset();
            entryQueue_.try_dequeue(consumer_, nextEntry_);
            applyFromQueue(current);
            current = std::move(nextEntry_);
            // The applier may have taken the look-ahead; go on with the queue.
            if (!current)
                entryQueue_.try_dequeue(consumer_, current);
        }
    }
    hasUndoSteps_.store(!undoStack_.empty());
    hasRedoSteps_.store(!redoStack_.empty());
    busy_.store(false);
    if (std::condition_variable* waiter = waiter_.load())
        waiter->notify_all();
}

void EditLogEngine::applyFromQueue(EDLEntryPtr& entry) {
    if (!entry)
        return;
    if (entry->kind == EDLEntry::kUndo && !undoStack_.empty()) {
        entry.reset();
        undoStep();
    } else if (entry->kind == EDLEntry::kRedo && !redoStack_.empty()) {
        entry.reset();
        redoStep();
    } else if (entry->kind == EDLEntry::kUndo || entry->kind == EDLEntry::kRedo) {
        applyEntry(entry, undoStack_);
    } else {
        if (entry->undoable) {
            redoStack_.clear();
            clearParameterRedo();
        }
        applyEntry(entry, undoStack_);
    }
    entry.reset();
}

void EditLogEngine::undoStep() {
    EDLEntryPtr step = popBack(undoStack_);
    if (!step)
        return;
    if (step->kind == EDLEntry::kUndoGroupEnd) {
        redoStack_.push_back(std::move(step));
        while (!undoStack_.empty() && !isKind(undoStack_, EDLEntry::kUndoGroupStart)) {
            EDLEntryPtr inner = popBack(undoStack_);
            if (inner && inner->kind == EDLEntry::kParamChange)
                undoParameterStep();
            applyEntry(inner, redoStack_);
        }
        if (!undoStack_.empty()) {
            EDLEntryPtr start = popBack(undoStack_);
            applyEntry(start, redoStack_);
        }
        return;
    }
    if (step->kind == EDLEntry::kParamChange)
        undoParameterStep();
    applyEntry(step, redoStack_);
}

void EditLogEngine::redoStep() {
    EDLEntryPtr step = popBack(redoStack_);
    if (!step)
        return;
    if (step->kind == EDLEntry::kUndoGroupStart) {
        undoStack_.push_back(std::move(step));
        // A group whose end marker never came stops at the bottom of the stack.
        while (!redoStack_.empty() && !isKind(redoStack_, EDLEntry::kUndoGroupEnd)) {
            EDLEntryPtr inner = popBack(redoStack_);
            if (inner && inner->kind == EDLEntry::kParamChange)
                redoParameterStep();
            applyEntry(inner, undoStack_);
        }
        if (!redoStack_.empty()) {
            EDLEntryPtr end = popBack(redoStack_);
            applyEntry(end, undoStack_);
        }
        return;
    }
    if (step->kind == EDLEntry::kParamChange)
        redoParameterStep();
    applyEntry(step, undoStack_);
}

void EditLogEngine::applyEntry(EDLEntryPtr& entry, EDLEntryList& target) {
    if (!entry)
        return;
    switch (entry->kind) {
    case EDLEntry::kUndoGroupEnd:
        if (isKind(target, EDLEntry::kUndoGroupStart))
            target.pop_back();  // empty group: no trace
        else
            target.push_back(std::move(entry));
        break;
    case EDLEntry::kUndoGroupStart:
    case EDLEntry::kParamChange:
        target.push_back(std::move(entry));
        break;
    case EDLEntry::kEDLGroup:
        if (auto* group = dynamic_cast<EDLGroupEntry*>(entry.get()); group && !group->entries.empty())
            applyGroup(group->entries, false, target);
        break;
    case EDLEntry::kEDLGroupUndo:
        if (auto* group = dynamic_cast<EDLGroupUndoEntry*>(entry.get()); group && !group->entries.empty())
            applyGroup(group->entries, true, target);
        break;
    default:
        break;
    }
}

void EditLogEngine::applyGroup(EDLEntryList& entries, bool backwards, EDLEntryList& target) {
    auto images = makeEDLGroupUndoEntry();
    EDLEntryPtr saved = std::move(nextEntry_);
    auto take = [&] { return backwards ? popBack(entries) : popFront(entries); };
    EDLEntryPtr current = take();
    while (current) {
        const bool last = entries.empty();
        nextEntry_ = last ? std::move(saved) : take();
        applyEntry(current, images->entries);
        current.reset();
        if (last)
            break;
        current = std::move(nextEntry_);
        if (!current && !entries.empty())
            current = take();  // the applier took the look-ahead
    }
    if (saved)
        nextEntry_ = std::move(saved);
    target.push_back(std::move(images));
}

bool EditLogEngine::postToEditorQueue(EDLEntryPtr& entry) {
    if (!entry)
        return false;
    return editorQueue_.enqueue(std::move(entry));
}

EDLEntryPtr EditLogEngine::takeEditorEntry() {
    EDLEntryPtr entry;
    editorQueue_.try_dequeue(entry);
    return entry;
}

void EditLogEngine::clearStacks() {
    std::lock_guard<std::mutex> lock(mutex_);
    undoStack_.clear();
    redoStack_.clear();
    hasUndoSteps_.store(false);
    hasRedoSteps_.store(false);
}
