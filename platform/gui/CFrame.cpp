/*
 * Forms the root of the view tree, between the window back end and the views. Input handlers take
 * the view lock and route events to the captured, modal, focused or hovered view before falling
 * back to the container. For drawing, dirty marks and invalid rectangles are gathered until
 * update() draws them into a back buffer and presents it. Work from other threads waits in a queue
 * until processUiQueue() runs it, and tick() ends edit gestures that have gone quiet. The view
 * pointers kept here are not owning, so onViewRemoved() has to clear them.
 */
#include "platform/gui/CFrame.h"

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CControl.h"

#include <concurrentqueue.h>

#include <cmath>
#include <cstring>
#include <strings.h>
#include <mutex>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace VSTGUI {

struct CFrame::UiQueue {
    moodycamel::ConcurrentQueue<std::function<void()>> queue;
};

// The frame's own rectangle starts at 0,0 whatever the position of s: 50,50,250,150 becomes
// 0,0,200,100. Without a back end a headless one is used, and without a clock the steady one; a
// clock passed in is not owned and must outlive the frame.
CFrame::CFrame(const CRect& s, void* window, void* ed, std::unique_ptr<FrameBackend> be, Clock* c)
    : CViewContainer(CRect(0, 0, s.width(), s.height()), nullptr, nullptr), systemWindow(window), editor(ed),
      backend(be ? std::move(be) : std::make_unique<HeadlessBackend>()), clock(c ? c : &SteadyClock::instance()),
      uiQueue(std::make_unique<UiQueue>()) {
    // Having no parent to attach it, the frame is its own parent frame and counts as attached from
    // the start.
    pParentFrame = this;
    attachedFlag = true;
    backend->attachFrame(this);
}

CFrame::~CFrame() {
    std::lock_guard<ViewLock> g(lock);
    // Comes first so that a pending edit ends while its control still exists.
    close();
    setModalView(nullptr);
    focusView = nullptr;
    mouseOverView = nullptr;
    removeAll(true);
}

bool CFrame::open(void* window) {
    if (window) systemWindow = window;
    // The back end works in device pixels: 200 units at scale 1.5 open a window 300 wide. A null
    // window keeps the one given earlier.
    opened = backend->open(systemWindow, toDevice(size.width()), toDevice(size.height()));
    return opened;
}

void CFrame::setViewSize(const CRect& rect, bool invalidate) {
    CViewContainer::setViewSize(rect, invalidate);
    if (opened) backend->setSize(toDevice(size.width()), toDevice(size.height()));
}

void CFrame::setPixelScale(float scale) {
    // Written as a negated test so that a value that is no number is caught too.
    if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    std::lock_guard<ViewLock> g(lock);
    if (scale == pixelScale) return;
    pixelScale = scale;
    // The old buffer has the wrong size. The next update() makes a new one, and invalidating the
    // whole frame below gets all of it drawn.
    backBuffer.reset();
    if (opened) backend->setSize(toDevice(size.width()), toDevice(size.height()));
    invalidFrameRect(size);
}

int CFrame::toDevice(CCoord v) const { return int(std::lround(double(v) * double(pixelScale))); }

CPoint CFrame::deviceToView(double x, double y) const {
    return CPoint(CCoord(x / double(pixelScale)), CCoord(y / double(pixelScale)));
}

CRect CFrame::deviceToView(const CRect& d) const {
    const double s = pixelScale;
    return CRect(CCoord(std::floor(d.left / s)), CCoord(std::floor(d.top / s)), CCoord(std::ceil(d.right / s)),
                 CCoord(std::ceil(d.bottom / s)));
}

// Outwards as well, so no touched device pixel is missed: 1..3 at scale 1.5 becomes 1..5.
CRect CFrame::viewToDevice(const CRect& v) const {
    const double s = pixelScale;
    return CRect(CCoord(std::floor(v.left * s)), CCoord(std::floor(v.top * s)), CCoord(std::ceil(v.right * s)),
                 CCoord(std::ceil(v.bottom * s)));
}

bool CFrame::setPosition(CCoord x, CCoord y) {
    position = CPoint(x, y);
    return true;
}

