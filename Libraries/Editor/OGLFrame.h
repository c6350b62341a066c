// The OpenGL-drawn editor frame: a CGFrame whose own child is an OGLRender that
// draws the whole view tree through a CGLContext on the render thread.
// createGLFrame answers a software CGFrame when OpenGL cannot start.
// Threading: built, resized and torn down on the UI thread; drawn on the
// render thread under the view lock.
#pragma once

#include <functional>
#include <memory>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/OpenGL/OpenGLView.h"
#include "Libraries/Widgets/iZoomedFrame.h"

class OGLFrame;

class OGLRender : public OpenGLView {
public:
    OGLRender(const VSTGUI::CRect& size, int multisampleCount, OGLFrame* frame);
    ~OGLRender() override;
    void render() override;
    // A round draws only when something in the frame was invalidated, its
    // size, scale or textures changed, its window was exposed or a text
    // entry's caret blinks, and never while the window cannot be seen.
    bool frameWanted() override;
    // 16 ms; once kQuietAfterRounds rounds in a row wanted nothing, the idle
    // work's period (kQuietRoundMs), ended early by a wake; 100 ms while the
    // window is not seen. While its back end knows the window hidden (and
    // wakes the drawing threads when it shows again) a round lingers up to
    // kHiddenLingerMs more, until a wake: a hidden editor's render thread
    // wakes about once a second for its idle work, or at a mark (the
    // engine's notices), at most ten times a second. An open entry's caret
    // is wanted each round, so it keeps 16 ms.
    int roundMs() override;
    bool roundEndsAtWake() override;
    int roundLingerMs() override;
    static constexpr int kRoundMs = 16, kQuietRoundMs = 33, kHiddenRoundMs = 100, kHiddenLingerMs = 900;
    static constexpr int kQuietAfterRounds = 16;
    void releaseGL() override;
    void requestTextureReset() {
        resetTextures = true;
        VSTGUI::wakeDrawThreads();
    }
    // The last frame drawn, read back (UI thread; target sized like the view x viewportScale).
    bool readBack(VSTGUI::CBitmap& target);
    CGLContext* getContext() const { return context.get(); }

private:
    OGLFrame* frame;
    std::unique_ptr<CGLContext> context;
    std::atomic<bool> resetTextures{false};
    bool owed = false; // render thread: wanted while the window could not be seen
    int quietRounds = 0; // render thread: rounds in a row that wanted nothing
    bool hidden() const;
    bool quiet() const { return quietRounds >= kQuietAfterRounds; }
};

class OGLFrame : public CGFrame, public iZoomedFrame {
public:
    OGLFrame(const VSTGUI::CRect& size, void* systemWindow, void* editor, iVSTFrameCallbackInterface* callback,
             int platformViewFlag, int multisampleCount,
             std::unique_ptr<VSTGUI::FrameBackend> backend = nullptr);
    ~OGLFrame() override;

    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    // Drag points arrive in window pixels and are scaled by the drag factor
    // before the frame's own handling.
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // Stops the render thread first, then removes the views.
    bool removeAll(bool withForget = true) override;
    bool isTypeOf(const char* type) const override;

    // Frame size in view units times the pixel scale; the render view follows
    // and drops its textures at its next frame.
    bool setSize(float width, float height, bool invalidate = true);
    // The frame's window moved in its parent. A GL window made on the parent
    // itself (no frame window) is placed there; one inside the frame's own
    // window stays at its origin and moves with it.
    bool setPosition(VSTGUI::CCoord x, VSTGUI::CCoord y) override;
    float getZoom() const;
    float getRenderScale() const { return render ? render->systemFactor : 1.0f; }
    // Window pixels to view units.
    VSTGUI::CPoint toView(const VSTGUI::CPoint& p) const;
    VSTGUI::CPoint toDragView(const VSTGUI::CPoint& p) const {
        return VSTGUI::CPoint(p.h * getDragFactor(), p.v * getDragFactor());
    }
    // Window pixels to view units for drag and drop (both coordinates).
    float getDragFactor() const {
        return (render ? render->systemFactor : 1.0f) / (pixelScaleCopy * zoom);
    }
    // Window pixels per view unit, the inverse of the mapping toView applies.
    float getViewZoom() const override { return 1.0f / getDragFactor(); }
    // The free zoom; answers it times the pixel scale.
    float setZoom(float z);
    void drawGL(CGLContext* context);

    OGLRender* render = nullptr;
    float zoom = 1;
    bool zoomFixed = false;
    float pixelScaleCopy = 1, systemFactorCopy = 1;
    float inverseScaleX = 1, inverseScaleY = 1;
};

// The editor's frame: OpenGL when it can start, software otherwise. Each
// frame tried gets a back end from makeBackend (null: headless); with a window
// back end the GL window is a child of the frame's own window.
using FrameBackendFactory = std::function<std::unique_ptr<VSTGUI::FrameBackend>()>;
CGFrame* createGLFrame(void* editor, iVSTFrameCallbackInterface* callback, const VSTGUI::CRect& rect,
                       void* parentWindow, int platformViewFlag, const FrameBackendFactory& makeBackend = nullptr);
