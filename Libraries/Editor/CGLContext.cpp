/*
 * Draws through fixed-function OpenGL with client vertex arrays. Most calls add the current
 * offset, cut to the clip on the CPU in view units, and then multiply by drawScale to reach device
 * pixels. beginFrame must run before a frame's drawing, since it sets the projection, blending and
 * texture state the other calls rely on. Each bitmap drawn gets one texture, kept in a map and
 * uploaded again when the bitmap is dirty; the context observes those bitmaps, and the textures of
 * destroyed ones wait in a list until GL calls may be made.
 */
#include "Libraries/Editor/CGLContext.h"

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
// Read when a texture is created, so cached textures keep the filter they were made with.
std::atomic<bool> linearFilter{false};

// Matches the GL_ONE source factor set in beginFrame: red 200 at alpha 128 is sent as 100.
void premultipliedColour(const CColor& c) {
    glColor4ub(uint8_t(c.red * c.alpha / 255), uint8_t(c.green * c.alpha / 255), uint8_t(c.blue * c.alpha / 255),
               c.alpha);
}

// Cohen-Sutherland outcodes against the clip rectangle.
int outcode(double x, double y, const CRect& r) {
    // Bits: 1 left, 2 right, 4 above, 8 below. A point exactly on an edge counts as inside.
    int code = 0;
    if (x < r.left) code |= 1;
    else if (x > r.right) code |= 2;
    if (y < r.top) code |= 4;
    else if (y > r.bottom) code |= 8;
    return code;
}

// Shortens the segment in place to the part inside r, and returns false when nothing is left. The
// end points may have been changed even then.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, const CRect& r) {
    int c0 = outcode(x0, y0, r), c1 = outcode(x1, y1, r);
    // Each end needs at most two moves, one per axis; the bound stops rounding from keeping the
    // loop going.
    for (int guard = 0; guard < 8; ++guard) {
        if (!(c0 | c1)) return true;
        // Both ends lie beyond the same edge, so the segment cannot cross the rectangle.
        if (c0 & c1) return false;
        int c = c0 ? c0 : c1;
        double x = 0, y = 0;
        // The division cannot be by zero: after the test above only one end is past this edge, so
        // the coordinates differ. From (0, 0) to (10, 20) with the bottom at 10, the far end moves
        // to (5, 10).
        if (c & 8) { x = x0 + (x1 - x0) * (r.bottom - y0) / (y1 - y0); y = r.bottom; }
        else if (c & 4) { x = x0 + (x1 - x0) * (r.top - y0) / (y1 - y0); y = r.top; }
        else if (c & 2) { y = y0 + (y1 - y0) * (r.right - x0) / (x1 - x0); x = r.right; }
        else { y = y0 + (y1 - y0) * (r.left - x0) / (x1 - x0); x = r.left; }
        if (c == c0) { x0 = x; y0 = y; c0 = outcode(x0, y0, r); }
        else { x1 = x; y1 = y; c1 = outcode(x1, y1, r); }
    }
    return false;
}
} // namespace

// Bitmap textures that already exist are unaffected until they are released and made again.
void setGLTextureFilterLinear(bool linear) { linearFilter = linear; }

