#include "Libraries/Editor/OGLFrame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Libraries/Editor/VGEditor.h"
#include "platform/gui/COptionMenu.h"

OGLRender::OGLRender(const VSTGUI::CRect& size, int samples, OGLFrame* f) : OpenGLView(size, samples), frame(f) {}

OGLRender::~OGLRender() { destroyGL(); } // releaseGL must run while this class still exists

void OGLRender::render() {
    const VSTGUI::CRect& r = getViewSize();
    int w = std::max(1, int(r.width() * viewportScale)), h = std::max(1, int(r.height() * viewportScale));
    // View units to pixels: the frame's zoom times the pixel scale. A new
    // scale makes a new context, so fonts and textures are made afresh.
    const float scale = viewportScale * (frame ? frame->getZoom() : 1.0f) * pixelScale;
    if (!context || context->getDeviceWidthGL() != w || context->getDeviceHeightGL() != h ||
        context->drawScale != scale) {
        context.reset();
        context = std::make_unique<CGLContext>(w, h, scale);
    }
    if (resetTextures.exchange(false)) context->releaseTextures();
    context->beginFrame(true);
    glViewport(0, -int(viewportScale * viewportShift), w, h);
    context->setOffset(VSTGUI::CPoint());
    context->setClipRect(frame ? frame->getViewSize() : VSTGUI::CRect(0, 0, 1000, 1000));
    context->oversample = viewportScale;
    context->pixelScale = pixelScale;
    context->systemFactor = systemFactor;
    if (frame) frame->drawGL(context.get());
}

bool OGLRender::frameWanted() {
    // Every source is asked each round, so none piles up.
    bool wanted = frame && frame->takeInvalid();
    VSTGUI::GLSurface* s = getSurface();
    if (s && s->takeExposed()) wanted = true;
    if (!context || resetTextures.load()) {
        wanted = true;
    } else {
        const VSTGUI::CRect& r = getViewSize();
        const int w = std::max(1, int(r.width() * viewportScale)), h = std::max(1, int(r.height() * viewportScale));
        const float scale = viewportScale * (frame ? frame->getZoom() : 1.0f) * pixelScale;
        if (context->getDeviceWidthGL() != w || context->getDeviceHeightGL() != h || context->drawScale != scale)
            wanted = true;
    }
    if (frame && (pixelScale != frame->pixelScaleCopy || systemFactor != frame->systemFactorCopy)) wanted = true;
    // An open entry's caret blinks.
    auto* edit = frame ? dynamic_cast<VSTGUI::CTextEdit*>(frame->getFocusView()) : nullptr;
    if (edit && edit->isOpen()) wanted = true;
    if (!(wanted || owed)) {
        if (quietRounds < kQuietAfterRounds) ++quietRounds;
        return false;
    }
    quietRounds = 0;
    // Nothing is drawn where it cannot be seen; what was wanted meanwhile is
    // drawn once it can.
    const bool seen = (!frame || !frame->getBackend().knownHidden()) && (!s || s->shown());
    owed = !seen;
    return seen;
}

bool OGLRender::hidden() const { return owed || (frame && frame->getBackend().knownHidden()); }

int OGLRender::roundMs() {
    if (hidden()) return kHiddenRoundMs;
    return quiet() ? kQuietRoundMs : kRoundMs;
}

// Quiet rounds only: while hidden nothing is drawn anyway, and while busy the
// rounds stay 16 ms apart however often marks come (a drag marks at the
// pointer's rate).
bool OGLRender::roundEndsAtWake() { return !hidden() && quiet(); }

int OGLRender::roundLingerMs() { return frame && frame->getBackend().knownHidden() ? kHiddenLingerMs : 0; }

void OGLRender::releaseGL() { context.reset(); }

bool OGLRender::readBack(VSTGUI::CBitmap& target) {
    VSTGUI::GLSurface* s = getSurface();
    if (!s || !target.getPixels()) return false;
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    if (!s->makeCurrent()) return false;
    bool ok = s->readPixels(target.getPixels(), target.getStride(), target.getWidth(), target.getHeight());
    s->doneCurrent();
    return ok;
}

OGLFrame::OGLFrame(const VSTGUI::CRect& size, void* systemWindow, void* editor, iVSTFrameCallbackInterface* callback,
                   int flag, int samples, std::unique_ptr<VSTGUI::FrameBackend> backend)
    : CGFrame(size, systemWindow, editor, flag, callback, std::move(backend)) {
    // A window back end opens first, so that the GL window becomes its child.
    if (systemWindow && !dynamic_cast<VSTGUI::HeadlessBackend*>(&getBackend())) open(systemWindow);
    std::lock_guard<VSTGUI::ViewLock> g(viewLock());
    render = new OGLRender(VSTGUI::CRect(0, 0, size.width(), size.height()), samples, this);
    // The editor's idle work runs on the render thread, inside the frame's lock.
    // The thread starts below, before the editor has stored this frame and
    // built its layout: until the editor is open its idle work waits.
    render->setIdleWork([this] {
        auto* ed = static_cast<VSTGUI::VSTGUIEditorInterface*>(getEditor());
        if (!ed) return;
        if (auto* vg = dynamic_cast<VGEditor*>(ed); vg && !vg->isOpened()) return;
        ed->doIdleStuff();
    });
    addView(render); // attaching creates the GL surface and starts the thread
    if (!render->isGLCreated()) {
        removeView(render, true);
        render = nullptr;
    }
}

