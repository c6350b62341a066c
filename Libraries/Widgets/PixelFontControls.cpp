#include "Libraries/Widgets/PixelFontControls.h"

#include <cstring>

#include "platform/gui/CParamDisplay.h"

CText::CText(const VSTGUI::CRect& size, VSTGUI::CControlListener* l, long t, CDIB* fontStrip)
    : CTextEdit(size, l, t), font(std::make_shared<DIBPixelFont>(fontStrip)),
      textBitmap(std::make_shared<CDIB>(int(size.width()), int(size.height()))),
      backBitmap(std::make_shared<CDIB>(int(size.width()), int(size.height()))) {}

CParamName::CParamName(const VSTGUI::CRect& size, VSTGUI::CControlListener* l, long t, CDIB* fontStrip,
                       const char* n)
    : nControl(size, l, t), font(std::make_shared<DIBPixelFont>(fontStrip)), name(VSTGUI::limitText(n)) {}

void CParamName::setName(const char* n) {
    name = VSTGUI::limitText(n);
    setDirty(true);
}

bool CParamName::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CParamName") == 0) || nControl::isTypeOf(type);
}
