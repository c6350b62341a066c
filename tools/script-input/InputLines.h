// The input lines of a headless drive script (press, move, release, dblclick,
// wheel, key, type, wait, menu), sent straight to a frame's handlers. The
// caller says how a point is read, what a drawing pass is and where a popup's
// answer goes. Runs on the frame's (UI) thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/CFrame.h"

namespace scriptinput {

struct InputTarget {
    VSTGUI::CFrame* frame = nullptr;
    VSTGUI::ManualClock* clock = nullptr;
    // Reads the point starting at words[at] into the frame's event units; sets
    // next to the first word after it. False with a reason.
    std::function<bool(const std::vector<std::string>& words, size_t at, VSTGUI::CPoint& point, size_t& next,
                       std::string& error)>
        point;
    // One pass of the UI after 10 ms or less of the clock (idle, drawing).
    std::function<void()> pass;
    // Called after each input, before its result line.
    std::function<void()> observe;
    std::function<void(const std::string&)> add;
    // The answer of the next popup and how long it stays open first.
    std::function<void(const std::vector<long>& path, long holdMs)> menuAnswer;
    long held = 0; // buttons of the press in progress
};

enum class InputResult { NotOne, Done, Bad };

InputResult runInputLine(InputTarget& t, const std::vector<std::string>& w, std::string& error);

} // namespace scriptinput