namespace {

// drawText's OpenGL branches.
class ContextTextBackend : public GLTextBackend {
public:
    // Answers false for a context that is not OpenGL. The two drawing calls below cast without
    // checking, so they may be given only contexts accepted here.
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

// Runs for every context constructed, but registers once. The backend is static, so the registered
// pointer outlives the contexts.
void installTextBackend() {
    static std::once_flag once;
    static ContextTextBackend backend;
    std::call_once(once, [] { setGLTextBackend(&backend); });
}

} // namespace

// w and h are device pixels while the clip is in view units: 800 pixels at scale 2 give a clip 400
// wide. A scale that is not positive becomes 1.
CGLContext::CGLContext(int w, int h, float scale)
    : VSTGUI::CDrawContext(nullptr, 0, 0, 0, scale), drawScale(scale > 0 ? scale : 1), deviceWidth(w),
      deviceHeight(h) {
    clip = CRect(0, 0, w / drawScale, h / drawScale);
    defaultFont = getFont("OpenSans-Regular");
    installTextBackend();
}

// Needs the GL context current, as textures are deleted. releaseTextures also unregisters from the
// living bitmaps, which would otherwise notify a dead observer; the doomed textures are no longer
// in the map and go separately.
CGLContext::~CGLContext() {
    releaseFonts();
    releaseTextures();
    if (!doomed.empty()) glDeleteTextures(GLsizei(doomed.size()), doomed.data());
}

// Makes no GL call, since a bitmap can be destroyed while this context is not current; the texture
// name is queued instead. The entry has to go at once, because a new bitmap may get the same
// address and would be matched to the old texture.
void CGLContext::dibDestroyed(CDIB* dib) {
    auto it = textures.find(dib);
    if (it == textures.end()) return;
    if (it->second) doomed.push_back(it->second);
    textures.erase(it);
}

void CGLContext::beginFrame(bool clearOpaqueBlack) {
    if (!doomed.empty()) {
        glDeleteTextures(GLsizei(doomed.size()), doomed.data());
        doomed.clear();
    }
    glViewport(0, 0, deviceWidth, deviceHeight);
    glClearColor(0, 0, 0, clearOpaqueBlack ? 1.0f : 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per device pixel with the origin at the top left and y downwards, as in the views.
    glOrtho(0, deviceWidth, deviceHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // every colour is premultiplied
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Texturing stays enabled all the time. With texture 0 bound, which has no image, shapes are
    // drawn in plain colour, so textured draws must bind 0 again when they finish.
    glBindTexture(GL_TEXTURE_2D, 0);
}

// The clip is stored in absolute units by adding the offset of the moment. getClipRect subtracts
// the offset in force when it is called: left 5 set at offset 10 is stored as 15 and reads as -5
// at offset 20.
void CGLContext::setClipRect(const CRect& r) {
    clip = r;
    clip.offset(getOffset().h, getOffset().v);
}

CRect CGLContext::getClipRect() const {
    CRect r = clip;
    r.offset(-getOffset().h, -getOffset().v);
    return r;
}

// The pen is kept in absolute units, so a change of offset between moveTo and lineTo does not
// shift the start.
void CGLContext::moveTo(const CPoint& p) { pen = CPoint(p.h + getOffset().h, p.v + getOffset().v); }

void CGLContext::lineTo(const CPoint& p) {
    CPoint end(p.h + getOffset().h, p.v + getOffset().v);
    double x0 = pen.h, y0 = pen.v, x1 = end.h, y1 = end.v;
    pen = end; // the pen moves whether or not anything shows
    if (!clipSegment(x0, y0, x1, y1, clip)) return;
    const CColor c = getFrameColor();
    // glLineWidth rejects zero and negative widths, hence the small floor.
    glLineWidth(std::max(0.001f, oversample * float(getLineWidth())));
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    float v[4] = {float(x0 * drawScale), float(y0 * drawScale), float(x1 * drawScale), float(y1 * drawScale)};
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(GL_LINES, 0, 2);
    glDisableClientState(GL_VERTEX_ARRAY);
}

// count is the number of segments, so points must hold twice as many entries. The coordinates are
// only scaled; no offset or clip is applied.
void CGLContext::drawLines(const CPoint* points, int count) {
    if (!points || count <= 0) return;
    std::vector<float> v(size_t(count) * 4);
    for (int i = 0; i < count * 2; ++i) {
        v[size_t(i) * 2] = points[i].h * drawScale;
        v[size_t(i) * 2 + 1] = points[i].v * drawScale;
    }
    const CColor c = getFrameColor();
    glLineWidth(oversample);
    glColor4ub(c.red, c.green, c.blue, c.alpha);
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    glDrawArrays(GL_LINES, 0, count * 2);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CGLContext::drawPolygon(const CPoint* points, int count, VSTGUI::CDrawStyle style) {
    if (!points || count <= 0) return;
    const CPoint o = getOffset();
    // Nothing unless every point lies inside the clip rectangle.
    for (int i = 0; i < count; ++i) {
        double x = points[i].h + o.h, y = points[i].v + o.v;
        if (x < clip.left || x > clip.right || y < clip.top || y > clip.bottom) return;
    }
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
        // GL expects a convex outline for both primitives. Only a plain filled four-point shape
        // takes the quad path.
        glDrawArrays(style == VSTGUI::kDrawFilled && count == 4 ? GL_QUADS : GL_POLYGON, 0, count);
    }
    if (style != VSTGUI::kDrawFilled) {
        const CColor c = getFrameColor();
        glLineWidth(oversample);
        glColor4ub(c.red, c.green, c.blue, c.alpha);
        glDrawArrays(GL_LINE_LOOP, 0, count);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Takes device pixels; the colour and the bound texture are whatever the caller has set.
void CGLContext::quad(float l, float t, float r, float b) {
    float v[8] = {l, t, r, t, r, b, l, b};
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CGLContext::drawRect(const CRect& rect, VSTGUI::CDrawStyle style) {
    CRect r = rect;
    r.offset(getOffset().h, getOffset().v);
    r.bound(clip);
    if (r.getWidth() <= 0 || r.getHeight() <= 0) return;
    const float l = r.left * drawScale, t = r.top * drawScale, rr = r.right * drawScale, b = r.bottom * drawScale;
    glBindTexture(GL_TEXTURE_2D, 0);
    if (style != VSTGUI::kDrawStroked) {
        premultipliedColour(getFillColor());
        quad(l, t, rr, b);
    }
    if (style != VSTGUI::kDrawFilled) {
        premultipliedColour(getFrameColor());
        // Four edge quads that do not overlap, so a translucent frame blends once
        // per pixel and the corners match the software stroke.
        const float w = std::max(1.0f, oversample * float(getLineWidth()) * drawScale);
        quad(l, t, rr, std::min(b, t + w));
        if (b - w > t) quad(l, std::max(t, b - w), rr, b);
        // The sides fill only the gap between the top and bottom bands. For a 10 by 10 pixel frame
        // with w = 2, the bands cover rows 0 to 2 and 8 to 10, and the sides cover rows 2 to 8.
        if (b - w > t + w) {
            quad(l, t + w, std::min(rr, l + w), b - w);
            if (rr - w > l + w) quad(rr - w, t + w, rr, b - w);
        }
    }
}

// scale is bitmap pixels per view unit, and offset is the source position in view units. The first
// draw of a bitmap creates its texture and later ones reuse it.
void CGLContext::drawBitmap(CDIB* bitmap, const CRect& rect, const CPoint& offset, float scale, uint8_t alpha,
                            float scaleY) {
    if (!bitmap || !bitmap->getPixels() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return;
    // Scale factors of 1 mean the caller has no preference, so the bitmap's own scale is used.
    if (scale == 1 && scaleY == 1 && bitmap->bitmapScale != 1) scale = bitmap->bitmapScale;
    // Destination in absolute units, cut to the clip.
    CRect want = rect;
    want.offset(getOffset().h, getOffset().v);
    CRect dest = want;
    dest.bound(clip);
    if (dest.getWidth() <= 0 || dest.getHeight() <= 0) return;

    // The entry starts with name 0, meaning no texture yet, and only a new entry registers the
    // observer, so one bitmap is not observed twice by this context.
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
        // The new texture has no image, so the upload must happen even if the bitmap was already
        // marked clean.
        bitmap->dirty = true;
    } else {
        glBindTexture(GL_TEXTURE_2D, it->second);
    }
    const int bw = bitmap->getWidth(), bh = bitmap->getHeight();
    if (bitmap->dirty) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // GL counts the row length in pixels, hence stride / 4. It is reset after the upload
        // because the setting persists and would skew later ones.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, bitmap->getStride() / 4);
        glTexImage2D(GL_TEXTURE_2D, 0, bitmap->hasAlpha() ? GL_RGBA8 : GL_RGB8, bw, bh, 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, bitmap->getPixels());
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        bitmap->dirty = false;
        ++uploads;
    }
    const float sy = scaleY != 1 ? scale * scaleY : scale;
    // What the clip cuts off on the left and top is skipped in the source as well: 10 units cut at
    // scale 2 start the source 20 pixels further in.
    float sx0 = float(offset.h + (dest.left - want.left)) * scale;
    float sy0 = float(offset.v + (dest.top - want.top)) * sy;
    float sx1 = sx0 + float(dest.getWidth()) * scale;
    float sy1 = sy0 + float(dest.getHeight()) * sy;
    float dl = dest.left, dt = dest.top, dr = dest.right, db = dest.bottom;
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
        // Rounding outwards can pass the bitmap's edge. The destination shrinks by the same amount
        // to keep the scale: a source end of 102 in a 100-pixel bitmap at scale 2 pulls the right
        // edge in by 1 unit.
        if (sx1 > bw) { dr -= (sx1 - bw) / scale; sx1 = float(bw); }
        if (sy1 > bh) { db -= (sy1 - bh) / sy; sy1 = float(bh); }
    }
    float v[8] = {dl * drawScale, dt * drawScale, dr * drawScale, dt * drawScale,
                  dr * drawScale, db * drawScale, dl * drawScale, db * drawScale};
    float u0 = sx0 / bw, u1 = sx1 / bw, v0 = sy0 / bh, v1 = sy1 / bh;
    float tc[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
    // The texels are premultiplied, so fading has to scale the colour channels along with the
    // alpha.
    glColor4ub(alpha, alpha, alpha, alpha);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, v);
    glTexCoordPointer(2, GL_FLOAT, 0, tc);
    glDrawArrays(GL_QUADS, 0, 4);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Deletes at once, unlike dibDestroyed, so the GL context must be current and the bitmap still
// alive. A later draw simply makes a new texture.
void CGLContext::forgetTexture(CDIB* bitmap) {
    auto it = textures.find(bitmap);
    if (it == textures.end()) return;
    if (it->second) glDeleteTextures(1, &it->second);
    bitmap->removeObserver(this);
    textures.erase(it);
}

// The map holds only living bitmaps, since dibDestroyed removes the others, so unregistering from
// each is valid.
void CGLContext::releaseTextures() {
    glBindTexture(GL_TEXTURE_2D, 0);
    for (auto& [bitmap, texture] : textures) {
        if (texture) glDeleteTextures(1, &texture);
        bitmap->removeObserver(this);
    }
    textures.clear();
}

// Returns false for other contexts so the bitmap can be drawn another way. True means the call was
// handled here, even if the clip left nothing to show.
bool glDrawBitmapHook(CDIB* bitmap, VSTGUI::CDrawContext* context, const CRect& rect, const CPoint& offset) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return false;
    gl->drawBitmap(bitmap, rect, offset, 1, 255, 1);
    return true;
}

// Pointers obtained from bakedFont dangle after this; fonts are baked again when next needed.
void CGLContext::releaseFonts() {
    bakedFonts.clear();
    pixelFont.reset();
}

// Baked per font and device size: height 12 at scale 2 is kept as 24. The returned pointer
// survives later additions, because growing the list moves only the owning pointers.
const BakedFont* CGLContext::bakedFont(const TTFont* font, float pixelHeight) {
    const float size = pixelHeight * drawScale;
    for (const auto& b : bakedFonts)
        if (b->font == font && b->pixelHeight == size) return b.get();
    bakedFonts.push_back(std::make_unique<BakedFont>(font, size, oversample));
    return bakedFonts.back().get();
}

// Pure ASCII text is drawn from a baked font. A single byte of 0x80 or above sends the whole
// string through a bitmap rendered for this call, the only path that uses glowRadius.
void CGLContext::drawTextTT(const char* text, const CPoint& point, const TTFont* font, uint32_t colour,
                            float pixelHeight, float glowRadius) {
    if (!text || !*text || !font) return;
    bool ascii = true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) ascii = ascii && *p < 0x80;
    const float x = float(point.h + getOffset().h) * drawScale, y = float(point.v + getOffset().v) * drawScale;
    if (!ascii) {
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
        // Each cut moves the texture coordinate by the same share: 25 pixels off the left of a
        // 100-pixel text give u0 = 0.25.
        if (l < cl) { u0 = (cl - l) / w; l = cl; }
        if (t < ct) { v0 = (ct - t) / h; t = ct; }
        if (r > cr) { u1 = 1 - (r - cr) / w; r = cr; }
        if (b > cb) { v1 = 1 - (b - cb) / h; b = cb; }
        if (r > l && b > t) {
            GLuint tex = 0;
            // The texture lives for this draw only. Deleting it straight afterwards is fine, as GL
            // completes commands already issued with it.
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
            // White leaves the texels as they are; the text colour is already in the bitmap.
            glColor4ub(255, 255, 255, 255);
            glEnableClientState(GL_VERTEX_ARRAY);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glVertexPointer(2, GL_FLOAT, 0, v);
            glTexCoordPointer(2, GL_FLOAT, 0, tc);
            glDrawArrays(GL_QUADS, 0, 4);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
            glBindTexture(GL_TEXTURE_2D, 0);
            glDeleteTextures(1, &tex);
        }
        delete bm;
        return;
    }
    const BakedFont* baked = bakedFont(font, pixelHeight);
    ++atlasDraws;
    // This colour has red in bits 16 to 23 and alpha on top, unlike drawPixelText, where red is
    // lowest.
    glColor4ub(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour), uint8_t(colour >> 24));
    CRect c(clip.left * drawScale, clip.top * drawScale, clip.right * drawScale, clip.bottom * drawScale);
    baked->draw(x, y, text, c);
}

// Converts the given point to the top of the text: size 12 at v = 20 starts at 11. The size is cut
// to a whole number and the text is opaque whatever the font colour's alpha.
void CGLContext::drawString(const char* text, const CPoint& point) {
    const float s = float(int(getFontSize()));
    const CColor c = getFontColor();
    const uint32_t colour = 0xff000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    drawTextTT(text, CPoint(point.h, point.v + 3 - s), defaultFont, colour, s, 0);
}

// Uses the same whole-number size as drawString, so the width fits what that draws, before
// drawScale.
float CGLContext::getStringWidth(const char* text) {
    float w = 0;
    measureText(defaultFont, float(int(getFontSize())), text, &w, nullptr);
    return w;
}

void CGLContext::drawPixelText(const char* text, float x, float y, uint32_t colour) {
    // Baked on first use, and again after releaseFonts.
    if (!pixelFont) pixelFont = std::make_unique<BakedPixelFont>(getBitmap(101), oversample);
    if (pixelFont->empty()) return;
    glColor4ub(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), 255);
    const float px = float(x + getOffset().h) * drawScale, py = float(y + getOffset().v) * drawScale;
    // The huge rectangle means the context's clip does not cut this text.
    pixelFont->draw(px, py, text, CRect(-1e6, -1e6, 1e6, 1e6));
}
