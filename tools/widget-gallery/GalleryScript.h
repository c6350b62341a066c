// What the headless drive and the X11 window drive share: modifier and key
// names, the focus/entry/pointer watch, and the commands that change or print
// the views' state instead of sending input. Gallery thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/CView.h"
#include "tools/script-input/ScriptWords.h"

namespace gallery {

struct Gallery;

using scriptinput::keyCode;
using scriptinput::modifiers;

struct Watch {
    VSTGUI::CView* focus = nullptr;
    VSTGUI::CView* entry = nullptr;
    // The back end's "warp X Y", "hide", "show" and "cursor N" records.
    const std::vector<std::string>* pointerEvents = nullptr;
    size_t pointer = 0;
};
// Prints focus, entry and pointer changes since the last look.
void observe(Gallery& g, Watch& w);
// The view tree, one view a line, as --dump-tree prints it.
std::string dumpTree(const Gallery& g);

enum class StateResult { NotOne, Done, Bad, OtherThread };
// set, size, hide, disable, text, pass, drop and dump. A text hand-over
// (a label that takes its text from another thread) answers OtherThread
// when otherThread is false.
StateResult stateCommand(Gallery& g, const std::vector<std::string>& w, Watch& watch, bool otherThread,
                         std::string& err);

} // namespace gallery
