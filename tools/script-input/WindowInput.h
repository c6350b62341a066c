// The input lines of a drive script sent through XTest to a frame in a real
// X11 window (press, move, release, dblclick, wheel, key, type, wait, menu,
// pointer), with popups answered by keys from a helper thread on a
// connection of its own. What the frame's handlers answered comes from an
// AnsweringFrame, so that the transcript reads as the headless one.
// UI thread (the one that dispatches the window's events).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11MenuDriver.h"

struct _XDisplay;

namespace scriptinput {

// What the frame's handlers last answered.
struct FrameAnswers {
    VSTGUI::CMouseEventResult down = VSTGUI::kMouseEventNotHandled, up = VSTGUI::kMouseEventNotHandled,
                              moved = VSTGUI::kMouseEventNotHandled;
    bool wheel = false;
    long key = -1;
};

// A frame class that keeps its handlers' answers: the window's events come
// from the X server, so the script learns the answers here.
template <class Base> class AnsweringFrame : public Base {
public:
    using Base::Base;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override {
        return answers.down = Base::onMouseDown(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override {
        return answers.up = Base::onMouseUp(where, buttons);
    }
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override {
        return answers.moved = Base::onMouseMoved(where, buttons);
    }
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override {
        return answers.wheel = Base::onWheel(where, axis, distance, buttons);
    }
    long onKeyDown(VstKeyCode& code) override { return answers.key = Base::onKeyDown(code); }
    FrameAnswers answers;
};

// Prints each popup as the headless driver records it, then runs it in X
// while a helper thread answers it with keys (Down, Right into a sub-menu,
// Return; Escape for a cancel; an answer the menu refuses is a click on that
// row, which the popup ignores, then Escape). The first popup is
// photographed into shot when one is given.
class WindowMenus : public VSTGUI::x11::X11MenuDriver {
public:
    WindowMenus(std::function<void(const std::string&)> add, std::string shot, const float& pixelScale)
        : add(std::move(add)), shot(std::move(shot)), pixelScale(pixelScale) {}
    std::vector<long> popup(VSTGUI::COptionMenu& menu, const VSTGUI::CPoint& where) override;
    void close(VSTGUI::COptionMenu& menu) override;
    std::deque<std::vector<long>> answers;
    // An answer that needed a click on a row of a popup that scrolls.
    bool unreachable = false;

private:
    std::function<void(const std::string&)> add;
    std::string shot;
    bool shotTaken = false;
    const float& pixelScale;
};

struct WindowTarget {
    _XDisplay* input = nullptr; // the connection XTest speaks through
    // Where view point (0, 0) is on the screen, and device pixels per view unit.
    int left = 0, top = 0;
    float pixelScale = 1;
    FrameAnswers* answers = nullptr;
    WindowMenus* menus = nullptr;
    // Reads the point at words[at] in view units; next is the first word after it.
    std::function<bool(const std::vector<std::string>& words, size_t at, double& x, double& y, size_t& next,
                       std::string& error)>
        point;
    // Dispatches what the X server sent; with draw, drawing passes run too.
    std::function<void(bool draw)> pump;
    std::function<void()> observe;
    std::function<void(const std::string&)> add;
    long held = 0;     // buttons and modifiers of the press in progress
    long heldMods = 0; // modifier keys held through XTest
};

// Refused: a line a real X server cannot run (error says why).
enum class WindowResult { NotOne, Done, Bad, Refused };

WindowResult runWindowLine(WindowTarget& t, const std::vector<std::string>& w, std::string& error);
// Lets go of any modifier still held.
void releaseWindowInput(WindowTarget& t);

} // namespace scriptinput