void CFrame::close() {
    // endPendingEdit() declines while a step is open, so the step is closed first and the host is
    // not left with an open gesture.
    deferredStepOpen = false;
    endPendingEdit();
    if (opened) backend->close();
    opened = false;
}

// Takes no view lock, so a caller on another thread does not wait for drawing. Functions from one
// thread keep their order; between threads there is no set order. An empty function is dropped, as
// calling it would throw.
void CFrame::runOnUi(std::function<void()> fn) {
    if (fn) uiQueue->queue.enqueue(std::move(fn));
}

int CFrame::processUiQueue() {
    std::lock_guard<ViewLock> g(lock);
    int n = 0;
    std::function<void()> fn;
    // Runs until the queue is empty, including what the functions add meanwhile, so a function
    // must not keep queueing itself again.
    while (uiQueue->queue.try_dequeue(fn)) {
        fn();
        ++n;
    }
    return n;
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons) {
    std::lock_guard<ViewLock> g(lock);
    lastPointer = where;
    lastButtons = buttons & ~long(kDoubleClick);
    // The incoming double-click flag is dropped; only the test of button, time and distance below
    // sets it, which makes it the same on every back end.
    long b = buttons & ~long(kDoubleClick);
    uint64_t now = clock->nowMs();
    const long buttonMask = kLButton | kMButton | kRButton;
    if (hasLastDown && (b & buttonMask) == (lastDownButtons & buttonMask) && now - lastDownTime <= kDoubleClickMs &&
        std::fabs(where.h - lastDownPoint.h) <= kDoubleClickDistance &&
        std::fabs(where.v - lastDownPoint.v) <= kDoubleClickDistance) {
        b |= kDoubleClick;
        hasLastDown = false; // a third press starts again
    } else {
        hasLastDown = true;
        lastDownTime = now;
        lastDownPoint = where;
        lastDownButtons = b;
    }

    // A press outside the open entry takes the focus away before any view sees the press, so
    // looseFocus() handlers run first. With no entry open, each press clears the focus.
    bool insideEntry = false;
    if (openEntry) {
        CPoint p = where;
        openEntry->frameToLocal(p);
        insideEntry = openEntry->getViewSize().pointInside(p);
    }
    // Takes the view lock a second time on this thread, as other nested calls here do, so ViewLock
    // has to be re-entrant.
    if (!insideEntry) setFocusView(nullptr);

    // Forgets a capture whose button-up never arrived.
    capturedView = nullptr;
    mouseDownView = nullptr;
    if (modalView) {
        CView* m = modalView;
        CPoint p = where;
        m->frameToLocal(p);
        // A press beside the modal view ends here and does not reach the views below it.
        if (!m->isVisible() || !m->getMouseEnabled() || !m->hitTest(p, b)) return kMouseEventNotHandled;
        // The handler may close the modal view; the extra reference keeps it alive until the
        // comparison is done. Only a view that is still modal may capture the gesture.
        m->remember();
        CMouseEventResult r = m->onMouseDown(p, b);
        bool still = modalView == m;
        m->forget();
        if (r == kMouseEventHandled && still) capturedView = m;
        return r;
    }
    CMouseEventResult r = CViewContainer::onMouseDown(where, b);
    // A view below took the press: later moves go to it, and the back end is asked to keep sending
    // them.
    if (mouseDownView) {
        capturedView = mouseDownView;
        backend->capturePointer(true);
    }
    return r;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons) {
    std::lock_guard<ViewLock> g(lock);
    lastPointer = where;
    CView* c = capturedView;
    // Cleared before the handlers run, so a releaseMouseFrom() called from one finds no capture
    // and sends no second button-up.
    capturedView = nullptr;
    backend->capturePointer(false);
    if (c && c == modalView) {
        CPoint p = where;
        c->frameToLocal(p);
        c->remember();
        CMouseEventResult r = c->onMouseUp(p, buttons);
        c->forget();
        return r;
    }
    CMouseEventResult r = CViewContainer::onMouseUp(where, buttons);
    // Hovering stood still during the gesture, so the view now under the pointer is looked up
    // afresh.
    updateHover(where, buttons);
    return r;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons) {
    std::lock_guard<ViewLock> g(lock);
    lastPointer = where;
    // Kept for releaseMouseFrom(), which has to make up a button-up with the buttons of the
    // gesture.
    if (capturedView) lastButtons = buttons;
    if (capturedView && capturedView == modalView) {
        CPoint p = where;
        capturedView->frameToLocal(p);
        CView* c = capturedView;
        c->remember();
        CMouseEventResult r = c->onMouseMoved(p, buttons);
        c->forget();
        return r;
    }
    // While a view holds the press the move goes to it alone, even outside its box, and no enter
    // or exit is sent.
    if (mouseDownView) return CViewContainer::onMouseMoved(where, buttons);
    updateHover(where, buttons);
    // With no button held the view under the pointer follows it too (hover
    // read-outs); a move with a button that no view took only hovers. Either
    // way no view takes the gesture: the move is reported unhandled.
    CView* over = mouseOverView;
    if (capturedView || !over || over == this || (buttons & (kLButton | kMButton | kRButton)))
        return kMouseEventNotHandled;
    CPoint p = where;
    over->frameToLocal(p);
    over->remember();
    over->onMouseMoved(p, buttons);
    over->forget();
    return kMouseEventNotHandled;
}

