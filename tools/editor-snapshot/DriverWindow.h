// The drivers' --window frames: the editor's own software frame on the X11
// back end, keeping what its handlers answered for the transcript, and where
// such a frame sits on the screen. UI thread.
#pragma once

#include <string>

#include "platform/gui/CFrame.h"
#include "tools/script-input/WindowInput.h"

class VGEditor;
struct _XDisplay;

namespace zdriver {

// A VGEditor frame factory; the answers of the last frame it made are at windowAnswers().
VSTGUI::CFrame* windowFrameFactory(VGEditor* editor, const VSTGUI::CRect& r, void* parent, int flag);
scriptinput::FrameAnswers* windowAnswers();
// Where the frame's view point (0, 0) is on the screen.
bool frameOrigin(_XDisplay* d, VSTGUI::CFrame* frame, int& x, int& y);
// The X server's side of popups, read on connection d: the mapped
// override-redirect windows on the root (their sizes) and whether a client
// holds the pointer grabbed, as "popups none pointer free".
std::string popupState(_XDisplay* d);

} // namespace zdriver
