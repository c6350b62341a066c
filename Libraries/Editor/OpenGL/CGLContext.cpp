/*
 * Draws lines, rectangles, polygons, bitmaps and text through fixed-function OpenGL. Coordinates
 * arrive in view units, gain the context's offset to become absolute, are cut to the absolute
 * clip, and are multiplied by drawScale into device pixels. Lines and rectangles gather pixel
 * boxes that flushBoxes draws in one colour, while queueBitmap gathers textured quads until
 * another draw flushes them. That flush keeps the painting order, so each drawing path has to run
 * it before issuing its own GL calls. beginFrame comes first in a frame, since it sets the
 * projection and blending the rest relies on.
 */
#include "Libraries/Editor/OpenGL/CGLContext.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "Libraries/TrueType/Text.h"

using VSTGUI::CColor;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Read only when a texture is created, so a change leaves existing textures with the filter they
// were made with.
std::atomic<bool> linearFilter{false};

// Scales the colour by its alpha to suit the GL_ONE source factor set in beginFrame. Integer
// division truncates: red 200 at alpha 128 becomes 25600 / 255 = 100.
void premultipliedColour(const CColor& c) {
    glColor4ub(uint8_t(c.red * c.alpha / 255), uint8_t(c.green * c.alpha / 255), uint8_t(c.blue * c.alpha / 255),
               c.alpha);
}

// One quad of the bound texture at premultiplied alpha, corners and texture
// coordinates in the same order; unbinds the texture after.
void drawBoundTexture(const float (&corners)[8], const float (&texCoords)[8], uint8_t alpha) {
    // The texels are already premultiplied, so fading has to scale colour and alpha by the same
    // factor; hence alpha in all four channels.
    glColor4ub(alpha, alpha, alpha, alpha);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, corners);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

void setGLTextureFilterLinear(bool linear) { linearFilter = linear; }

namespace {

// drawText's OpenGL branches.
class ContextTextBackend : public GLTextBackend {
public:
    // Returns false for a context that is not a CGLContext and leaves both outputs untouched. The
    // two methods below cast without a check, so they may be called only with a context accepted
    // here.
    bool scalesOf(VSTGUI::CDrawContext* context, float& drawScale, float& oversample) override {
        auto* gl = dynamic_cast<CGLContext*>(context);
        if (!gl) return false;
        drawScale = gl->drawScale;
        oversample = gl->oversample;
        return true;
    }
    void drawTextTT(VSTGUI::CDrawContext* context, const char* text, const CPoint& point, const TTFont* font,
                    uint32_t colour, float pixelHeight, float glowRadius) override {
        static_cast<CGLContext*>(context)->drawTextTT(text, point, font, colour, pixelHeight, glowRadius);
    }
    void drawBitmap(VSTGUI::CDrawContext* context, CDIB* bitmap, const CRect& dest, const CPoint& sourceOffset,
                    float scale, uint8_t alpha) override {
        static_cast<CGLContext*>(context)->drawBitmap(bitmap, dest, sourceOffset, scale, alpha, 1);
    }
};

// Runs from every CGLContext constructor but registers the backend only once, even with contexts
// made on several threads. The backend is a function-local static, so the registered pointer
// outlives each context.
void installTextBackend() {
    static std::once_flag once;
    static ContextTextBackend backend;
    std::call_once(once, [] { setGLTextBackend(&backend); });
}

} // namespace

// A zero or negative scale becomes 1, which keeps the divisions by drawScale valid. The first clip
// is the whole viewport in view units: 800 pixels at scale 2 give a clip 400 wide.
CGLContext::CGLContext(int w, int h, float scale)
    : VSTGUI::CDrawContext(nullptr, 0, 0, 0, scale), drawScale(scale > 0 ? scale : 1), deviceWidth(w),
      deviceHeight(h) {
    clip = CRect(0, 0, w / drawScale, h / drawScale);
    defaultFont = getFont("OpenSans-Regular");
    installTextBackend();
}

