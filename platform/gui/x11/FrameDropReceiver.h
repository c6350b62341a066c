// Files dropped on a frame's window, handed to the frame's drag handling: the
// paths the frame takes (drops on, a registered extension) become one drag
// container that lives from the enter to the leave or drop, and each call
// runs under the frame's view lock. Points stay window pixels; a zoomed frame
// scales them itself. UI thread only.
#pragma once

#include <memory>

#include "platform/gui/CDragContainer.h"
#include "platform/gui/x11/XdndTarget.h"

namespace VSTGUI {
class CFrame;
}

namespace VSTGUI::x11 {

class FrameDropReceiver : public DropReceiver {
public:
    void setFrame(CFrame* f) { frame = f; }
    bool dragEnter(const std::vector<std::string>& paths, const CPoint& where) override;
    bool dragMove(const CPoint& where) override;
    void dragLeave(const CPoint& where) override;
    bool drop(const std::vector<std::string>& paths, const CPoint& where) override;

private:
    CFrame* frame = nullptr;
    std::unique_ptr<CDragContainer> drag;
};

} // namespace VSTGUI::x11
