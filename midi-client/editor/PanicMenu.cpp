/*
 * Builds the reset menu hidden in the frame, pops it up when the button is pressed and turns a
 * chosen index into a panic request.
 */
#include "midi-client/editor/PanicMenu.h"

#include "Libraries/Editor/QuexEd.h"
#include "midi-client/plug/GuiTags.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"

using namespace VSTGUI;

namespace midiclient {

void PanicMenu::create(CFrame& frame, CControlListener* listener) {
    menu_ = new COptionMenu(CRect(), listener, gui::kPanicMenu);
    for (const char* entry : kEntries) menu_->addEntry(entry);
    menu_->setVisible(false);
    frame.addView(menu_);
}

void PanicMenu::buttonPressed(QuexEd& editor, float value) {
    // Before create and after forget there is no menu, and a press does nothing.
    if (value != 0.0f && menu_) editor.popupMenuAtMouse(menu_);
}

bool PanicMenu::choose(Plug& plug, int index) {
    if (index < 0 || index >= kEntryCount) return false;
    plug.requestPanic(index);
    return true;
}

} // namespace midiclient
