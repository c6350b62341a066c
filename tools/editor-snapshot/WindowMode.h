// editor_snapshot --window: a top-level X window standing in for a host's.
// The layout or editor opens on its XID as it would in a host, the UI runs as
// a host's loop would run it (window events, then the editor's idle every
// 10 ms), and the snapshot is the window's own pixels. UI thread only.
#pragma once

#include <functional>
#include <string>

struct _XDisplay;

namespace VSTGUI {
class CFrame;
}

class SnapshotWindow {
public:
    SnapshotWindow() = default;
    ~SnapshotWindow();
    SnapshotWindow(const SnapshotWindow&) = delete;
    SnapshotWindow& operator=(const SnapshotWindow&) = delete;

    // A mapped top-level window of the given size on its own connection;
    // false with a reason when no X server answers.
    bool open(int width, int height, std::string& why);
    // The window's id in the form editors take as their parent.
    void* parent() const;
    unsigned long id() const { return window; }
    // The host's side of a resize: the window takes the frame's size.
    void fitTo(VSTGUI::CFrame* frame);
    // Runs the loop until nothing is left to draw (at most two seconds), or,
    // with holdMs above 0, for that long or until the window is closed. The
    // window follows the frame's size as a host's follows its editor's (an
    // OpenGL frame may take its zoomed size only after its first frames).
    void run(VSTGUI::CFrame* frame, const std::function<void()>& idle, int holdMs = 0);
    // The window's size as the server has it now (0 x 0 when not open).
    void size(int& width, int& height) const;
    // The pixels of the frame's window as a PNG; false with a message on stderr.
    bool writePng(VSTGUI::CFrame* frame, const std::string& path);

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    unsigned long deleteAtom = 0;
    bool closed = false;
    int fittedWidth = 0, fittedHeight = 0;
};

// Parses --window, --hold S and --print-window out of argv (they are removed);
// false on a bad --hold value.
struct WindowOptions {
    bool window = false, printWindow = false;
    int holdMs = 0;
};
bool takeWindowOptions(int& argc, char** argv, WindowOptions& out);
