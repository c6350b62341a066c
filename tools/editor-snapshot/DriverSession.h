// One run of the zirade driver: the Plug, its open editor on a headless (or
// windowed) frame, the frame's clock, the queued answers of popups, dialogs
// and drags, and the transcript. UI thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Widgets/DragButton.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tools/editor-snapshot/DriverPlug.h"

class SnapshotWindow;
struct _XDisplay;

namespace scriptinput {
struct WindowTarget;
}

namespace zdriver {

struct Transcript {
    std::vector<std::string> lines;
    void add(const std::string& line);
};

// Popups answered from `menu` lines, each popup and close in the transcript.
class DriverMenus : public VSTGUI::ScriptedMenuDriver {
public:
    explicit DriverMenus(Transcript& t) : out(t) {}
    std::vector<long> popup(VSTGUI::COptionMenu& menu, const VSTGUI::CPoint& where) override;
    void close(VSTGUI::COptionMenu& menu) override;

private:
    void flush();
    Transcript& out;
    size_t shown = 0;
};

// Drags answered from `drop` lines (0 nothing, 1 moved, 2 copied).
class DriverDrags : public DragDriver {
public:
    explicit DriverDrags(Transcript& t) : out(t) {}
    int doDrag(const DragItems& items, const VSTGUI::CPoint& offset, CDIB* image) override;
    std::deque<int> answers;

private:
    Transcript& out;
};

struct Session;
// A text as the transcript shows it: on one line ("\n" for a line break) and
// with the script's folder left out of paths, so that transcripts compare
// wherever the tree is.
std::string transcriptText(const Session& s, std::string text);

struct Session {
    Session();
    ~Session();
    Transcript transcript;
    DriverMenus menus{transcript};
    DriverDrags drags{transcript};
    // Answers of the next file or folder dialogs; an empty list cancels.
    std::deque<std::vector<std::string>> dialogs;
    std::string scriptFolder; // with its trailing slash
    std::unique_ptr<DriverPlug> plug;
    QuexEd* editor = nullptr;
    VSTGUI::CFrame* frame = nullptr;
    VSTGUI::ManualClock clock{1000};
    bool gl = false;   // the frame draws through OpenGL
    bool open = false; // until close-editor
    // --window: the stand-in host window and the XTest input; null headless.
    SnapshotWindow* window = nullptr;
    scriptinput::WindowTarget* windowInput = nullptr;
    _XDisplay* input = nullptr; // XTest's connection
    // One idle tick: 10 ms of the clock (in a window, of real time after its
    // events), the editor's idle work and a drawing pass.
    void tick();
    // Opens the editor again after close-editor (headless only); false when it did not open.
    std::function<bool()> reopen;
    // Runs after each tick's idle work while the editor is open.
    std::function<void()> afterIdle;
    // In a window: dispatches what the X server sent, with idle work when draw.
    void pump(bool draw);
    // The frame's pixels as a PNG; false with a message on stderr.
    bool writePng(const std::string& path);
};

} // namespace zdriver
