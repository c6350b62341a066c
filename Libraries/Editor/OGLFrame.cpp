#include "Libraries/Editor/OGLFrame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

OGLRender::OGLRender(const VSTGUI::CRect& size, int samples, OGLFrame* f) : OpenGLView(size, samples), frame(f) {}

OGLRender::~OGLRender() { destroyGL(); } // releaseGL must run while this class still exists

void OGLRender::render() {
    const VSTGUI::CRect& r = getViewSize();
    int w = std::max(1, int(r.width() * viewportScale)), h = std::max(1, int(r.height() * viewportScale));
    if (!context || context->getDeviceWidthGL() != w || context->getDeviceHeightGL() != h) {
        context = std::make_unique<CGLContext>(w, h, viewportScale);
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

void OGLRender::releaseGL() { context.reset(); }

bool OGLRender::readBack(VSTGUI::CBitmap& target) {
    VSTGUI::GLSurface* s = getSurface();
    if (!s || !target.getPixels()) return false;
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    if (!s->makeCurrent()) return false;
    bool ok = s->readPixels(target.getPixels(), target.getStride());
    s->doneCurrent();
    return ok;
}

OGLFrame::OGLFrame(const VSTGUI::CRect& size, void* systemWindow, void* editor, iVSTFrameCallbackInterface* callback,
                   int flag, int samples, std::unique_ptr<VSTGUI::FrameBackend> backend)
    : CGFrame(size, systemWindow, editor, flag, callback, std::move(backend)) {
    std::lock_guard<VSTGUI::ViewLock> g(viewLock());
    render = new OGLRender(VSTGUI::CRect(0, 0, size.width(), size.height()), samples, this);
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

VSTGUI::CMouseEventResult OGLFrame::onMouseDown(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CGFrame::onMouseDown(p, buttons);
}

VSTGUI::CMouseEventResult OGLFrame::onMouseUp(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CFrame::onMouseUp(p, buttons);
}

VSTGUI::CMouseEventResult OGLFrame::onMouseMoved(VSTGUI::CPoint& where, const long& buttons) {
    VSTGUI::CPoint p = toView(where);
    return CFrame::onMouseMoved(p, buttons);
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

float OGLFrame::getZoom() const { return zoom / (render ? render->systemFactor : 1.0f); }

void OGLFrame::setZoom(float z) {
    if (!(z > 0)) return;
    zoom = z;
    inverseScaleX = inverseScaleY = 1.0f / (zoom * pixelScaleCopy);
}

void OGLFrame::drawGL(CGLContext* context) {
    if (render && (render->pixelScale != pixelScaleCopy || render->systemFactor != systemFactorCopy)) {
        pixelScaleCopy = render->pixelScale;
        systemFactorCopy = render->systemFactor;
        if (!zoomFixed) zoom /= systemFactorCopy;
        inverseScaleX = inverseScaleY = 1.0f / (zoom * pixelScaleCopy);
    }
    CViewContainer::drawRect(context, getViewSize());
}

CGFrame* createGLFrame(void* editor, iVSTFrameCallbackInterface* callback, const VSTGUI::CRect& rect,
                       void* parentWindow, int flag, std::unique_ptr<VSTGUI::FrameBackend> backend) {
    static std::once_flag hookOnce;
    std::call_once(hookOnce, [] { drawBitmapHook = glDrawBitmapHook; });
    auto* frame = new OGLFrame(rect, parentWindow, editor, callback, flag, 0, nullptr);
    if (frame->render) return frame;
    frame->forget();
    return new CGFrame(rect, parentWindow, editor, flag, callback, std::move(backend));
}
