/*
 * Draws parameter values and names by composing them in an offscreen bitmap and putting the result
 * on the context. The value text takes its string from the editor, cuts it in place when drawn,
 * and fetches it afresh whenever the full string is needed. Editing starts in onMouseDown with
 * beginEdit and finishes in looseFocus with endEdit.
 */
#include "Libraries/Widgets/PixelFontControls.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CParamDisplay.h"

using namespace VSTGUI;

namespace {
constexpr uint32_t kTextColour = 0xffffff;

// Copies the background over the work bitmap, draws text centred in white and
// puts the result on the context at rect.
void drawCentred(CDrawContext* ctx, const CRect& rect, CDIB& work, CDIB& back, const DIBPixelFont& font,
                 const std::string& text) {
    if (!work.getPixels()) return;
    // The work bitmap outlives the draw, so without this copy the previous text would show through
    // the new one.
    if (back.getPixels()) back.copyRect(&work, CRect(0, 0, work.getWidth(), work.getHeight()), CPoint());
    const int w = work.getWidth(), h = work.getHeight();
    // A 100 by 20 bitmap with a text 64 wide gives x = 18 and y = 5; the text is taken as 10 high.
    const int x = (w - font.getStringWidth(text.c_str())) / 2, y = (h - 10) / 2;
    font.drawString(work.getPixels(), work.getStride(), h, x, y, text.c_str(), kTextColour, 1.0f);
    work.dirty = true;
    work.draw(ctx, rect);
}
} // namespace

void fitPixelText(std::string& text, const DIBPixelFont& font, int width) {
    // A two-byte character such as C3 A9 loses A9 in the inner loop and C3 in the line after it.
    // For plain ASCII the inner loop does nothing.
    while (!text.empty() && font.getStringWidth(text.c_str()) > width) {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty()) text.pop_back();
    }
    // "12.50" cut to "12." ends up as "12". A text that fitted from the start loses one final dot
    // too.
    if (!text.empty() && text.back() == '.') text.pop_back();
}

// Copies share these bitmaps through the shared pointers. That works because each closed draw
// repaints the background before its text.
CText::CText(const VSTGUI::CRect& size, VSTGUI::CControlListener* l, long t, CDIB* fontStrip)
    : CTextEdit(size, l, t), font(std::make_shared<DIBPixelFont>(fontStrip)),
      textBitmap(std::make_shared<CDIB>(int(size.width()), int(size.height()))),
      backBitmap(std::make_shared<CDIB>(int(size.width()), int(size.height()))) {
    if (backBitmap->getPixels()) backBitmap->fill(0);
}

CText::CText(const CRect& size, long t, CDIB* fontStrip, iWidgetEditor* e) : CText(size, nullptr, t, fontStrip) {
    editor = e;
    setFontColor(kBlackCColor);
    setBackColor(kWhiteCColor);
    // Must follow the editor assignment, since refreshText does nothing without an editor.
    refreshText();
}

void CText::refreshText() {
    if (!editor) return;
    char buf[256] = {};
    editor->getParameterDisplay(int32_t(tag), buf, sizeof buf, 0, -1);
    text = buf;
    setDirty(true);
}

void CText::setValue(float v) {
    CTextEdit::setValue(v);
    refreshText();
}

void CText::draw(CDrawContext* ctx) {
    if (open) {
        CTextEdit::draw(ctx);
        return;
    }
    fitPixelText(text, *font, int(size.width()));
    drawCentred(ctx, size, *textBitmap, *backBitmap, *font, text);
    drawHighlight(ctx, size);
    setDirty(false);
}

CMouseEventResult CText::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kDoubleClick)) return kMouseEventNotHandled;
    if (pParentFrame && pParentFrame->getFocusView() == this) return kMouseEventNotHandled;
    beginEdit();
    // draw may have cut the text to the width; this brings the full string back before typing
    // starts.
    refreshText();
    // Through the frame, so that typed keys reach the field.
    if (pParentFrame) pParentFrame->setFocusView(this);
    else takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Runs in two passes when this field has the frame's focus: the first only clears the focus, and
// the call that comes back does the work. wasOpen is read before the base call, and a field that
// was not open leaves without an endEdit, as it had no beginEdit.
void CText::looseFocus() {
    if (pParentFrame && pParentFrame->getFocusView() == this) {
        pParentFrame->setFocusView(nullptr); // comes back here with the focus cleared
        return;
    }
    const bool wasOpen = open;
    CTextEdit::looseFocus();
    if (!wasOpen) return;
    // The typed text must reach the editor before refreshText overwrites it with the display text.
    if (bWasReturnPressed && editor) editor->setParameterText(int32_t(tag), text.c_str(), 0);
    refreshText();
    endEdit();
    setDirty(true);
}

CParamName::CParamName(const VSTGUI::CRect& size, VSTGUI::CControlListener* l, long t, CDIB* fontStrip,
                       const char* n)
    : nControl(size, l, t), font(std::make_shared<DIBPixelFont>(fontStrip)), name(VSTGUI::limitText(n)) {}

// The cast picks the const char* constructor; a bare nullptr would fit the editor overload equally
// well.
CParamName::CParamName(const CRect& size, CControlListener* l, long t, CDIB* fontStrip, iWidgetEditor* editor)
    : CParamName(size, l, t, fontStrip, static_cast<const char*>(nullptr)) {
    char buf[256] = {};
    if (editor) editor->getParameterName(int32_t(t), buf, sizeof buf);
    name = buf;
}

void CParamName::draw(CDrawContext* ctx) {
    // Cuts the stored name itself, so getName returns the shortened form after a draw.
    fitPixelText(name, *font, pixelWidth);
    drawCentred(ctx, size, *workBuffer, *backBuffer, *font, name);
    drawHighlight(ctx, size);
    setDirty(false);
}

void CParamName::setName(const char* n) {
    name = VSTGUI::limitText(n);
    setDirty(true);
}

bool CParamName::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CParamName") == 0) || nControl::isTypeOf(type);
}
