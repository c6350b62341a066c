// The pixel-font parameter value and name controls of the generic editor
// layout. They are declared here; the editor's generic layout draws and edits
// them. UI thread, under the view lock.
#pragma once

#include <memory>
#include <string>

#include "Libraries/Editor/CDIB.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "Libraries/Widgets/nControl.h"
#include "platform/gui/CTextEdit.h"

// A value text in the pixel font; answers isTypeOf as its text-edit base.
class CText : public VSTGUI::CTextEdit, public CHighlightControl {
public:
    CText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* fontStrip);
    CText(const CText& other) = default;
    VSTGUI::CView* newCopy() const override { return new CText(*this); }

    std::shared_ptr<DIBPixelFont> font;
    std::shared_ptr<CDIB> textBitmap, backBitmap;
};

// A parameter name in the pixel font (at most 255 bytes); copies share the font.
class CParamName : public nControl, public CHighlightControl {
public:
    CParamName(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* fontStrip,
               const char* name = nullptr);
    CParamName(const CParamName& other) = default;
    void draw(VSTGUI::CDrawContext*) override {}
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CParamName(*this); }
    void setName(const char* name);
    const char* getName() const { return name.c_str(); }

    std::shared_ptr<DIBPixelFont> font;

private:
    std::string name;
};
