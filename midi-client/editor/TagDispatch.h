// The client editor's tag dispatch: one table from a control's tag to its
// handler. UI thread.
#pragma once

namespace VSTGUI {
class CControl;
}

namespace midiclient {

class PlugEd;

// Handles a control of the client's own tags; false leaves the tag to the framework.
bool dispatchClientTag(PlugEd& editor, VSTGUI::CControl& control);

// The method the retuning-method menu's entry stands for: entries past the
// separator (entry 3) are one lower; -1 for the separator itself.
int methodOfMenuEntry(int entry);
// The entry showing a method.
int menuEntryOfMethod(int method);

} // namespace midiclient
