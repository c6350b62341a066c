// An in-editor message over a frame's window: caption, text and an OK button
// in a child window, run as a modal session. Return, Escape or a click on OK
// close it. UI thread only; the caller may hold the view lock (the session
// releases it while the message is up).
#pragma once

#include <functional>
#include <string>

namespace VSTGUI {
class CFrame;
}

namespace VSTGUI::x11 {

// False when the frame has no window or another session is running.
bool showAlert(CFrame& frame, const std::string& caption, const std::string& text);

// Tests: called with the message's window once it is shown and has the keyboard.
void setAlertShownHook(std::function<void(unsigned long window)> hook);

} // namespace VSTGUI::x11
