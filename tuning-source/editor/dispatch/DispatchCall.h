// One control or typed-text call as the dispatch and its parts see it: the
// tag, the control's value or the typed text, the call's hold on the worker
// and the (tag, value) echoes the frame sends once the engine is free.
// Threading: UI thread, for the length of one dispatch call.
#pragma once

#include <utility>
#include <vector>

namespace VSTGUI {
class CControl;
} // namespace VSTGUI

namespace zirade {

class WorkerHold;

struct DispatchCall {
    int tag;
    double x;
    VSTGUI::CControl* control;
    WorkerHold& hold;
    std::vector<std::pair<int, double>>& echoes;
    // The typed text (typed-text calls only).
    const char* text = nullptr;
    // Set by a case that passes the tag on to the framework after its own work.
    bool forward = false;
    // A typed text refused: the tag whose value is shown again (-1 none).
    int reject = -1;
};

} // namespace zirade