void CFrame::updateHover(const CPoint& where, long buttons) {
    CView* now = size.pointInside(where) ? getViewAt(where, true) : nullptr;
    if (modalView && now) {
        // Under a modal view only its own tree hovers.
        CView* p = now;
        while (p && p != modalView) p = p->getParentView();
        if (!p) now = nullptr;
    }
    if (now == mouseOverView) return;
    CView* old = mouseOverView;
    // Cleared before the exit handler, so a nested call does not send the same view a second exit.
    mouseOverView = nullptr;
    if (old) {
        CPoint p = where;
        old->frameToLocal(p);
        old->remember();
        old->onMouseExited(p, buttons);
        old->forget();
    }
    // The exit handler may have changed the tree.
    if (now && now != this) {
        // The old pointer is only compared until a fresh lookup has found the same view again, as
        // the handler may have destroyed it. On a mismatch no enter is sent and a later move
        // settles it.
        CView* again = size.pointInside(where) ? getViewAt(where, true) : nullptr;
        if (again != now) return;
        mouseOverView = now;
        CPoint p = where;
        now->frameToLocal(p);
        now->remember();
        now->onMouseEntered(p, buttons);
        now->forget();
    }
}

void CFrame::onMouseLeft() {
    std::lock_guard<ViewLock> g(lock);
    CView* old = mouseOverView;
    mouseOverView = nullptr;
    if (old) {
        CPoint p(-1, -1);
        old->remember();
        old->onMouseExited(p, 0);
        old->forget();
    }
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    std::lock_guard<ViewLock> g(lock);
    // A modal view gets the wheel wherever the pointer is, without a hit test.
    if (modalView) {
        CPoint p = where;
        modalView->frameToLocal(p);
        return modalView->onWheel(p, axis, distance, buttons);
    }
    return CViewContainer::onWheel(where, axis, distance, buttons);
}

long CFrame::onKeyDown(VstKeyCode& key) {
    std::lock_guard<ViewLock> g(lock);
    // The reference keeps the view alive through its own handler, as a key may close it.
    auto send = [&key](CView* v) {
        v->remember();
        long r = v->onKeyDown(key);
        v->forget();
        return r;
    };
    // -1 means not handled and passes the key on: focused view, open entry, modal view, then the
    // tree. Any other answer ends the search.
    long r = -1;
    if (focusView) r = send(focusView);
    if (r == -1 && openEntry && openEntry != focusView) r = send(openEntry);
    if (r == -1 && modalView) r = send(modalView);
    if (r == -1 && !modalView && keysEnabled) r = CViewContainer::onKeyDown(key);
    // Tab still commits an open entry and moves on while navigation is off.
    if (r == -1 && key.virt == VKEY_TAB && (keysEnabled || openEntry)) {
        CViewContainer* root = this;
        // The cast is valid only once the modal view has answered that it is a container.
        // Otherwise the traversal starts from the frame.
        if (modalView && modalView->notify(nullptr, kMsgCheckIfViewContainer) == kMessageNotified)
            root = static_cast<CViewContainer*>(modalView);
        if (advanceFocusWithin(root, focusView, (key.modifier & MODIFIER_SHIFT) != 0)) r = 1;
    }
    return r;
}

