/*
 * Joins a caption label and a port menu in one row 20 units high, split at the colon position. The
 * constructor makes the label and places a menu it is given; attached makes both child views,
 * while setMenu adds a menu that comes later. removed and the destructor take the menu out without
 * releasing it, so it can serve another control.
 */
#include "Libraries/Widgets/MidiPortSelectControl.h"

#include <cstring>
#include <string>

#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"

using namespace VSTGUI;

MidiPortSelectControl::MidiPortSelectControl(const CRect& size, long t, CFrame* frame, iWidgetEditor* editor,
                                             const TTFont* font, const char* text, float colon,
                                             MidiPortSelectMenu* m)
    : CGViewContainer(size, frame), colonXPos(colon) {
    tag = int(t);
    value = 0;
    viewSize = size;
    setTransparency(true);
    char caption[256];
    // The limit of 253 leaves three of the 256 bytes for the colon suffix appended below.
    if (text) copyTextCut(caption, 253, text);
    else {
        caption[0] = 0;
        if (editor) editor->getParameterName(int32_t(t), caption, 253);
        for (char* c = caption; *c; ++c)
            if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    }
    std::strcat(caption, "  :");
    // A position of 0 means the middle; a negative one puts the label to the left of the control,
    // from c to 0.
    const float c = colonXPos != 0 ? colonXPos : float(size.getWidth()) / 2;
    const CRect labelRect = c < 0 ? CRect(c, 0, 0, 20) : CRect(0, 0, c, 20);
    label = new CStaticTextLabel(labelRect, caption, font, 2, int(widgets::standardFontSize), 0xFF808080);
    if (m) {
        menu = m;
        m->setViewSize(menuRect());
        m->setMouseableArea(menuRect());
    }
}

MidiPortSelectControl::~MidiPortSelectControl() {
    if (menu) {
        // The menu outlives the control; it only loses its place.
        if (isChild(menu)) removeView(menu, false);
        menu->setViewSize(CRect(0, 0, 0, 0));
        menu->setMouseableArea(CRect(0, 0, 0, 0));
    }
    // A label that is not a child has no container to release it, so its reference is dropped
    // here.
    if (!isChild(label)) label->forget();
}

// With a width of 200 and colon position 0, the menu spans 106 to 200, six units after the label.
// A control without width gives an empty rectangle.
CRect MidiPortSelectControl::menuRect() const {
    const float width = float(size.getWidth());
    const float c = colonXPos != 0 ? colonXPos : width / 2;
    return CRect(width == 0 ? 0 : c + 6, 0, width, 20);
}

void MidiPortSelectControl::setMenu(MidiPortSelectMenu* m) {
    if (menu || !m) return;
    menu = m;
    m->setViewSize(menuRect());
    m->setMouseableArea(menuRect());
    addView(m);
}

bool MidiPortSelectControl::attached(CView* parent) {
    CGViewContainer::attached(parent);
    // Children are added once; a control attached again keeps them.
    if (!isChild(label)) addView(label);
    if (menu && !isChild(menu)) addView(menu);
    return true;
}

bool MidiPortSelectControl::removed(CView* parent) {
    // The menu must leave before the base class handles the removal, as the container does not own
    // it.
    if (menu && isChild(menu)) removeView(menu, false);
    return CGViewContainer::removed(parent);
}

bool MidiPortSelectControl::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MidiPortSelectControl") == 0) || CGViewContainer::isTypeOf(type);
}
