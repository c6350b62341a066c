// QuexEd: popping a menu up at the pointer. The menu opens through the
// process-wide MenuDriver (the window layer's, or a scripted one in tests).
#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "platform/gui/COptionMenu.h"

using namespace VSTGUI;

CMouseEventResult QuexEd::popupMenuAtMouse(COptionMenu* menu) {
    if (!menu || !frame) return kMouseEventNotHandled;
    CPoint p;
    if (auto* cg = dynamic_cast<CGFrame*>(frame)) p = cg->getCurrentMouseLocation();
    menu->setViewSize(CRect(p.h, p.v, p.h, p.v));
    menu->setMouseableArea(CRect(p.h, p.v, p.h, p.v));
    return menu->onMouseDown(p, kLButton);
}