namespace {
// The innermost container below root, around view, that keeps its own focus
// traversal; null when there is none.
CViewContainer* focusScopeOf(CView* view, CViewContainer* root) {
    // Starts at the parent, so a focused container does not count as its own scope, and stops
    // before root. The first match going up is the innermost.
    for (CView* p = view ? view->getParentView() : nullptr; p && p != root; p = p->getParentView()) {
        auto* c = static_cast<CViewContainer*>(p); // parents are containers
        if (c->keepsFocusTraversal()) return c;
    }
    return nullptr;
}
} // namespace

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse) { return advanceFocusWithin(this, oldFocus, reverse); }

bool CFrame::advanceFocusWithin(CViewContainer* root, CView* oldFocus, bool reverse) {
    std::lock_guard<ViewLock> g(lock);
    // A focus inside such a container is moved by that container alone, and its answer is final
    // even when it found nothing.
    if (CViewContainer* scope = focusScopeOf(oldFocus, root)) return scope->advanceNextFocusView(oldFocus, reverse);
    // For the frame itself the base method is named explicitly, because the frame's own override
    // calls this function and would recurse without end.
    const bool moved =
        root == this ? CViewContainer::advanceNextFocusView(oldFocus, reverse) : root->advanceNextFocusView(oldFocus, reverse);
    // The focus came into such a container from outside; it is told the direction, and the view is
    // held because that call may drop it.
    if (moved)
        if (CViewContainer* scope = focusScopeOf(focusView, root)) {
            CView* in = focusView;
            in->remember();
            scope->focusEntered(in, reverse);
            in->forget();
        }
    return moved;
}

long CFrame::onKeyUp(VstKeyCode& key) {
    std::lock_guard<ViewLock> g(lock);
    long r = -1;
    if (focusView) r = focusView->onKeyUp(key);
    if (r == -1 && modalView) r = modalView->onKeyUp(key);
    if (r == -1 && !modalView && keysEnabled) r = CViewContainer::onKeyUp(key);
    return r;
}

bool CFrame::setFocusView(CView* view) {
    std::lock_guard<ViewLock> g(lock);
    if (view == focusView) return true;
    CView* old = focusView;
    // Set before the old view loses the focus, so its handler already sees the new state and may
    // choose another view, which then wins over this one.
    focusView = view;
    if (old) old->looseFocus();
    // looseFocus may have moved the focus itself.
    if (view && focusView == view) view->takeFocus();
    return true;
}

bool CFrame::setModalView(CView* view) {
    std::lock_guard<ViewLock> g(lock);
    // A second modal view is refused until the first has been closed with null.
    if (view && modalView) return false;
    if (modalView) removeView(modalView, true);
    modalView = view;
    if (view) addView(view);
    return true;
}

namespace {
constexpr size_t kMostInvalidRects = 8;

// Shared edges count as touching: 0..10 and 10..20 are merged although they have no pixel in
// common.
bool touching(const CRect& a, const CRect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
} // namespace

void CFrame::addInvalidRect(std::vector<CRect>& rects, CRect r) {
    if (r.isEmpty()) return;
    // Rectangles that touch are merged until none do, so the pass draws no
    // pixel twice; past the limit the region is their union.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size(); ++i)
            if (touching(rects[i], r)) {
                r.unite(rects[i]);
                // The grown rectangle may now reach ones already passed, so the scan starts over.
                // With 0..10 and 20..30 stored, adding 10..20 first gives 0..20, then 0..30.
                rects.erase(rects.begin() + std::ptrdiff_t(i));
                merged = true;
                break;
            }
    }
    rects.push_back(r);
    // The ninth separate rectangle folds all of them into one, which bounds both the list and the
    // number of drawing passes.
    if (rects.size() > kMostInvalidRects) {
        CRect all;
        for (const CRect& each : rects) all.unite(each);
        rects.assign(1, all);
    }
}

