// Until the tuning source's views exist, no element name is its own.
#include "tuning-source/editor/elements/ElementFactory.h"

namespace zirade {

VSTGUI::CView* buildElement(const ElementContext&, const char*, const VSTGUI::CRect&, VSTGUI::CControlListener*, int,
                            VSTGUI::CFrame*, const XmlAttributes&) {
    return nullptr;
}

} // namespace zirade
