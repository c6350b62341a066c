#include "Libraries/Adapter/VST3WrapEditorView.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "Libraries/Plugin/HostedEditor.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "platform/os/RunLoop.h"
#include "platform/vst2/AEffEditor.h"

using namespace Steinberg;

// The host's IRunLoop as our RunLoop. Each entry is a small handler object the
// host holds a reference on; after every callback the adapter sends the host
// calls that were queued while the editor held its view lock.
class HostRunLoop : public sorvane::loop::RunLoop {
public:
    HostRunLoop(Linux::IRunLoop* host, VST3Wrap* wrap) : host(host), wrap(wrap) {}
    ~HostRunLoop() override { clear(); }

    int watchDescriptor(int fd, Callback onReadable) override {
        if (fd < 0 || !onReadable) return 0;
        auto* e = new Entry(this, std::move(onReadable));
        if (host->registerEventHandler(e, fd) != kResultOk) {
            e->release();
            return 0;
        }
        e->isTimer = false;
        return add(e);
    }
    int addTimer(int intervalMs, Callback onTimer) override {
        if (intervalMs <= 0 || !onTimer) return 0;
        auto* e = new Entry(this, std::move(onTimer));
        if (host->registerTimer(e, Linux::TimerInterval(intervalMs)) != kResultOk) {
            e->release();
            return 0;
        }
        return add(e);
    }
    void remove(int id) override {
        auto it = entries.find(id);
        if (it == entries.end()) return;
        Entry* e = it->second;
        entries.erase(it);
        e->owner = nullptr; // a call already on its way does nothing
        if (e->isTimer) host->unregisterTimer(e);
        else host->unregisterEventHandler(e);
        e->release();
    }
    void clear() {
        while (!entries.empty()) remove(entries.begin()->first);
    }
    size_t size() const { return entries.size(); }

private:
    class Entry : public Linux::IEventHandler, public Linux::ITimerHandler {
    public:
        Entry(HostRunLoop* owner, Callback cb) : owner(owner), callback(std::move(cb)) {}
        void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { fire(); }
        void PLUGIN_API onTimer() override { fire(); }
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
            if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid) ||
                FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
                addRef();
                *obj = static_cast<Linux::IEventHandler*>(this);
                return kResultOk;
            }
            if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
                addRef();
                *obj = static_cast<Linux::ITimerHandler*>(this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return ++refs; }
        uint32 PLUGIN_API release() override {
            const uint32 left = --refs;
            if (left == 0) delete this;
            return left;
        }
        void fire() {
            if (!owner) return;
            addRef(); // the callback may remove this entry
            HostRunLoop* o = owner;
            Callback cb = callback;
            cb();
            o->wrap->flushHandlerCalls();
            release();
        }
        HostRunLoop* owner;
        Callback callback;
        bool isTimer = true;

    private:
        virtual ~Entry() = default;
        std::atomic<uint32> refs{1};
    };

    int add(Entry* e) {
        entries[nextId] = e;
        return nextId++;
    }

    Linux::IRunLoop* host;
    VST3Wrap* wrap;
    std::map<int, Entry*> entries;
    int nextId = 1;
};

// The editor's frame link: message 1 resizes the host's window, message 4
// re-paces the tick; every message is answered 0 (so the view never takes a
// click).
class VST3WrapEditorView::FrameLink : public iVSTFrameCallbackInterface {
public:
    explicit FrameLink(VST3WrapEditorView* view) : view(view) {}
    int message(int what, int) override {
        if (what == 1) view->frameChanged(1);
        if (what == 4) view->paceTick();
        return 0;
    }

private:
    VST3WrapEditorView* view;
};

namespace {

constexpr int kVirtualKeyTab = 2; // the kit's VKEY_TAB

ViewRect rectOf(AEffEditor* editor) {
    ERect* r = nullptr;
    if (editor && editor->getRect(&r) && r) return ViewRect(r->left, r->top, r->right, r->bottom);
    return ViewRect(0, 0, 0, 0);
}

bool sameSize(const ViewRect& a, const ViewRect& b) {
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

} // namespace

VST3WrapEditorView::VST3WrapEditorView(VST3Wrap* controller, AEffEditor* editor)
    : EditorView(controller), wrap(controller), editor(editor), hosted(dynamic_cast<HostedEditor*>(editor)),
      link(std::make_unique<FrameLink>(this)) {
    rect = rectOf(editor);
}

VST3WrapEditorView::~VST3WrapEditorView() {
    if (systemWindow) removed();
}

tresult PLUGIN_API VST3WrapEditorView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultOk : kNotImplemented;
}