void CFrame::invalidFrameRect(const CRect& rect) {
    CRect r = rect;
    r.bound(size);
    if (r.isEmpty()) return;
    {
        // Held for the list only. The back end is called after its release, so it may ask for the
        // invalid area from within that call.
        std::lock_guard<std::mutex> g(invalidMutex);
        addInvalidRect(invalidArea, r);
    }
    // Raised after the rectangle is stored, so a thread that sees the flag finds the area. There
    // are two flags because takeInvalid() and update() each use up their own.
    invalidSinceTaken.store(true, std::memory_order_release);
    invalidSinceSearch.store(true, std::memory_order_release);
    wakeDrawThreads();
    backend->invalidate(r);
}

CRect CFrame::getInvalidRect() const {
    std::lock_guard<std::mutex> g(invalidMutex);
    CRect all;
    for (const CRect& r : invalidArea) all.unite(r);
    return all;
}

std::vector<CRect> CFrame::getInvalidRects() const {
    std::lock_guard<std::mutex> g(invalidMutex);
    return invalidArea;
}

void CFrame::renderToDIB(CBitmap& target, float scale) {
    std::lock_guard<ViewLock> g(lock);
    CDrawContext ctx(target, scale);
    ctx.clear();
    CViewContainer::drawRect(&ctx, size);
    // The whole tree has just been drawn, so the pending rectangles are dropped.
    std::lock_guard<std::mutex> r(invalidMutex);
    invalidArea.clear();
}

namespace {
// One look at each visible view, descending into visible containers: adds to
// found, in tree order, every view whose isDirty() holds (a container's slot
// is null when it is not), and answers whether a dirty child overlaps the
// container's box, which is what CViewContainer::isDirty adds to its own mark.
// Nothing is cleared while looking, so every answer is the tree's state before
// the search, as when each level asked isDirty of its whole subtree.
bool findDirty(CViewContainer& container, std::vector<CView*>& found, uint64_t& visits) {
    const CRect& box = container.getViewSize();
    // Children are placed relative to their container, so its box is moved to the origin: 100 x 50
    // at 30,40 becomes 0,0,100,50.
    const CRect inside(0, 0, box.getWidth(), box.getHeight());
    bool any = false;
    for (CView* v : container.getChildren()) {
        if (!v->isVisible()) continue;
        ++visits;
        bool dirty;
        if (CViewContainer* sub = v->asViewContainer()) {
            // The place is reserved before descending so that a container comes before its
            // children. An index is kept because the vector may reallocate on the way.
            const size_t slot = found.size();
            found.push_back(sub);
            // The descent has to stand first: with the operands swapped, a container with its own
            // mark would skip its children and their marks would be missed.
            dirty = findDirty(*sub, found, visits) || sub->hasOwnMark();
            if (!dirty) found[slot] = nullptr;
        } else {
            dirty = v->isDirty();
            if (dirty) found.push_back(v);
        }
        // A dirty child outside the box stays in the list but does not make its container dirty.
        if (dirty && v->getViewSize().rectOverlap(inside)) any = true;
    }
    return any;
}
} // namespace

void CFrame::searchDirty() {
    // The list is reused between searches and holds plain pointers, so it has to be used before
    // the tree can change.
    dirtyFound.clear();
    uint64_t visits = 0;
    findDirty(*this, dirtyFound, visits);
    searchVisits.fetch_add(visits, std::memory_order_relaxed);
}

// Collects and clears all reasons for drawing without drawing itself. It walks the tree but takes
// no view lock, so the caller has to hold it. The pass flag is shared with update(): whichever
// runs first uses it up.
bool CFrame::takeInvalid() {
    // Every source is taken on each call, so none is left for the next.
    const bool requested = passRequested.exchange(false, std::memory_order_acq_rel);
    // Marks only: invalid() here would call the window back end off its thread.
    bool dirty = false;
    const uint64_t marks = dirtyMarkCount();
    // An unchanged mark count means no view was marked since the last take, so an idle frame skips
    // the walk over the tree.
    if (requested || marks != marksAtTake.load(std::memory_order_relaxed)) {
        marksAtTake.store(marks, std::memory_order_relaxed);
        searchDirty();
        for (CView* v : dirtyFound) {
            if (!v) continue;
            v->setDirty(false);
            dirty = true;
        }
    }
    const bool invalid = invalidSinceTaken.exchange(false, std::memory_order_acq_rel);
    {
        std::lock_guard<std::mutex> g(invalidMutex);
        invalidArea.clear();
    }
    return requested || dirty || invalid;
}

