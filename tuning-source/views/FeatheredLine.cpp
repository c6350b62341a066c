/*
 * Builds a line as a strip of eight vertices whose outermost ones have zero alpha, and draws it
 * through OpenGL at once or gathered with others. Both ways get their vertices from
 * featheredVertices, with the width multiplied by the context's line width and the points by its
 * draw scale. Drawing flushes the queued bitmaps first, blends by source alpha and then returns to
 * premultiplied blending.
 */
#include "tuning-source/views/FeatheredLine.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Libraries/Editor/OpenGL/CGLContext.h"

namespace zirade {

FeatherStrip featheredVertices(float x1, float y1, float x2, float y2, float width, int red, int green, int blue,
                               float alpha, float scale) {
    FeatherStrip s;
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN length is refused too; the strip goes back with count 0,
    // which callers test.
    if (!(length > 0.0f)) return s;
    // Half widths: a width of 3 gives core 1 and feather 0.5, so the offsets are -1.5, -1, 1 and
    // 1.5. A width of 0.5 has no core and reaches 0.25 to each side.
    float core = std::max(0.0f, width - 1.0f) / 2.0f;
    float feather = std::min(1.0f, width) / 2.0f;
    if (width == 1.0f) {
        // A one-pixel line keeps a visible core.
        core = 0.2f;
        feather = 0.5f;
    }
    // Below one pixel the line also grows fainter: a width of 0.5 halves alpha.
    if (width < 1.0f) alpha *= width;
    const float nx = dy / length, ny = -dx / length;
    const float offsets[4] = {-(core + feather), -core, core, core + feather};
    // The clamp comes before the cast because converting an out-of-range float to uint8_t is
    // undefined.
    auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 255.0f)); };
    const uint8_t r = byte(std::trunc(float(red) * alpha)), g = byte(std::trunc(float(green) * alpha)),
                  b = byte(std::trunc(float(blue) * alpha)), a = byte(std::trunc(alpha * 255.0f));
    for (int i = 0; i < 8; ++i) {
        // i / 2 picks the offset and i % 2 the end, so vertex 5 lies on the +core edge at the
        // second point.
        const float k = offsets[i / 2];
        const float px = (i % 2 ? x2 : x1) + k * nx, py = (i % 2 ? y2 : y1) + k * ny;
        s.xy[2 * i] = px * scale;
        s.xy[2 * i + 1] = py * scale;
        const bool outer = i < 2 || i >= 6;
        uint8_t* c = s.rgba + 4 * i;
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = outer ? 0 : a;
    }
    s.count = 8;
    return s;
}

void drawFeatheredLine(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, float widthFactor,
                       int red, int green, int blue, float alpha) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return;
    const FeatherStrip s = featheredVertices(x1, y1, x2, y2, widthFactor * float(gl->getLineWidth()), red, green,
                                             blue, alpha, gl->drawScale);
    if (!s.count) return;
    gl->flushQueuedBitmaps();
    // With texture 0 bound, the last bitmap's texture does not colour the vertices.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, s.xy);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, s.rgba);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, s.count);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Back to the context's premultiplied blending.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

void FeatherBatch::add(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, float widthFactor,
                       int red, int green, int blue, float alpha) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl) return;
    const FeatherStrip s = featheredVertices(x1, y1, x2, y2, widthFactor * float(gl->getLineWidth()), red, green,
                                             blue, alpha, gl->drawScale);
    if (!s.count) return;
    auto vertex = [this](const float* p, const uint8_t* c) {
        xy.insert(xy.end(), p, p + 2);
        rgba.insert(rgba.end(), c, c + 4);
        ++count;
    };
    if (count) {
        // An even count keeps the next strip's first triangle turned as its own.
        const float last[2] = {xy[xy.size() - 2], xy[xy.size() - 1]};
        // The last vertex is copied out before it is repeated: inserting a vector's own elements
        // as a range is undefined, and growth would move them.
        uint8_t lastColour[4];
        std::copy(rgba.end() - 4, rgba.end(), lastColour);
        vertex(last, lastColour);
        vertex(s.xy, s.rgba);
    }
    for (int i = 0; i < s.count; ++i) vertex(s.xy + 2 * i, s.rgba + 4 * i);
}

void FeatherBatch::draw(VSTGUI::CDrawContext* context) {
    auto* gl = dynamic_cast<CGLContext*>(context);
    // Lines are dropped even when they cannot be drawn, so they do not turn up in a later draw.
    if (!gl || !count) {
        xy.clear();
        rgba.clear();
        count = 0;
        return;
    }
    gl->flushQueuedBitmaps();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // OpenGL reads these arrays during glDrawArrays, so they may be cleared only after it.
    glVertexPointer(2, GL_FLOAT, 0, xy.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    xy.clear();
    rgba.clear();
    count = 0;
}

} // namespace zirade
