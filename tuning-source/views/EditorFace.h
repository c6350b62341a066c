// The editor's text face as the widget library asks for it, found from the
// control listener the layout builder passes (the editor is both). Views get
// the editor itself only as a forward-declared pointer. Any thread.
#pragma once

#include "Libraries/Widgets/iWidgetEditor.h"
#include "platform/gui/CControlListener.h"

namespace zirade {

inline iWidgetEditor* widgetEditorOf(VSTGUI::CControlListener* listener) {
    return dynamic_cast<iWidgetEditor*>(listener);
}

} // namespace zirade
