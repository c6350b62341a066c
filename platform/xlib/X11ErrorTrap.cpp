#include "platform/xlib/X11ErrorTrap.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace VSTGUI::x11 {

namespace {

// Xlib's error handler is one per process, shared with the host and its other
// plug-ins, and swapping it is not thread-safe (no XInitThreads). Every swap of
// ours and the table of trapped connections go under one lock; the handler
// itself reads only atomics, so it may run on any thread at any time.
using ErrorHandler = int (*)(Display*, XErrorEvent*);
constexpr int kSlots = 64;
struct Slot {
    std::atomic<Display*> display{nullptr};
    std::atomic<unsigned> errors{0}; // only ever grows: a reused slot keeps counting
    int depth = 0;                   // traps on this connection, under setupLock
};
Slot slots[kSlots];
std::mutex setupLock;
std::atomic<ErrorHandler> chained{nullptr}; // what ours passes other connections' errors to
thread_local bool passingOn = false;
// Under setupLock: the traps alive (by order of making) and the times ours was
// put in, each with what it replaced and the chain it found. Plain pointers,
// which no static destructor resets, so a trap ended by another library's
// static destructor still finds them; freed once the module unloads and no
// trap is left, as a host may load and unload the plug-in many times.
unsigned long long made = 0;
struct Installed {
    unsigned long long by;
    ErrorHandler replaced, chainBefore;
};
std::vector<unsigned long long>* alive = nullptr;
std::vector<Installed>* installed = nullptr;
bool unloading = false;

void freeListsIfDone() {
    if (unloading && alive && alive->empty() && installed->empty()) {
        delete alive;
        delete installed;
        alive = nullptr;
        installed = nullptr;
    }
}

int routeError(Display* d, XErrorEvent* e) {
    if (d)
        for (auto& s : slots)
            if (s.display.load(std::memory_order_acquire) == d) {
                s.errors.fetch_add(1);
                return 0;
            }
    ErrorHandler next = chained.load();
    // A handler that passes errors back to us (it replaced ours) ends here.
    if (!next || next == routeError || passingOn) return 0;
    passingOn = true;
    const int r = next(d, e);
    passingOn = false;
    return r;
}

// Puts `handler` in place unless someone installed another one over ours:
// theirs stays. Ours stands in while looking, so no thread ever meets a
// handler that is not in the chain. Under setupLock.
bool restoreUnlessReplaced(ErrorHandler handler) {
    ErrorHandler now = XSetErrorHandler(routeError);
    XSetErrorHandler(now == routeError ? handler : now);
    return now == routeError;
}

// Unloading the plug-in with traps still open must not leave the process a
// pointer into unloaded code.
struct RestoreAtUnload {
    ~RestoreAtUnload() {
        std::lock_guard<std::mutex> g(setupLock);
        unloading = true;
        if (installed && !installed->empty()) restoreUnlessReplaced(installed->front().replaced);
        freeListsIfDone();
    }
} restoreAtUnload;

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* d) : display(d) {
    XSync(display, False); // errors of earlier requests are not this trap's
    std::lock_guard<std::mutex> g(setupLock);
    // The connection's slot (a free one when it has none yet); with every slot
    // taken its errors pass on, as without a trap.
    for (int i = 0; i < kSlots && slot < 0; ++i)
        if (slots[i].display.load() == display) slot = i;
    for (int i = 0; i < kSlots && slot < 0; ++i)
        if (slots[i].depth == 0) slot = i;
    if (slot >= 0) {
        if (slots[slot].depth++ == 0) slots[slot].display.store(display, std::memory_order_release);
        errorsBefore = slots[slot].errors.load();
    }
    order = ++made;
    if (!alive) {
        alive = new std::vector<unsigned long long>;
        installed = new std::vector<Installed>;
    }
    alive->push_back(order);
    // Ours goes in unless it is in place; what it replaced gets the errors
    // that are not ours, and comes back when the traps made since have ended.
    ErrorHandler before = XSetErrorHandler(routeError);
    if (before != routeError) installed->push_back({order, before, chained.exchange(before)});
}

bool X11ErrorTrap::failed() {
    XSync(display, False);
    return slot >= 0 && slots[slot].errors.load() != errorsBefore;
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display, False);
    std::lock_guard<std::mutex> g(setupLock);
    if (slot >= 0 && --slots[slot].depth == 0) slots[slot].display.store(nullptr, std::memory_order_release);
    alive->erase(std::find(alive->begin(), alive->end(), order));
    const unsigned long long newest = alive->empty() ? 0 : *std::max_element(alive->begin(), alive->end());
    while (!installed->empty() && installed->back().by > newest) {
        const Installed last = installed->back();
        installed->pop_back();
        // Someone who put theirs over ours may pass errors on to ours: the
        // chain then stays as it is. Otherwise it goes back to what it was,
        // or, once ours is out, names the handler now in place: Xlib answers
        // what it replaced only after ours is in, and errors arriving on
        // another thread in between go to this guess, which is rarely wrong.
        if (restoreUnlessReplaced(last.replaced)) chained = installed->empty() ? last.replaced : last.chainBefore;
    }
    freeListsIfDone();
}

int X11ErrorTrap::trappedConnections() {
    std::lock_guard<std::mutex> g(setupLock);
    int n = 0;
    for (auto& s : slots)
        if (s.depth > 0) ++n;
    return n;
}

} // namespace VSTGUI::x11
