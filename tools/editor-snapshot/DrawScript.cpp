/*
 * Turns script text into a checked list of drawing commands, then replays that list onto a drawing
 * context. The parser settles word counts, number and colour formats and quoted text for each
 * line, which is why the drawing half indexes its number and colour lists without testing their
 * sizes. A canvas line has to come before the first drawing line, since its size also sets the
 * size of the line and polygon layers. Colours stay packed as red, green, blue, alpha from the top
 * byte down until a drawing call needs another order.
 */
#include "tools/editor-snapshot/DrawScript.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/CDrawContext.h"

using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {

// The whole word must be consumed, so "12px" fails. from_chars accepts "inf" and "nan", which is
// why the finite test is needed as well.
bool parseNumber(const std::string& t, double& v) {
    const char* b = t.data();
    const char* e = b + t.size();
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

// Takes exactly eight hex digits without a prefix: "FF000080" becomes 0xFF000080, red on top and
// alpha lowest. A stray character stops the conversion early and fails the end test.
bool parseColour(const std::string& t, uint32_t& c) {
    if (t.size() != 8) return false;
    auto r = std::from_chars(t.data(), t.data() + 8, c, 16);
    return r.ec == std::errc() && r.ptr == t.data() + 8;
}

// Splits a line into words; a double-quoted word may hold spaces and \\, \" and \xHH escapes.
bool tokenize(const std::string& line, std::vector<std::string>& words, std::string& quoted, bool& hasQuoted) {
    hasQuoted = false;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') { ++i; continue; }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            // One quoted string per line is the limit, because there is a single output for it.
            if (hasQuoted) return false;
            hasQuoted = true;
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    char n = line[i + 1];
                    if (n == 'x' && i + 3 < line.size()) {
                        unsigned v;
                        auto r = std::from_chars(line.data() + i + 2, line.data() + i + 4, v, 16);
                        // Zero is refused because the text is later passed on as a C string, which
                        // would end there. An escape cut short by the end of the line falls
                        // through to the test below and fails there.
                        if (r.ec != std::errc() || r.ptr != line.data() + i + 4 || v == 0) return false;
                        quoted += char(v);
                        i += 4;
                        continue;
                    }
                    if (n != '\\' && n != '"') return false;
                    quoted += n;
                    i += 2;
                    continue;
                }
                quoted += line[i++];
            }
            if (i >= line.size()) return false; // unterminated
            ++i;
            continue;
        }
        // A quote or '#' inside a bare word belongs to that word; they are special only where a
        // word would start.
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        words.push_back(line.substr(i, j - i));
        i = j;
    }
    return true;
}

uint8_t cByte(uint32_t rgba, int shift) { return uint8_t(rgba >> shift); }
CColor toCColor(uint32_t rgba) { return {cByte(rgba, 24), cByte(rgba, 16), cByte(rgba, 8), cByte(rgba, 0)}; }
// Red in the lowest byte, alpha on top.
uint32_t toGuiOrder(uint32_t rgba) {
    // Reverses the bytes: 0x11223344 becomes 0x44332211. The casts keep the upper shifts in
    // unsigned arithmetic, as a byte promoted to int could overflow when shifted by 24.
    return cByte(rgba, 24) | cByte(rgba, 16) << 8 | uint32_t(cByte(rgba, 8)) << 16 | uint32_t(cByte(rgba, 0)) << 24;
}
// 0xAARRGGBB, blue in the lowest byte.
uint32_t toTextOrder(uint32_t rgba) { return (rgba >> 8) | (rgba & 0xFF) << 24; }

} // namespace

// Expects an empty script in out, since results are appended and a width already set counts as a
// canvas. After a failure, out still holds the commands accepted before the bad line.
bool parseDrawScript(const std::string& source, DrawScript& out, int& errorLine, std::string& message) {
    std::istringstream in(source);
    std::string line;
    int n = 0;
    auto fail = [&](const std::string& why) {
        errorLine = n;
        message = why;
        return false;
    };
    while (std::getline(in, line)) {
        ++n;
        std::vector<std::string> w;
        std::string quoted;
        bool hasQuoted;
        if (!tokenize(line, w, quoted, hasQuoted)) return fail("bad quoting");
        if (w.empty()) {
            if (hasQuoted) return fail("text without a command");
            continue;
        }
        DrawCommand c;
        c.op = w[0];
        c.line = n;
        // Word pattern per command: N number, C colour, F font name.
        std::string pattern;
        bool wantsText = false;
        if (c.op == "canvas") pattern = "NN";
        else if (c.op == "rect") pattern = w.size() == 7 ? "NNNNCC" : "NNNNC";
        else if (c.op == "poly") {
            // Two of the words are the command and the colour, the rest are coordinate pairs:
            // three points make 8 words, four make 10.
            if (w.size() < 8 || (w.size() - 2) % 2 != 0) return fail("poly needs a colour and at least three points");
            pattern = "C" + std::string(w.size() - 2, 'N');
        } else if (c.op == "line") pattern = "NNNNNC";
        else if (c.op == "rrect") pattern = "NNNNNNCC";
        else if (c.op == "disc") pattern = "NNNNNC";
        else if (c.op == "text" || c.op == "label") {
            pattern = "FNNNNNNCN";
            wantsText = true;
        } else return fail("unknown command '" + c.op + "'");
        // This also catches a rect with neither 5 nor 6 arguments, because its pattern falls back
        // to the shorter form.
        if (w.size() - 1 != pattern.size()) return fail("wrong number of arguments");
        if (wantsText != hasQuoted) return fail(wantsText ? "missing quoted text" : "unexpected quoted text");
        // Numbers and colours go into separate lists, so positions in nums skip the other kinds:
        // the number after the colour of a text command is nums[6].
        for (size_t i = 0; i < pattern.size(); ++i) {
            const std::string& t = w[i + 1];
            if (pattern[i] == 'N') {
                double v;
                if (!parseNumber(t, v)) return fail("bad number '" + t + "'");
                c.nums.push_back(v);
            } else if (pattern[i] == 'C') {
                uint32_t v;
                if (!parseColour(t, v)) return fail("bad colour '" + t + "' (RRGGBBAA)");
                c.colours.push_back(v);
            } else c.font = t;
        }
        c.text = quoted;
        if (c.op == "canvas") {
            // A non-zero width doubles as the mark that a canvas was seen, which works because
            // accepted widths start at 1.
            if (out.width) return fail("second canvas");
            double cw = c.nums[0], ch = c.nums[1];
            if (cw < 1 || ch < 1 || cw > 4096 || ch > 4096 || cw != std::floor(cw) || ch != std::floor(ch))
                return fail("canvas size must be whole numbers 1..4096");
            out.width = int(cw);
            out.height = int(ch);
            continue;
        }
        if (!out.width) return fail("drawing before canvas");
        out.commands.push_back(std::move(c));
    }
    if (!out.width) {
        errorLine = n ? n : 1;
        message = "no canvas";
        return false;
    }
    return true;
}