void CFrame::update() {
    std::lock_guard<ViewLock> g(lock);
    // Every dirty view is drawn: gestures and parameter updates on this
    // thread only mark their controls, and hand-overs from other threads
    // raise the pass flag on top.
    const bool requested = passRequested.exchange(false, std::memory_order_acq_rel);
    const bool invalidated = invalidSinceSearch.exchange(false, std::memory_order_acq_rel);
    // Read before the search: a mark made while it runs calls for the next one.
    const uint64_t marks = dirtyMarkCount();
    if (requested || invalidated || marks != marksAtSearch.load(std::memory_order_relaxed)) {
        marksAtSearch.store(marks, std::memory_order_relaxed);
        searchDirty();
        for (CView* v : dirtyFound)
            if (v) v->invalid();
        // What the search itself invalidated calls for no search of its own.
        invalidSinceSearch.store(false, std::memory_order_release);
    }
    // While the window cannot be seen the area is not taken, so it is still there to be drawn
    // later.
    if (getInvalidRect().isEmpty() || !backend->isViewable()) return;
    drawnPasses.fetch_add(1, std::memory_order_relaxed);
    // The back buffer is in device pixels; the context scales view units.
    const int w = toDevice(size.width()), h = toDevice(size.height());
    std::vector<CRect>& rects = drawnArea;
    rects.clear();
    {
        std::lock_guard<std::mutex> g(invalidMutex);
        // Taken before drawing, so whatever is invalidated meanwhile is kept for the next pass.
        rects.swap(invalidArea);
    }
    CRect dirty;
    for (const CRect& r : rects) dirty.unite(r);
    // A new back buffer holds nothing outside what is drawn now, and the
    // union is presented.
    if (!backBuffer || backBuffer->getWidth() != w || backBuffer->getHeight() != h) {
        backBuffer = std::make_unique<CBitmap>(w, h);
        rects.assign(1, dirty);
    }
    CDrawContext ctx(*backBuffer, pixelScale);
    ctx.setFillColor(kTransparentCColor);
    // Each rectangle is drawn under its own clip, so two small changes in opposite corners do not
    // redraw what lies between.
    for (const CRect& r : rects) {
        ctx.setClipRect(r);
        CViewContainer::drawRect(&ctx, r);
    }
    // The union may include parts not drawn now: after 0..10 and 90..100 it is 0..100, and the
    // middle still holds the pixels of earlier passes.
    backend->present(*backBuffer, viewToDevice(dirty));
}

CPoint CFrame::getPointerPosition() const {
    CPoint p;
    if (backend->getPointerPosition(p)) return p;
    return lastPointer;
}

void CFrame::setPointerPosition(const CPoint& screen) {
    backend->setPointerPosition(screen);
    CPoint p;
    // A back end that cannot report the pointer gets the position remembered here, so
    // getPointerPosition() returns what was set.
    if (!backend->getPointerPosition(p)) lastPointer = screen;
}

void CFrame::releaseMouseFrom(CView* view) {
    if (!view || !capturedView) return;
    std::lock_guard<ViewLock> g(lock);
    bool holds = false;
    // Follows the gesture from the captured view down through each container's pressed child. The
    // view may stand anywhere on that path; if it does not, nothing is released.
    for (CView* v = capturedView; v;) {
        if (v == view) {
            holds = true;
            break;
        }
        auto* c = dynamic_cast<CViewContainer*>(v);
        v = c ? c->getMouseDownView() : nullptr;
    }
    if (!holds) return;
    // A copy, because onMouseUp() takes its point by reference and handlers could change it. The
    // made-up button-up ends the gesture for the whole path at the last known position.
    CPoint p = lastPointer;
    onMouseUp(p, lastButtons);
}

void CFrame::onViewRemoved(CView* view) {
    if (deferredControl && view == deferredControl) {
        // An open step would make endPendingEdit() decline, and the gesture could not be ended
        // once the control is gone.
        deferredStepOpen = false;
        endPendingEdit();
    }
    // Only the pointer is cleared; a removed view gets no looseFocus() from here.
    if (focusView == view) focusView = nullptr;
    if (modalView == view) modalView = nullptr;
    if (openEntry == view) openEntry = nullptr;
    if (mouseOverView == view) mouseOverView = nullptr;
    if (capturedView == view) capturedView = nullptr;
    if (dragOwner == view) dragOwner = nullptr;
}