// Needs the GL context current, because fonts, live textures and those left by dead bitmaps are
// all deleted here.
CGLContext::~CGLContext() {
    releaseFonts();
    releaseTextures();
    if (!doomed.empty()) glDeleteTextures(GLsizei(doomed.size()), doomed.data());
}

// Makes no GL call; it only moves the texture id to doomed. Erasing the entry at once also matters
// because a later bitmap may be allocated at the same address and would otherwise find the old
// texture.
void CGLContext::dibDestroyed(CDIB* dib) {
    if (dib == queuedBitmap) {
        // Not drawn: the context may not be current here.
        queuedBitmap = nullptr;
        // The quads go together with the pointer; left behind, they would be drawn with the
        // texture of the next bitmap queued.
        queuedCorners.clear();
        queuedTexCoords.clear();
    }
    auto it = textures.find(dib);
    if (it == textures.end()) return;
    if (it->second) doomed.push_back(it->second);
    textures.erase(it);
}

void CGLContext::beginFrame(bool clearOpaqueBlack) {
    queuedBitmap = nullptr; // a frame left unfinished
    queuedCorners.clear();
    queuedTexCoords.clear();
    if (!doomed.empty()) {
        glDeleteTextures(GLsizei(doomed.size()), doomed.data());
        doomed.clear();
    }
    glViewport(0, 0, deviceWidth, deviceHeight);
    glClearColor(0, 0, 0, clearOpaqueBlack ? 1.0f : 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom and top are swapped so that y grows downwards and one unit is one device pixel. This
    // is why each drawing method multiplies by drawScale itself.
    glOrtho(0, deviceWidth, deviceHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // every colour is premultiplied
    glEnable(GL_TEXTURE_2D);
    // Texels are multiplied by the current colour, which is how drawBoundTexture applies its
    // alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The clip is stored with the offset of this moment, so a later change of offset does not move it.
// getClipRect subtracts whatever offset is then current.
void CGLContext::setClipRect(const CRect& r) {
    clip = r;
    clip.offset(getOffset().h, getOffset().v);
}

CRect CGLContext::getClipRect() const {
    CRect r = clip;
    r.offset(-getOffset().h, -getOffset().v);
    return r;
}

void CGLContext::moveTo(const CPoint& p) { pen = CPoint(p.h + getOffset().h, p.v + getOffset().v); }

// Halves round upwards: at scale 1, 1.5 becomes 2 and -1.5 becomes -1. Boxes that share a view
// edge therefore share a pixel edge, without gap or overlap. The clamp does not catch NaN, so
// coordinates must be checked before they get here.
int CGLContext::deviceEdge(double v) const {
    // The software context's rounding of view units to pixel edges; far-out
    // coordinates are clamped before they become ints.
    return int(std::clamp(std::floor(v * drawScale + 0.5), -1e7, 1e7));
}

CGLContext::DeviceBox CGLContext::clipBox() const {
    return {deviceEdge(clip.left), deviceEdge(clip.top), deviceEdge(clip.right), deviceEdge(clip.bottom)};
}

void CGLContext::addBox(const CRect& absolute) {
    // A coordinate that is no number covers nothing, as in the software context.
    if (!absolute.isFinite()) return;
    // Box and clip are intersected after rounding, in whole pixels, so a cut edge lands exactly on
    // the clip's pixel edge.
    const DeviceBox c = clipBox();
    DeviceBox d{std::max(deviceEdge(absolute.left), c.l), std::max(deviceEdge(absolute.top), c.t),
                std::min(deviceEdge(absolute.right), c.r), std::min(deviceEdge(absolute.bottom), c.b)};
    addBox(d);
}

void CGLContext::addBox(const DeviceBox& d) {
    // A box outside the clip arrives inverted and is dropped here: 0 to 5 against a clip of 8 to
    // 20 gives l = 8 and r = 5.
    if (d.r <= d.l || d.b <= d.t) return;
    const float l = float(d.l), t = float(d.t), r = float(d.r), b = float(d.b);
    boxes.insert(boxes.end(), {l, t, r, t, r, b, l, b});
}

void CGLContext::flushBoxes(const CColor& colour) {
    if (boxes.empty()) return;
    // Queued bitmaps were asked for earlier and must lie underneath. The flush also sets its own
    // GL colour, so it has to come before premultipliedColour.
    flushQueuedBitmaps();
    premultipliedColour(colour);
    // GL_TEXTURE_2D stays enabled throughout the frame; with texture 0 bound, which has no image,
    // the boxes come out in plain colour.
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, boxes.data());
    // Each box is eight floats, two per vertex, so half the float count is the number of vertices.
    glDrawArrays(GL_QUADS, 0, GLsizei(boxes.size() / 2));
    glDisableClientState(GL_VERTEX_ARRAY);
    boxes.clear();
}

// Turns a segment into pixel boxes without drawing them; the caller must follow with flushBoxes.
void CGLContext::addSegment(const CPoint& a, const CPoint& p) {
    // A point that is no number (a failed computation upstream) draws nothing.
    if (!std::isfinite(a.h) || !std::isfinite(a.v) || !std::isfinite(p.h) || !std::isfinite(p.v)) return;
    // Pixel boxes at whole-pixel edges, laid out as the software context
    // covers its pixels, so both back ends light the same pixels: GL_LINES
    // would put an integer-coordinate line on the pixel to its left or above
    // and ignore the zoom in its width.
    const VSTGUI::CCoord w = std::max<VSTGUI::CCoord>(getLineWidth(), 1.0f / drawScale);
    // Straight segments become one box that grows right or down from the line: (2,5) to (10,5) at
    // width 1 covers x 2 to 10 and y 5 to 6. When both points coincide, both adjustments apply and
    // a square of the line width results.
    if (a.v == p.v || a.h == p.h) {
        CRect r(std::min(a.h, p.h), std::min(a.v, p.v), std::max(a.h, p.h), std::max(a.v, p.v));
        if (a.v == p.v) r.bottom = r.top + w;
        if (a.h == p.h) r.right = r.left + w;
        addBox(r);
        return;
    }
    const DeviceBox c = clipBox();
    const double x0 = a.h * double(drawScale), y0 = a.v * double(drawScale);
    const double x1 = p.h * double(drawScale), y1 = p.v * double(drawScale);
    // One step per pixel along the longer axis, so neighbouring samples touch. The cap bounds the
    // loop and keeps the conversion to int in range for huge coordinates.
    const double steps = std::min(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)), 65536.0);
    const int n = int(std::ceil(steps));
    const int t = std::max(1, int(w * drawScale + 0.5f));
    // Both ends are sampled: (0,0) to (4,2) at scale 1 gives n = 4 and five squares, at x 0 to 4
    // with y 0, 0, 1, 1, 2.
    for (int i = 0; i <= n; ++i) {
        const double f = n ? double(i) / n : 0;
        const double xf = std::floor(x0 + (x1 - x0) * f), yf = std::floor(y0 + (y1 - y0) * f);
        // Compared as doubles before the conversion to int, because a far-out sample might not fit
        // one. A square whose top-left pixel is outside the clip is skipped whole; one that starts
        // inside is cut at the right and bottom.
        if (xf < c.l || yf < c.t || xf >= c.r || yf >= c.b) continue;
        const int x = int(xf), y = int(yf);
        addBox(DeviceBox{x, y, std::min(x + t, c.r), std::min(y + t, c.b)});
    }
}

