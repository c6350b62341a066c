#pragma once
// Milliseconds on the steady clock, for the drag and XDND time limits. Any thread.

#include <chrono>

namespace VSTGUI::x11 {

inline long steadyMs() {
    using namespace std::chrono;
    return long(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace VSTGUI::x11
