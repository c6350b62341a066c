/*
 * Edits, copies, saves and loads the ordered macro list, and keeps the per-kind counts in step by
 * recounting after each change of membership. Methods that take an index to edit at leave locking
 * to the caller, while getMacro, clear, copyFrom, toJson and fromJson lock the list mutex
 * themselves and must not be called by its holder, as it is not recursive. A deferred clear parks
 * macros in a second list under its own mutex, so pointers to them stay valid until
 * releaseDeferred destroys them. A process-wide counter tracks how many lists have macros parked.
 */
#include "tuning-source/macros/Macros.h"

#include "tuning-source/model/ModelJson.h"

#include <algorithm>
#include <atomic>

namespace zirade {

using namespace modeljson;

namespace {

// Lists whose hasDeferred_ is set; each moves it under its deferredMutex_.
std::atomic<int>& listsWithDeferred() {
    static std::atomic<int> count{0};
    return count;
}

} // namespace

Macros::Macros(int firstParameter, MacroHost* host)
    : defaultMacro_(std::make_unique<Macro>(kMacroKindBend)), host_(host), firstParameter_(firstParameter) {
    // getMacro hands this macro out for an empty list, so it is bypassed.
    defaultMacro_->bypass = true;
}

Macros::~Macros() {
    // Without this the process-wide count would stay above zero after the list is gone, and
    // anyDeferred would keep answering true.
    if (hasDeferred())
        listsWithDeferred().fetch_sub(1, std::memory_order_acq_rel);
}

bool Macros::anyDeferred() { return listsWithDeferred().load(std::memory_order_acquire) > 0; }

Macro* Macros::getMacro(int index) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (macros_.empty())
        return defaultMacro_.get();
    // Out-of-range indexes go to the nearest end: with three macros, -1 gives the first and 9 the
    // last. The lock covers only the lookup, not later use of the pointer.
    index = std::clamp(index, 0, count() - 1);
    return macros_[index].get();
}

void Macros::removeMacro(int index) {
    if (index < 0 || index >= count())
        return;
    // The macro is destroyed here at once, not parked as in a deferred clear, so pointers to it
    // end with this line.
    macros_.erase(macros_.begin() + index);
    recountKinds();
}

bool Macros::insertAllowed(int index) const {
    // An index equal to count() is allowed and appends.
    return index >= 0 && index <= count() && count() < kNumMacros;
}

void Macros::insertNewMacro(int index, int kind) {
    if (!insertAllowed(index))
        return;
    macros_.insert(macros_.begin() + index, std::make_unique<Macro>(kind));
    recountKinds();
}

void Macros::insertMacro(int index, std::unique_ptr<Macro> macro) {
    // A refused macro is destroyed on return, because the caller has already given up ownership.
    if (!macro || !insertAllowed(index))
        return;
    macros_.insert(macros_.begin() + index, std::move(macro));
    recountKinds();
}

std::unique_ptr<Macro> Macros::takeMacro(int index) {
    if (index < 0 || index >= count())
        return nullptr;
    std::unique_ptr<Macro> taken = std::move(macros_[index]);
    // The move left a null entry, which must go before recountKinds dereferences every entry.
    macros_.erase(macros_.begin() + index);
    recountKinds();
    return taken;
}

std::unique_ptr<Macro> Macros::exchangeMacro(int index, std::unique_ptr<Macro> macro) {
    // On refusal the caller gets its own macro back, so nothing is lost.
    if (!macro || index < 0 || index >= count())
        return macro;
    macros_[index].swap(macro);
    recountKinds();
    return macro;
}

void Macros::clear(bool defer) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (defer) {
        // Taken while mutex_ is held; code that needs both locks must keep this order to avoid a
        // deadlock.
        std::lock_guard<std::mutex> d(deferredMutex_);
        for (auto& m : macros_)
            deferred_.push_back(std::move(m));
        // The counter counts lists, not macros: deferred clears of 3 and then 2 macros park 5 but
        // add only one. Clearing an empty list with nothing parked adds none.
        const bool had = hasDeferred_.exchange(!deferred_.empty(), std::memory_order_acq_rel);
        if (!had && !deferred_.empty())
            listsWithDeferred().fetch_add(1, std::memory_order_acq_rel);
    }
    macros_.clear();
    kindCounts_.fill(0);
}

