// The pixel-font parameter value and name controls of the generic editor:
// each cuts its text to its width and draws it centred in white through an
// offscreen bitmap. The value text opens for typing on a double-click. UI
// thread, under the view lock.
#pragma once

#include <memory>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nControl.h"
#include "platform/gui/CTextEdit.h"

// Cuts text from its end until it fits width in the font; then a trailing
// "." goes too. Whole UTF-8 characters are removed.
void fitPixelText(std::string& text, const DIBPixelFont& font, int width);

// A value text in the pixel font; answers isTypeOf as its text-edit base. The
// shown text is the editor's display text of the tag; Return in the open field
// hands the typed text to the editor, anything else restores the display text.
class CText : public VSTGUI::CTextEdit, public CHighlightControl {
public:
    CText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* fontStrip);
    CText(const VSTGUI::CRect& size, long tag, CDIB* fontStrip, iWidgetEditor* editor);
    CText(const CText& other) = default;
    VSTGUI::CView* newCopy() const override { return new CText(*this); }

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void looseFocus() override;
    void setValue(float value) override;
    // Takes the editor's display text of the tag again.
    void refreshText();

    iWidgetEditor* editor = nullptr;
    std::shared_ptr<DIBPixelFont> font;
    std::shared_ptr<CDIB> textBitmap, backBitmap;
};

// A parameter name in the pixel font (at most 255 bytes); copies share the font.
class CParamName : public nControl, public CHighlightControl {
public:
    CParamName(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* fontStrip,
               const char* name = nullptr);
    // The name is asked from the editor.
    CParamName(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* fontStrip,
               iWidgetEditor* editor);
    CParamName(const CParamName& other) = default;
    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CParamName(*this); }
    void setName(const char* name);
    const char* getName() const { return name.c_str(); }

    std::shared_ptr<DIBPixelFont> font;

private:
    std::string name;
};