void CFrame::addDropType(const char* extension) {
    // Stored as given and compared with the text after the dot, so it has to be "wav" and not
    // ".wav".
    if (extension && *extension) dropTypes.emplace_back(extension);
}

std::vector<std::string> CFrame::acceptedDropFiles(const std::vector<std::string>& paths) const {
    std::vector<std::string> out;
    if (!dropActive) return out;
    for (const auto& p : paths) {
        const size_t slash = p.rfind('/'), dot = p.rfind('.');
        // The dot has to follow the last slash: "/a.b/file" has no extension. With types
        // registered such a path is refused, with none every path passes.
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        bool ok = dropTypes.empty();
        for (const auto& t : dropTypes)
            if (hasExt && strcasecmp(p.c_str() + dot + 1, t.c_str()) == 0) ok = true;
        if (ok) out.push_back(p);
    }
    return out;
}

long CFrame::runDrag(CView* owner, const CDropSource& source, const CPoint& offset, CBitmap* dragBitmap) {
    if (dragOwner) return kDropNone; // one drag at a time
    // Marks the drag as running for the length of doDrag(), so a second one started from its
    // handlers returns at once.
    dragOwner = owner;
    const long result = backend->doDrag(source, offset, dragBitmap);
    dragOwner = nullptr;
    return result;
}

CMessageResult CFrame::notify(CBaseObject* sender, const char* message) {
    if (message == kMsgLooseFocus) {
        // Only the view that holds the focus can give it up; a late message from another view
        // changes nothing.
        if (sender && sender == focusView) setFocusView(nullptr);
        return kMessageNotified;
    }
    return CViewContainer::notify(sender, message);
}

bool CFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CFrame") == 0) || CViewContainer::isTypeOf(type);
}

} // namespace VSTGUI

namespace VSTGUI {

void CFrame::beginEdit(long tag) {
    // The editor is kept as a void pointer, so it must have been passed in as a
    // VSTGUIEditorInterface pointer: this cast cannot adjust the address of another base. Without
    // an editor the gesture is reported to nobody.
    if (editor) static_cast<VSTGUIEditorInterface*>(editor)->beginEdit(tag);
}

void CFrame::endEdit(long tag) {
    if (editor) static_cast<VSTGUIEditorInterface*>(editor)->endEdit(tag);
}

// Joins steps that follow each other closely into one edit gesture. The first step calls
// beginEdit(); later steps of the same control and tag only reopen it.
void CFrame::beginEditDeferred(CControl* control) {
    if (!control) return;
    if (control == deferredControl) {
        if (control->getGestureTag() == control->getTag()) {
            deferredStepOpen = true; // the same gesture goes on
            return;
        }
        // Renamed meanwhile (a recycled table row): the old tag's gesture ends
        // and the step begins one of the new tag.
        endPendingEdit();
    }
    // The begin ends another control's pending gesture first.
    control->beginEdit();
    // Set only after beginEdit(), because ending the earlier control's gesture still needs the old
    // value.
    deferredControl = control;
    deferredStepOpen = true;
}

void CFrame::endEditDeferred(CControl* control) {
    if (!control || control != deferredControl) return; // unpaired: nothing open
    // Closes the step but not the gesture: the time is noted, and tick() calls the end unless
    // another step begins before then.
    deferredStepOpen = false;
    deferredLastStepEnd = clock->nowMs();
}

void CFrame::endPendingEdit() {
    if (!deferredControl || deferredStepOpen) return;
    CControl* c = deferredControl;
    // Cleared before endEdit(), so a handler that comes back here finds nothing pending and the
    // gesture is not ended twice.
    deferredControl = nullptr;
    c->remember(); // the end may run handlers that drop the control
    c->endEdit();
    c->forget();
}

// Has to be called regularly. Otherwise the last gesture stays open until another control begins
// one, its control is removed or the frame closes. The wait counts from the end of the latest
// step, so each new step puts the end off.
void CFrame::tick() {
    if (deferredControl && !deferredStepOpen && clock->nowMs() - deferredLastStepEnd >= kDeferredEndMs) {
        endPendingEdit();
    }
}

} // namespace VSTGUI