void CGLContext::lineTo(const CPoint& p) {
    CPoint end(p.h + getOffset().h, p.v + getOffset().v);
    const CPoint start = pen;
    pen = end; // the pen moves whether or not anything shows
    addSegment(start, end);
    flushBoxes(getFrameColor());
}

// Reads 2 * count points. All segments share one draw call, and the pen used by lineTo is neither
// read nor moved.
void CGLContext::drawLines(const CPoint* points, int count) {
    if (!points || count <= 0) return;
    const CPoint o = getOffset();
    for (int i = 0; i < count; ++i)
        addSegment(CPoint(points[2 * i].h + o.h, points[2 * i].v + o.v),
                   CPoint(points[2 * i + 1].h + o.h, points[2 * i + 1].v + o.v));
    flushBoxes(getFrameColor());
}

void CGLContext::drawPolygon(const CPoint* points, int count, VSTGUI::CDrawStyle style) {
    if (!points || count <= 0) return;
    flushQueuedBitmaps();
    const CPoint o = getOffset();
    // Nothing unless every point lies inside the clip rectangle.
    for (int i = 0; i < count; ++i) {
        double x = points[i].h + o.h, y = points[i].v + o.v;
        if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
    }
    // GL reads this array during glDrawArrays, so it has to stay alive until the fill has been
    // issued.
    std::vector<float> v(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        v[size_t(i) * 2] = (points[i].h + o.h) * drawScale;
        v[size_t(i) * 2 + 1] = (points[i].v + o.v) * drawScale;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    if (style != VSTGUI::kDrawStroked) {
        const CColor f = getFillColor();
        glColor4ub(f.red, f.green, f.blue, f.alpha);
        glDrawArrays(style == VSTGUI::kDrawFilled && count == 4 ? GL_QUADS : GL_POLYGON, 0, count);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    if (style != VSTGUI::kDrawFilled) {
        // A closed outline, drawn as lines are.
        for (int i = 0; i < count; ++i) {
            const CPoint& a = points[i];
            // The modulo joins the last point to the first: with three points, i = 2 pairs with
            // index 0.
            const CPoint& b = points[(i + 1) % count];
            addSegment(CPoint(a.h + o.h, a.v + o.v), CPoint(b.h + o.h, b.v + o.v));
        }
        flushBoxes(getFrameColor());
    }
}

void CGLContext::drawRect(const CRect& rect, VSTGUI::CDrawStyle style) {
    // Each edge alone may be finite: the whole rectangle is looked at.
    if (!rect.isFinite()) return;
    CRect r = rect;
    r.offset(getOffset().h, getOffset().v);
    // Fill and frame are flushed separately because flushBoxes draws in a single colour; the fill
    // goes first so that the frame lies on top.
    if (style != VSTGUI::kDrawStroked) {
        addBox(r);
        flushBoxes(getFillColor());
    }
    if (style != VSTGUI::kDrawFilled) {
        // Four edges that do not overlap, so a translucent frame blends once per
        // pixel; the width is in view units, so the zoom widens it.
        const VSTGUI::CCoord w = std::max<VSTGUI::CCoord>(getLineWidth(), 1.0f / drawScale);
        // The sides stop short of the top and bottom strips: for 0,0 to 10,6 at width 1, the
        // strips take y 0 to 1 and 5 to 6, and the sides run from 1 to 5.
        const CRect edges[4] = {{r.left, r.top, r.right, r.top + w},
                                {r.left, r.bottom - w, r.right, r.bottom},
                                {r.left, r.top + w, r.left + w, r.bottom - w},
                                {r.right - w, r.top + w, r.right, r.bottom - w}};
        for (const auto& e : edges)
            if (!e.isEmpty()) addBox(e);
        flushBoxes(getFrameColor());
    }
}

// Computes corners in device pixels and texture coordinates from 0 to 1, both clockwise from the
// top left. The size of rect does not stretch the image: scale says how many texels one view unit
// covers. The bitmap must be non-null with a non-zero size, which both callers check.
bool CGLContext::bitmapQuad(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale, float scaleY,
                            float (&v)[8], float (&tc)[8]) const {
    // The bitmap's own scale counts only when the caller asked for none. With bitmapScale 2, a
    // rectangle 10 units wide shows 20 texels.
    if (scale == 1 && scaleY == 1 && bitmap->bitmapScale != 1) scale = bitmap->bitmapScale;
    // Destination in absolute units, cut to the clip.
    CRect want = rect;
    want.offset(getOffset().h, getOffset().v);
    if (!want.isFinite() || !std::isfinite(offset.h) || !std::isfinite(offset.v)) return false;
    CRect dest = want;
    dest.bound(clip);
    if (dest.getWidth() <= 0 || dest.getHeight() <= 0) return false;
    const int bw = bitmap->getWidth(), bh = bitmap->getHeight();
    const float sy = scaleY != 1 ? scale * scaleY : scale;
    // What the clip cuts off the left or top is skipped in the source as well, so the image stays
    // in place: 3 units cut at scale 2 start 6 texels further in.
    float sx0 = float(offset.h + (dest.left - want.left)) * scale;
    float sy0 = float(offset.v + (dest.top - want.top)) * sy;
    float sx1 = sx0 + float(dest.getWidth()) * scale;
    float sy1 = sy0 + float(dest.getHeight()) * sy;
    float dl = dest.left, dt = dest.top, dr = dest.right, db = dest.bottom;
    // Widens the source to whole texels, so no quad edge falls inside one. The destination follows
    // only with snapToPixels, and in view units, before drawScale is applied.
    if (bitmap->pixelAligned) {
        sx0 = std::floor(sx0);
        sy0 = std::floor(sy0);
        sx1 = std::ceil(sx1);
        sy1 = std::ceil(sy1);
        if (bitmap->snapToPixels) {
            dl = std::floor(dl);
            dt = std::floor(dt);
            dr = std::ceil(dr);
            db = std::ceil(db);
        }
        // A source running past the bitmap shrinks the destination to match, instead of smearing
        // the edge texels: 33 texels of a 32-wide bitmap at scale 2 take half a unit off the
        // right.
        if (sx1 > bw) { dr -= (sx1 - bw) / scale; sx1 = float(bw); }
        if (sy1 > bh) { db -= (sy1 - bh) / sy; sy1 = float(bh); }
    }
    const float corners[8] = {dl * drawScale, dt * drawScale, dr * drawScale, dt * drawScale,
                              dr * drawScale, db * drawScale, dl * drawScale, db * drawScale};
    const float u0 = sx0 / bw, u1 = sx1 / bw, v0 = sy0 / bh, v1 = sy1 / bh;
    const float coords[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    std::copy(corners, corners + 8, v);
    std::copy(coords, coords + 8, tc);
    return true;
}

// Leaves the bitmap's texture bound. An id of 0 marks an entry whose texture is not made yet, and
// the observer is added once per entry so that dibDestroyed can drop it.
void CGLContext::bindBitmap(CDIB* bitmap) {
    auto [it, added] = textures.try_emplace(bitmap, 0u);
    if (added) bitmap->addObserver(this);
    if (!it->second) {
        glGenTextures(1, &it->second);
        glBindTexture(GL_TEXTURE_2D, it->second);
        const GLint filter = linearFilter ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A new texture has no image, so the upload below is forced even if the bitmap has not
        // changed.
        bitmap->dirty = true;
    } else {
        glBindTexture(GL_TEXTURE_2D, it->second);
    }
    if (bitmap->dirty) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The row length is counted in pixels, hence the stride in bytes over 4. It is global GL
        // state and is put back to 0 so that later uploads are not read with this bitmap's stride.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap->getStride() / 4);
        // A bitmap without alpha is stored as GL_RGB8, whose samples read as fully opaque whatever
        // the fourth byte holds.
        glTexImage2D(GL_TEXTURE_2D, 0, bitmap->hasAlpha() ? GL_RGBA8 : GL_RGB8, bitmap->getWidth(),
                     bitmap->getHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE, bitmap->getPixels());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        bitmap->dirty = false;
        ++uploads;
    }
}

void CGLContext::drawBitmap(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale, uint8_t alpha,
                            float scaleY) {
    flushQueuedBitmaps();
    if (!bitmap || !bitmap->getPixels() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    float v[8], tc[8];
    if (!bitmapQuad(bitmap, rect, offset, scale, scaleY, v, tc)) return;
    bindBitmap(bitmap);
    drawBoundTexture(v, tc, alpha);
}

void CGLContext::queueBitmap(CDIB* bitmap, const CRect& rect) {
    // Only consecutive draws of one bitmap are merged; another bitmap, or null, first draws what
    // is waiting, which preserves the order.
    if (bitmap != queuedBitmap) flushQueuedBitmaps();
    if (!bitmap || !bitmap->getPixels() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    float v[8], tc[8];
    // Offset and clip are applied now, so changing either before the flush does not affect quads
    // already queued.
    if (!bitmapQuad(bitmap, rect, CPoint(), 1, 1, v, tc)) return;
    queuedBitmap = bitmap;
    queuedCorners.insert(queuedCorners.end(), v, v + 8);
    queuedTexCoords.insert(queuedTexCoords.end(), tc, tc + 8);
}

// Safe to call with nothing queued. The vertex count is half the float count, as each quad adds
// eight floats for four corners.
void CGLContext::flushQueuedBitmaps() {
    CDIB* bitmap = queuedBitmap;
    queuedBitmap = nullptr;
    if (!bitmap || queuedCorners.empty()) {
        queuedCorners.clear();
        queuedTexCoords.clear();
        return;
    }
    bindBitmap(bitmap);
    glColor4ub(255, 255, 255, 255);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, queuedCorners.data());
    glTexCoordPointer(2, GL_FLOAT, 0, queuedTexCoords.data());
    glDrawArrays(GL_QUADS, 0, GLsizei(queuedCorners.size() / 2));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Capacity kept: the next frame's markers allocate nothing.
    queuedCorners.clear();
    queuedTexCoords.clear();
}

// Deletes the texture immediately, unlike dibDestroyed, so the GL context must be current. A
// bitmap with no entry is ignored; drawing a forgotten one again creates and uploads a new
// texture.
void CGLContext::forgetTexture(CDIB* bitmap) {
    auto it = textures.find(bitmap);
    if (it == textures.end()) return;
    if (it->second) glDeleteTextures(1, &it->second);
    bitmap->removeObserver(this);
    textures.erase(it);
}

void CGLContext::releaseTextures() {
    glBindTexture(GL_TEXTURE_2D, 0);
    for (auto& [bitmap, texture] : textures) {
        if (texture) glDeleteTextures(1, &texture);
        // Without this the bitmap would keep a pointer to a context that may be about to be
        // destroyed.
        bitmap->removeObserver(this);
    }
    textures.clear();
}

// False tells the caller that the context is not a CGLContext and nothing was drawn. Passing 1 for
// both scales lets the bitmap's own bitmapScale apply.
bool glDrawBitmapHook(CDIB* bitmap, VSTGUI::CDrawContext* context, const CRect& rect, const CPoint& offset) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return false;
    gl->drawBitmap(bitmap, rect, offset, 1, 255, 1);
    return true;
}

// Pointers obtained from bakedFont dangle after this. The next text drawn bakes its atlas again.
void CGLContext::releaseFonts() {
    bakedFonts.clear();
    pixelFont.reset();
}

const BakedFont* CGLContext::bakedFont(const TTFont* font, float pixelHeight) {
    // The key is the size on screen, so 12 units at drawScale 1.5 look for an 18 pixel atlas, and
    // another zoom gets an atlas of its own. Sizes must match exactly.
    const float size = pixelHeight * drawScale;
    for (const auto& b : bakedFonts)
        if (b->font == font && b->pixelHeight == size) return b.get();
    // The list holds unique_ptrs, so pointers handed out earlier stay valid when it grows.
    bakedFonts.push_back(std::make_unique<BakedFont>(font, size, oversample));
    return bakedFonts.back().get();
}

void CGLContext::drawTextTT(const char* text, const CPoint& point, const TTFont* font, uint32_t colour,
                            float pixelHeight, float glowRadius) {
    if (!text || !*text || !font) return;
    flushQueuedBitmaps();
    bool ascii = true;
    // One byte of 0x80 or above sends the whole string down the bitmap path. The bytes are read as
    // unsigned because a signed char would make them negative and pass the test.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) ascii = ascii && *p < 0x80;
    const float x = float(point.h + getOffset().h) * drawScale, y = float(point.v + getOffset().v) * drawScale;
    if (!ascii) {
        // Rendered at the oversampled size and divided by it again on screen: height 12 at
        // drawScale 2 and oversample 2 is rendered at 48 and shown as 24 pixel text.
        CDIB* bm = renderTextBitmap(font, text, pixelHeight * drawScale * oversample, colour, int(glowRadius), 0, 0,
                                    0x202020);
        if (!bm) return;
        ++bitmapDraws;
        // One bitmap pixel (over the oversampling) to one screen pixel, cut to the clip.
        const float w = float(bm->getWidth()) / oversample, h = float(bm->getHeight()) / oversample;
        float l = x, t = y, r = x + w, b = y + h;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
        const float cl = float(clip.left) * drawScale, ct = float(clip.top) * drawScale,
                    cr = float(clip.right) * drawScale, cb = float(clip.bottom) * drawScale;
        // Cutting the quad moves the texture coordinate by the same fraction, so the text is
        // cropped and not squeezed: with w = 100, l = 10 and cl = 35, u0 becomes 0.25.
        if (l < cl) { u0 = (cl - l) / w; l = cl; }
        if (t < ct) { v0 = (ct - t) / h; t = ct; }
        if (r > cr) { u1 = 1 - (r - cr) / w; r = cr; }
        if (b > cb) { v1 = 1 - (b - cb) / h; b = cb; }
        if (r > l && b > t) {
            GLuint tex = 0;
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            const GLint filter = linearFilter ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, bm->getStride() / 4);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bm->getWidth(), bm->getHeight(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         bm->getPixels());
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            const float v[8] = {l, t, r, t, r, b, l, b};
            const float tc[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
            drawBoundTexture(v, tc, 255);
            // The texture serves this one draw, which has already been issued, so it can go at
            // once.
            glDeleteTextures(1, &tex);
        }
        // The rendered bitmap belongs to this function, including when the clip left nothing to
        // draw.
        delete bm;
        return;
    }
    const BakedFont* baked = bakedFont(font, pixelHeight);
    ++atlasDraws;
    // The colour is 0xAARRGGBB, so alpha comes from the top byte and goes last.
    glColor4ub(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24));
    // The atlas draws in device pixels, so the clip is converted from view units first.
    CRect c(clip.left * drawScale, clip.top * drawScale, clip.right * drawScale, clip.bottom * drawScale);
    baked->draw(x, y, text, c);
}

void CGLContext::drawString(const char* text, const CPoint& point) {
    // The size is truncated to a whole number, 12.7 to 12, exactly as in getStringWidth, so that
    // measured and drawn text agree.
    const float s = float(int(getFontSize()));
    const CColor c = getFontColor();
    // Alpha is fixed at 255; the alpha of the font colour is not used.
    const uint32_t colour = 0xff000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    // Converts the caller's v into the top that drawTextTT expects: v = 20 at size 12 gives 11.
    drawTextTT(text, CPoint(point.h, point.v + 3 - s), defaultFont, colour, s, 0);
}

// The width is in view units, without drawScale, and stays 0 if measureText sets nothing.
float CGLContext::getStringWidth(const char* text) {
    float w = 0;
    measureText(defaultFont, float(int(getFontSize())), text, &w, nullptr);
    return w;
}

void CGLContext::drawPixelText(const char* text, float x, float y, uint32_t colour) {
    flushQueuedBitmaps();
    // Made on first use and kept even when empty, so a bitmap 101 that turns up later is noticed
    // only after releaseFonts.
    if (!pixelFont) pixelFont = std::make_unique<BakedPixelFont>(getBitmap(101), oversample);
    if (pixelFont->empty()) return;
    // Red is in the lowest byte here, the reverse of the colour order in drawTextTT.
    glColor4ub(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255);
    const float px = float(x + getOffset().h) * drawScale, py = float(y + getOffset().v) * drawScale;
    pixelFont->draw(px, py, text, CRect(-1e6, -1e6, 1e6, 1e6));
}
