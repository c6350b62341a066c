// Soft-edged lines drawn straight through OpenGL: an opaque core with edges
// fading to transparent over about a pixel. The vertex maker is pure (any
// thread); the drawing runs with the GL context current (render thread).
#pragma once

#include <cstdint>
#include <vector>

namespace VSTGUI {
class CDrawContext;
}

namespace zirade {

// One line as a triangle strip: outer, core, core, outer pairs, each pair the
// two ends. count is 8, or 0 for a line of zero length (no normal).
struct FeatherStrip {
    float xy[16] = {};
    uint8_t rgba[32] = {};
    int count = 0;
};

// width: the drawn width in pixels; alpha 0..1; every coordinate multiplied by scale.
FeatherStrip featheredVertices(float x1, float y1, float x2, float y2, float width, int red, int green, int blue,
                               float alpha, float scale);

// Frame coordinates; width factor times the context's line width. Nothing
// happens unless context is an OpenGL context.
void drawFeatheredLine(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, float widthFactor,
                       int red, int green, int blue, float alpha);

// Lines gathered for one draw call, in order: each line's strip joined to the
// last by two repeated vertices (empty triangles), so every line keeps the
// triangles of its own strip. Render thread; the arrays keep their capacity.
class FeatherBatch {
public:
    // As drawFeatheredLine; nothing is kept unless context is an OpenGL context.
    void add(VSTGUI::CDrawContext* context, float x1, float y1, float x2, float y2, float widthFactor, int red,
             int green, int blue, float alpha);
    // Draws what was added (one call) and empties the batch.
    void draw(VSTGUI::CDrawContext* context);
    bool empty() const { return count == 0; }

private:
    std::vector<float> xy;
    std::vector<uint8_t> rgba;
    int count = 0;
};

} // namespace zirade
