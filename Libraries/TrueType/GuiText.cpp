/*
 * Routes the GUI layer's text measuring and drawing to measureText and drawText through one static
 * renderer. The font is looked up by name on every call, so no font pointer outlives
 * releaseResourceCaches().
 */
#include "Libraries/TrueType/GuiText.h"

#include <string>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CDrawContext.h"

namespace {

class TrueTypeRenderer : public VSTGUI::TextRenderer {
public:
    std::string fontName = "OpenSans-Regular";
    float stringWidth(const char* text, float size) override {
        float w = 0;
        measureText(getFont(fontName.c_str()), size, text, &w, nullptr);
        return w;
    }
    void drawString(VSTGUI::CDrawContext* ctx, const char* text, const VSTGUI::CRect& rect,
                    VSTGUI::CHoriTxtAlign align, float size, const VSTGUI::CColor& c) override {
        // Packed as 0xAARRGGBB, the order drawText expects: alpha 255, red 16, green 32, blue 48
        // gives 0xFF102030.
        uint32_t colour = uint32_t(c.alpha) << 24 | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
        drawText(ctx, rect, getFont(fontName.c_str()), text, size, int(align), true, colour);
    }
};

} // namespace

void installGuiTextRenderer(const char* font) {
    static TrueTypeRenderer renderer;
    if (font) renderer.fontName = font;
    VSTGUI::setTextRenderer(&renderer);
}
