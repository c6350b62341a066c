/*
 * Joins a popup menu with an embedded name field that the menu draws and feeds with mouse presses
 * itself. The menu's value selects a preset, while the name shown is set separately through
 * setPresetName. Both classes share the helpers for value, name and button choice, and differ in
 * the kind of field and in how the popup's selection is prepared.
 */
#include "Libraries/Widgets/PresetMenus.h"

#include <cstring>

#include "platform/gui/CBitmap.h"

using namespace VSTGUI;

namespace {

constexpr long kGUIPresetName = 519;

bool opensName(long buttons) { return (buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple)); }

// -1 clears the selection; anything else is the menu's own value.
void setMenuValue(COptionMenu& menu, float v) {
    // The qualified call is essential: a plain setValue would dispatch to the override, which
    // calls this function again without end. After clearing, the old value is set to 0 so that it
    // differs from -1.
    if (v != -1) {
        menu.COptionMenu::setValue(v);
        return;
    }
    menu.COptionMenu::setValue(-1);
    menu.setOldValue(0);
    menu.setDirty(true);
}

void setName(COptionMenu& menu, CTextEdit& field, const char* text) {
    field.setText(text ? text : "");
    menu.setDirty(true);
    // The old value differs, so that the next update redraws.
    menu.setOldValue(menu.getValue() != -1 ? -1 : 0);
}

} // namespace

CPresetMenu::CPresetMenu(const CRect& size, CControlListener* l, long t, CDIB* glyphStrip, CBitmap* background)
    : CPresetSubMenu(size, l, t, background, kMenuCheckCurrent), nameField(size, l, glyphStrip, 0) {
    // Gives the field a tag of its own, so the shared listener can tell a name change from a
    // preset choice.
    nameField.setTag(CEQText::kGUIPresetName);
    nameField.textColour = 0xC0C0C0;
    nameField.numericMode = false;
    nameField.stripNumbering = true;
    nameField.fitToWidth = true;
    nameField.notifyOnCommit = true;
}

void CPresetMenu::draw(CDrawContext* ctx) {
    if (getBackground()) getBackground()->draw(ctx, size, CPoint(0, 0));
    nameField.draw(ctx);
    drawHighlight(ctx, size);
    setDirty(false);
}

CMouseEventResult CPresetMenu::onMouseDown(CPoint& where, const long& buttons) {
    if (opensName(buttons)) {
        const long dbl = kDoubleClick;
        // The field receives kDoubleClick in place of the real buttons, so a single press here
        // acts as a double-click there.
        return nameField.onMouseDown(where, dbl);
    }
    return COptionMenu::onMouseDown(where, buttons);
}

bool CPresetMenu::attached(CView* parent) {
    // The base is attached only once, but the field is passed the parent on every call.
    if (!isAttached()) CPresetSubMenu::attached(parent);
    nameField.attached(parent);
    return true;
}

void CPresetMenu::setValue(float v) { setMenuValue(*this, v); }
void CPresetMenu::setPresetName(const char* text) { setName(*this, nameField, text); }

bool CPresetMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CPresetMenu") == 0) || CPresetSubMenu::isTypeOf(type);
}

CTTPresetMenu::CTTPresetMenu(const CRect& size, CControlListener* l, long t, long, const TTFont* font)
    : CPresetSubMenu(size, l, t, nullptr, kMenuCheckCurrent),
      nameField(size, l, kGUIPresetName, nullptr, font, 1, 9, 0x87A7BF, false, 1.0, 0.1, 0x2E6288, 0, 0, true) {
    // Undoes the split drawing asked for by the last constructor argument, as a preset name is one
    // piece.
    nameField.setSplitNumber(false);
}

void CTTPresetMenu::draw(CDrawContext* ctx) {
    if (getBackground()) getBackground()->draw(ctx, size, CPoint(0, 0));
    nameField.draw(ctx);
    drawHighlight(ctx, size);
    setDirty(false);
}

CMouseEventResult CTTPresetMenu::onMouseDown(CPoint& where, const long& buttons) {
    if (opensName(buttons)) {
        const long dbl = kDoubleClick;
        return nameField.onMouseDown(where, dbl);
    }
    return COptionMenu::onMouseDown(where, buttons);
}

void CTTPresetMenu::takeFocus() {
    // One of the four trailing commands is no preset: nothing pre-selected.
    if (getValue() >= float(getNbEntries() - 4)) setValue(-1);
    COptionMenu::takeFocus();
}

bool CTTPresetMenu::attached(CView* parent) {
    if (!isAttached()) CPresetSubMenu::attached(parent);
    nameField.attached(parent);
    return true;
}

void CTTPresetMenu::setValue(float v) { setMenuValue(*this, v); }
void CTTPresetMenu::setPresetName(const char* text) { setName(*this, nameField, text); }

bool CTTPresetMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CTTPresetMenu") == 0) || CPresetSubMenu::isTypeOf(type);
}
