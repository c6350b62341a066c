/*
 * Shows a caption and keeps room to its right for one borrowed view. attach() places and adds that
 * view, and refuses a second one until detach() has emptied the slot. removed() and the destructor
 * both go through detach(), which takes the view out without releasing it, so tearing down the
 * container doesn't take the borrowed view along.
 */
#include "midi-client/editor/PortSlot.h"

#include <cstring>
#include <string>

#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"

using namespace VSTGUI;

namespace midiclient {

MidiPortSelectControl::MidiPortSelectControl(const CRect& size, long t, CFrame* frame, iWidgetEditor* editor,
                                             const TTFont* font, const char* text, float colonX)
    : CGViewContainer(size, frame), colonX_(colonX != 0 ? colonX : float(size.getWidth()) / 2) {
    tag = int(t);
    value = 0;
    viewSize = size;
    setTransparency(true);
    std::string caption;
    if (text) {
        caption = text;
    } else {
        char name[256] = {};
        if (editor) editor->getParameterName(int32_t(t), name, sizeof name);
        caption = name;
        for (char& c : caption)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    caption += "  :";
    // A negative colonX_ puts the label left of the slot's own origin, from that x up to 0.
    const CRect labelRect = colonX_ < 0 ? CRect(colonX_, 0, 0, 20) : CRect(0, 0, colonX_, 20);
    label_ = new CStaticTextLabel(labelRect, caption.c_str(), font, 2, int(widgets::standardFontSize), 0xFF808080);
    addView(label_);
}

MidiPortSelectControl::~MidiPortSelectControl() {
    // The attached control belongs to the editor: it leaves with an empty place.
    if (CView* c = detach()) {
        c->setViewSize(CRect(0, 0, 0, 0));
        c->setMouseableArea(CRect(0, 0, 0, 0));
    }
}

CRect MidiPortSelectControl::controlRect() const {
    const float width = float(size.getWidth());
    // In the slot's own coordinates: a width of 200 with the default colon at 100 gives x 106 to
    // 200, while a slot of no width gives a rectangle of no width at 0.
    return CRect(width == 0 ? 0 : colonX_ + 6, 0, width, 20);
}

bool MidiPortSelectControl::attach(CView* control) {
    if (attached_ || !control) return false;
    attached_ = control;
    control->setViewSize(controlRect());
    control->setMouseableArea(controlRect());
    addView(control);
    return true;
}

CView* MidiPortSelectControl::detach() {
    CView* c = attached_;
    // The view may have left the container by another path, so it is removed only while it is
    // still a child.
    if (c && isChild(c)) removeView(c, false);
    attached_ = nullptr;
    return c;
}

bool MidiPortSelectControl::removed(CView* parent) {
    // Torn down with the window: the control must not go with the slot's children.
    if (CView* c = detach()) {
        c->setViewSize(CRect(0, 0, 0, 0));
        c->setMouseableArea(CRect(0, 0, 0, 0));
    }
    return CGViewContainer::removed(parent);
}

bool MidiPortSelectControl::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MidiPortSelectControl") == 0) || CGViewContainer::isTypeOf(type);
}

} // namespace midiclient
