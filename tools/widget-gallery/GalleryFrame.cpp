/*
 * Builds the frame a fixture is drawn in and carries it through drawing passes, PNG output and
 * statistics on either back end. makeGalleryFrame settles the back end once; runPass,
 * writeGalleryPng and printStats then ask glFrame, which goes by the real type of g.frame, so the
 * frame must be stored there before they are called. runPass adds its count and render times to g,
 * where printStats finds them.
 */
#include "tools/widget-gallery/GalleryFrame.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/OGLFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tools/widget-gallery/Fixture.h"
#ifdef SORVANE_GALLERY_WINDOW
#include "tools/widget-gallery/GalleryWindow.h"
#endif

using namespace VSTGUI;

namespace gallery {

namespace {

// Null means the software path, and the functions below branch on exactly that.
OGLFrame* glFrame(const Gallery& g) { return dynamic_cast<OGLFrame*>(g.frame); }

// Counts depth first. A frame-internal view is skipped together with its subtree, so both back
// ends give the same number for the same fixture.
int countViews(const CViewContainer* c) {
    int n = 0;
    for (const CView* v : c->getChildren()) {
        if (isFrameInternal(v)) continue;
        ++n;
        if (auto* sub = dynamic_cast<const CViewContainer*>(v)) n += countViews(sub);
    }
    return n;
}

CColor colourOf(uint32_t rgb) { return CColor{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}; }

} // namespace

// Tries the window first, then OpenGL, then software. A window that cannot be made ends the
// process with status 2, whereas a failed OpenGL start falls through to the software frame.
CFrame* makeGalleryFrame(Gallery& g, float width, float height) {
    const CRect size(0, 0, width, height);
#ifdef SORVANE_GALLERY_WINDOW
    if (g.choice.window) {
        if (CFrame* f = makeWindowFrame(g, width, height)) return f;
        std::exit(2);
    }
#endif
    if (g.choice.gl) {
        std::string why;
        if (eglHeadlessAvailable(&why)) {
            // Frames are stepped by the gallery's passes, not by a render thread.
            OpenGLView::setManualStepping(true);
            drawBitmapHook = glDrawBitmapHook;
            openGLEnabled = true;
            auto* f = new OGLFrame(size, nullptr, nullptr, nullptr, 0, 0);
            // The constructor has no return value, so a null render is how a failed start shows.
            if (f->render) {
                f->setClock(&g.clock);
                f->setBackgroundColor(colourOf(g.background));
                if (g.choice.scale != 1) {
                    // Zoom and size go together: a 200x100 fixture at scale 2 gets a 400x200
                    // frame, while its views keep their own units.
                    f->setZoom(g.choice.scale);
                    f->setSize(width * g.choice.scale, height * g.choice.scale);
                }
                return f;
            }
            f->forget();
            why = "the OpenGL frame did not start";
        }
        std::fprintf(stderr, "widget_gallery: OpenGL unavailable (%s), drawn in software\n", why.c_str());
        // Clearing the choice keeps g.choice in line with the back end really in use.
        g.choice.gl = false;
    }
    auto* f = new CFrame(size, nullptr, nullptr, nullptr, &g.clock);
    f->setBackgroundColor(colourOf(g.background));
    return f;
}

bool drawsWithGL(const Gallery& g) { return glFrame(g) != nullptr; }

bool isFrameInternal(const CView* v) { return v && v->isTypeOf("OpenGLView"); }

void runPass(Gallery& g) {
    g.frame->processUiQueue();
    {
        // The lock covers the tick alone: queued work runs before it is taken, and drawing starts
        // after the scope has released it.
        std::lock_guard<ViewLock> lock(g.frame->viewLock());
        g.frame->tick();
    }
    ++g.passes;
    if (OGLFrame* f = glFrame(g)) {
        // The whole tree is drawn every frame; a hand-over needs no invalidation.
        f->render->stepFrame();
        g.renderTotalUs += f->render->lastRenderMicros();
        g.renderWorstUs = std::max(g.renderWorstUs, uint64_t(f->render->lastRenderMicros()));
        return;
    }
    g.frame->update();
}

// With a zoom of 2, the script point (10, 5) becomes (20, 10); in software it stays as it is.
CPoint toFrameEvent(const Gallery& g, const CPoint& p) {
    // The OpenGL frame takes window pixels and turns them back into view units.
    if (OGLFrame* f = glFrame(g)) return CPoint(p.h * f->getViewZoom(), p.v * f->getViewZoom());
    return p;
}

bool writeGalleryPng(Gallery& g, const std::string& path) {
    std::unique_ptr<CBitmap> bm;
    if (OGLFrame* f = glFrame(g)) {
        // What the frame shows now, drawn afresh (no UI tick: time stands still).
        f->render->stepFrame();
        const CRect r = f->render->getViewSize();
        bm = std::make_unique<CBitmap>(int(r.width()), int(r.height()));
        if (!f->render->readBack(*bm)) {
            std::fprintf(stderr, "%s: cannot read the OpenGL frame back\n", path.c_str());
            return false;
        }
    } else {
        const CRect r = g.frame->getViewSize();
        // The software frame keeps its size in view units, so the scale is applied here: 300x200
        // at 1.5 gives a 450x300 bitmap. The OpenGL branch takes the render view's size as it is.
        bm = std::make_unique<CBitmap>(int(r.width() * g.choice.scale), int(r.height() * g.choice.scale));
        std::lock_guard<ViewLock> lock(g.frame->viewLock());
        g.frame->renderToDIB(*bm, g.choice.scale);
    }
    PngImage img = PngImage::fromPremultipliedBGRA(bm->getPixels(), bm->getWidth(), bm->getHeight(), bm->getStride());
    std::string err;
    if (!writePngFile(path, img, &err)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), err.c_str());
        return false;
    }
    return true;
}

void printStats(const Gallery& g) {
    const OGLFrame* f = glFrame(g);
    const CRect r = g.frame->getViewSize();
    // Without this the window size would be multiplied twice for OpenGL. The mean above is 0 when
    // no pass has run, which also avoids dividing by zero.
    const double scale = f ? 1.0 : double(g.choice.scale); // the OpenGL frame is zoomed already
    std::printf("backend %s\n", f ? "gl" : "sw");
    std::printf("frames %llu\n", (unsigned long long)(f ? f->render->framesDrawn() : 0));
    if (f) {
        std::printf("render_us_mean %llu\nrender_us_max %llu\n",
                    (unsigned long long)(g.passes ? g.renderTotalUs / g.passes : 0),
                    (unsigned long long)g.renderWorstUs);
    }
    std::printf("scale %g\nwindow %dx%d\nviews %d\npasses %llu\n", double(g.choice.scale), int(r.width() * scale),
                int(r.height() * scale), countViews(g.frame), (unsigned long long)g.passes);
}

} // namespace gallery