OGLFrame::~OGLFrame() {
    // The base destructor cannot reach our removeAll: stop the thread here.
    if (render) render->destroyGL();
    std::lock_guard<VSTGUI::ViewLock> g(viewLock());
    CFrame::removeAll(true);
    render = nullptr;
}

bool OGLFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "OGLFrame") == 0) || CGFrame::isTypeOf(type);
}

VSTGUI::CPoint OGLFrame::toView(const VSTGUI::CPoint& p) const {
    float f = render ? render->systemFactor : 1.0f;
    return VSTGUI::CPoint(p.h * f * inverseScaleX, p.v * f * inverseScaleY);
}

long OGLFrame::onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    return CGFrame::onDragEnter(drag, toDragView(where));
}

long OGLFrame::onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    return CGFrame::onDragMove(drag, toDragView(where));
}

void OGLFrame::onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    CGFrame::onDragLeave(drag, toDragView(where));
}

bool OGLFrame::onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) {
    return CGFrame::onDrop(drag, toDragView(where));
}

VSTGUI::CMouseEventResult OGLFrame::onMouseDown(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CGFrame::onMouseDown(p, buttons);
}

VSTGUI::CMouseEventResult OGLFrame::onMouseUp(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CGFrame::onMouseUp(p, buttons);
}

VSTGUI::CMouseEventResult OGLFrame::onMouseMoved(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CGFrame::onMouseMoved(p, buttons);
}

bool OGLFrame::onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                       const long& buttons) {
    return CGFrame::onWheel(toView(where), axis, distance, buttons);
}

bool OGLFrame::removeAll(bool withForget) {
    // Joined before any view goes (and never while waiting on the lock).
    if (render) render->destroyGL();
    render = nullptr;
    return CGFrame::removeAll(withForget);
}

bool OGLFrame::setSize(float width, float height, bool invalidate) {
    std::lock_guard<VSTGUI::ViewLock> g(viewLock());
    float w = width * pixelScaleCopy, h = height * pixelScaleCopy;
    setViewSize(VSTGUI::CRect(std::min(0.0f, w), std::min(0.0f, h), std::max(0.0f, w), std::max(0.0f, h)), invalidate);
    if (render) {
        render->setViewSize(VSTGUI::CRect(std::min(0.0f, w), std::min(0.0f, h), std::max(0.0f, w), std::max(0.0f, h)),
                            invalidate);
        render->requestTextureReset();
    }
    return true;
}

bool OGLFrame::setPosition(VSTGUI::CCoord x, VSTGUI::CCoord y) {
    CGFrame::setPosition(x, y);
    if (render && !getBackend().getNativeWindow()) render->setWindowPosition(int(x), int(y));
    return true;
}

float OGLFrame::getZoom() const { return zoom / (render ? render->systemFactor : 1.0f); }

float OGLFrame::setZoom(float z) {
    if (z > 0) {
        zoom = z;
        inverseScaleX = inverseScaleY = 1.0f / (zoom * pixelScaleCopy);
    }
    return zoom * pixelScaleCopy;
}

void OGLFrame::drawGL(CGLContext* context) {
    if (render && (render->pixelScale != pixelScaleCopy || render->systemFactor != systemFactorCopy)) {
        pixelScaleCopy = render->pixelScale;
        systemFactorCopy = render->systemFactor;
        if (!zoomFixed) zoom /= systemFactorCopy;
        inverseScaleX = inverseScaleY = 1.0f / (zoom * pixelScaleCopy);
        if (auto* ed = dynamic_cast<VGEditor*>(static_cast<VSTGUI::VSTGUIEditorInterface*>(getEditor())))
            ed->setZoom(render->pixelScale);
    }
    // An open text entry draws itself with the views, as in a software frame.
    CViewContainer::drawRect(context, getViewSize());
}

namespace {
// Popups are placed in window pixels: a zoomed OpenGL frame's view units are
// scaled by its zoom and pixel scale (the inverse of OGLFrame::toView).
void zoomedPopupPosition(VSTGUI::CFrame* frame, VSTGUI::CPoint& where) {
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    if (!ogl) return;
    const float scale = ogl->getZoom() * ogl->pixelScaleCopy;
    where.h *= scale;
    where.v *= scale;
}
} // namespace

CGFrame* createGLFrame(void* editor, iVSTFrameCallbackInterface* callback, const VSTGUI::CRect& rect,
                       void* parentWindow, int flag, const FrameBackendFactory& makeBackend) {
    static std::once_flag hookOnce;
    std::call_once(hookOnce, [] {
        drawBitmapHook = glDrawBitmapHook;
        VSTGUI::popupPositionHook = zoomedPopupPosition;
    });
    auto* frame = new OGLFrame(rect, parentWindow, editor, callback, flag, 0, makeBackend ? makeBackend() : nullptr);
    if (frame->render) return frame;
    frame->forget(); // closes its window too
    return new CGFrame(rect, parentWindow, editor, flag, callback, makeBackend ? makeBackend() : nullptr);
}