void Macros::releaseDeferred() {
    // Every idle tick asks each list: an empty one takes no lock.
    if (!hasDeferred())
        return;
    // Declared outside the locked block so that the macros are destroyed after deferredMutex_ is
    // released, and a clear need not wait for them.
    std::vector<std::unique_ptr<Macro>> gone;
    {
        std::lock_guard<std::mutex> d(deferredMutex_);
        gone.swap(deferred_);
        // Two callers can both pass the early check; the exchange lets only the first lower the
        // counter.
        if (hasDeferred_.exchange(false, std::memory_order_acq_rel))
            listsWithDeferred().fetch_sub(1, std::memory_order_acq_rel);
    }
}

int Macros::deferredCount() const {
    std::lock_guard<std::mutex> d(deferredMutex_);
    return static_cast<int>(deferred_.size());
}

// Must also run after a macro's type changes in place: a stale zero makes the Scale morph queries
// answer false without looking at the list.
void Macros::recountKinds() {
    kindCounts_.fill(0);
    for (const auto& m : macros_)
        if (m->type >= 0 && m->type < kNumMacroKinds)
            ++kindCounts_[m->type];
}

int Macros::countOfKind(int kind) const {
    if (kind < 0 || kind >= kNumMacroKinds)
        return 0;
    return kindCounts_[kind];
}

bool Macros::hasActiveScaleMorph() const {
    if (kindCounts_[kMacroKindScaleMorph] == 0)
        return false;
    for (const auto& m : macros_)
        if (m->type == kMacroKindScaleMorph && !m->fixedScale)
            return true;
    return false;
}

bool Macros::hasUnbypassedScaleMorph() const {
    if (kindCounts_[kMacroKindScaleMorph] == 0)
        return false;
    for (const auto& m : macros_)
        if (m->type == kMacroKindScaleMorph && !m->bypass)
            return true;
    return false;
}

void Macros::copyFrom(Macros& other) {
    std::vector<std::unique_ptr<Macro>> copies;
    // The copies are made under the other list's lock alone, and it is released before this list
    // is locked. Two lists copying each other therefore cannot deadlock, and copying a list onto
    // itself works.
    other.lock();
    for (const auto& m : other.macros_)
        copies.push_back(std::make_unique<Macro>(*m));
    const bool parallel = other.parallel_;
    other.unlock();
    // Has to precede the guard below, since clear locks the same mutex.
    clear(true);
    std::lock_guard<std::mutex> guard(mutex_);
    macros_ = std::move(copies);
    parallel_ = parallel;
    recountKinds();
}

JsonNode* Macros::toJson() const {
    JsonNode* o = jsonCreateObject();
    std::lock_guard<std::mutex> guard(mutex_);
    if (!macros_.empty()) {
        JsonNode* a = jsonCreateArray();
        for (const auto& m : macros_)
            jsonAddItemToArray(a, m->toJson());
        jsonAddItemToObject(o, "macros", a);
    }
    // Written only when set; fromJson reads a missing entry as false.
    if (parallel_)
        addTrue(o, "parallel");
    addNumber(o, "versionNumber", kMacroListVersion);
    return o;
}

void Macros::fromJson(const JsonNode* json, bool skipPriorityAdjusters, int scaleCount, int stepBound) {
    clear(true);
    // Without JSON the list ends up empty, but the parallel flag keeps its value.
    if (!json)
        return;
    std::lock_guard<std::mutex> guard(mutex_);
    const int version = getInt(json, "versionNumber", kMacroListVersion);
    const JsonNode* list = item(json, "macros");
    if (jsonKind(list) == JsonArray) {
        // Reading stops once the list is full; adjusters skipped below take up no place.
        for (const JsonNode* e = list->child; e && count() < kNumMacros; e = e->next) {
            if (skipPriorityAdjusters && getInt(e, "type", 0) == kMacroKindPriorityAdjuster)
                continue;
            macros_.push_back(std::make_unique<Macro>(e, scaleCount, stepBound, version));
        }
    }
    parallel_ = getTruth(json, "parallel", false);
    recountKinds();
}

} // namespace zirade