tresult PLUGIN_API VST3WrapEditorView::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultOk || systemWindow) return kResultFalse;
    Linux::IRunLoop* hostLoop = nullptr;
    if (!plugFrame || plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) != kResultOk ||
        !hostLoop) {
        // Without the host's loop the window would never get its events.
        std::fprintf(stderr, "Sorvane: the host offers no IRunLoop; the editor is not opened\n");
        return kResultFalse;
    }
    lastRequest = ViewRect(0, 0, 0, 0);
    loop = std::make_unique<HostRunLoop>(hostLoop, wrap);
    hostLoop->release(); // the host's frame outlives the attachment
    tickMs = kIdleMs;
    tickId = loop->addTimer(tickMs, [this] { uiTick(); });
    wrap->setRunLoopActive(tickId != 0);
    // Host calls that start while the editor holds its view lock wait for
    // the end of the run-loop callback that holds it.
    wrap->setHandlerCallDeferral([this] { return hosted && hosted->viewLockHeldHere(); });
    if (hosted) {
        hosted->setFrameDelegate(link.get());
        hosted->openWithFrameFlag(parent, 0);
        hosted->setRunLoop(loop.get());
        // A scale the host gave before attaching had no frame to act on.
        if (contentScale != 1.f) hosted->setZoom(contentScale);
    } else {
        editor->open(parent);
    }
    systemWindow = parent;
    frameChanged(1);
    return kResultOk;
}

tresult PLUGIN_API VST3WrapEditorView::removed() {
    if (!systemWindow) return kResultFalse;
    // The descriptor and timers go before the editor closes.
    if (hosted) hosted->setRunLoop(nullptr);
    if (loop) loop->clear();
    loop.reset();
    tickId = 0;
    wrap->setRunLoopActive(false);
    wrap->setHandlerCallDeferral(nullptr);
    if (hosted) hosted->setFrameDelegate(nullptr);
    editor->close();
    wrap->flushHandlerCalls();
    systemWindow = nullptr;
    return kResultOk;
}

void VST3WrapEditorView::uiTick() {
    wrap->flushHandlerCalls();
    editor->idle();
    paceTick(); // the idle may have found the window hidden
}

void VST3WrapEditorView::paceTick() {
    if (!hosted || !loop || !tickId) return;
    const int wanted = hosted->idlePeriodMs();
    if (wanted == tickMs) return;
    // From the tick's own callback too: the loop lets a callback remove itself.
    loop->remove(tickId);
    tickMs = wanted;
    tickId = loop->addTimer(tickMs, [this] { uiTick(); });
    wrap->setRunLoopActive(tickId != 0);
}

tresult PLUGIN_API VST3WrapEditorView::onWheel(float distance) {
    return editor->onWheel(distance) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapEditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    // Tab stays with the host, which moves its own focus.
    if ((keyCode & 0xFF) == kVirtualKeyTab) return kResultFalse;
    VstKeyCode code{static_cast<int32_t>(key), static_cast<unsigned char>(keyCode & 0xFF),
                    static_cast<unsigned char>(modifiers & 0xFF)};
    return editor->onKeyDown(code) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3WrapEditorView::onSize(ViewRect* newSize) {
    if (newSize) rect = *newSize;
    return kResultOk;
}

tresult PLUGIN_API VST3WrapEditorView::setContentScaleFactor(ScaleFactor factor) {
    contentScale = factor;
    if (hosted) hosted->setZoom(factor); // the editor sizes itself through message 1
    return kResultOk;
}

tresult PLUGIN_API VST3WrapEditorView::findParameter(int32 x, int32 y, Vst::ParamID& resultTag) {
    int tag = -1;
    // The host's point is in the view's pixels, which the content scale (and
    // on a zoomed frame the free zoom) enlarges.
    const float scale = hosted ? hosted->windowPixelsPerUnit() : 1.f;
    if (hosted && scale > 0.f)
        hosted->getTagAtPoint(static_cast<int>(float(x) / scale), static_cast<int>(float(y) / scale), tag);
    resultTag = static_cast<Vst::ParamID>(tag);
    return kResultOk;
}

void VST3WrapEditorView::frameChanged(int32_t reason) {
    if (reason != 1 || !plugFrame) return;
    ViewRect size = rectOf(editor);
    float scale = hosted ? hosted->getZoom() : 1.f;
    if (std::strncmp(wrap->getHostName(), "Ableton", 7) == 0) scale = 1.f;
    ViewRect wanted(0, 0, static_cast<int32>(size.getWidth() * scale), static_cast<int32>(size.getHeight() * scale));
    if (wanted.getWidth() <= 0 || wanted.getHeight() <= 0) return;
    // The editor sends message 1 after every relayout; a size the host has
    // already taken (it called onSize with it) is not asked for again.
    if (sameSize(wanted, lastRequest) && sameSize(wanted, rect)) return;
    lastRequest = wanted;
    plugFrame->resizeView(this, &wanted);
}

tresult PLUGIN_API VST3WrapEditorView::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, Vst::IParameterFinder::iid)) {
        addRef();
        *obj = static_cast<Vst::IParameterFinder*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        addRef();
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    return EditorView::queryInterface(iid, obj);
}