namespace {
// Clamps before narrowing, because converting a double beyond the float range is undefined.
float f(double v) { return float(std::fmax(-1e7, std::fmin(1e7, v))); }

// Draws a bitmap made in device pixels at (l, t) in view units.
void place(CDrawContext* ctx, CDIB* bm, double l, double t) {
    if (!bm) return;
    // Dividing by the scale turns pixels back into view units: 200 pixels at scale 2 cover 100
    // units.
    float s = bm->getScale();
    bm->draw(ctx, CRect(f(l), f(t), f(l + bm->getWidth() / s), f(t + bm->getHeight() / s)));
}
} // namespace

void runDrawScript(const DrawScript& script, CDrawContext* ctx) {
    float s = ctx->getPixelScale();
    // Line and polygon layers cover the canvas in device pixels: the OpenGL
    // context has no pixel buffer of its own to take the size from.
    const int dw = int(std::ceil(float(script.width) * s)), dh = int(std::ceil(float(script.height) * s));
    std::vector<CDIB*> slots;
    // Labels hand out addresses of elements in this vector. Reserving one place per command means
    // push_back never reallocates, so those addresses stay valid until the function ends.
    slots.reserve(script.commands.size());
    for (const DrawCommand& c : script.commands) {
        const auto& n = c.nums;
        if (c.op == "rect") {
            ctx->setFillColor(toCColor(c.colours[0]));
            if (c.colours.size() > 1) ctx->setFrameColor(toCColor(c.colours[1]));
            ctx->drawRect(CRect(f(n[0]), f(n[1]), f(n[2]), f(n[3])),
                          c.colours.size() > 1 ? VSTGUI::kDrawFilledAndStroked : VSTGUI::kDrawFilled);
        } else if (c.op == "poly" || c.op == "line") {
            // Each polygon or line gets its own layer, freed at the end of the branch. Coordinates
            // and line thickness are multiplied by the scale because the layer is in device
            // pixels.
            auto layer = std::make_unique<CDIB>(dw, dh);
            layer->bitmapScale = s;
            uint32_t col = c.colours[0];
            int r = cByte(col, 24), g = cByte(col, 16), b = cByte(col, 8);
            float a = cByte(col, 0) / 255.0f;
            if (c.op == "poly") {
                std::vector<float> pts;
                for (double v : n) pts.push_back(f(v * s));
                layer->fillPolygonAA(pts.data(), int(pts.size() / 2), r, g, b, a);
            } else {
                layer->drawThickLine(f(n[0] * s), f(n[1] * s), f(n[2] * s), f(n[3] * s), f(n[4] * s), r, g, b, a);
            }
            place(ctx, layer.get(), 0, 0);
        } else if (c.op == "rrect") {
            // Only size and shape go into the bitmap; the position, n[0] and n[1], is applied when
            // it is placed. The last number is clamped to 0..3 and then truncated, so 2.7 counts
            // as 2.
            CDIB* bm = makeRoundedRectBitmap(ctx, f(n[2]), f(n[3]), f(n[4]), toGuiOrder(c.colours[0]),
                                             toGuiOrder(c.colours[1]), int(std::fmax(0, std::fmin(3, n[5]))));
            place(ctx, bm, n[0], n[1]);
            if (bm) bm->forget();
        } else if (c.op == "disc") {
            CDIB* bm = renderDiscDIB(ctx, f(n[2]), f(n[3]), f(n[4]), toGuiOrder(c.colours[0]));
            place(ctx, bm, n[0], n[1]);
            if (bm) bm->forget();
        } else if (c.op == "text" || c.op == "label") {
            const TTFont* font = getFont(c.font.c_str());
            // A font that is not found skips the command without an error, and no slot is added
            // for it.
            if (!font) continue;
            // Plain text passes a null slot, while each label passes a slot of its own.
            CDIB** slot = nullptr;
            if (c.op == "label") {
                slots.push_back(nullptr);
                slot = &slots.back();
            }
            float px = f(std::fmax(0, std::fmin(512, n[0])));
            float glow = f(std::fmax(0, std::fmin(64, n[6])));
            drawText(ctx, CRect(f(n[1]), f(n[2]), f(n[3]), f(n[4])), font, c.text.c_str(), px,
                     int(std::fmax(0, std::fmin(2, n[5]))), false, toTextOrder(c.colours[0]), slot, glow);
        }
    }
    // Labels are released only after the last command has been drawn, one release per slot.
    for (CDIB* bm : slots) StaticTextLabelCache::instance().release(bm);
}
