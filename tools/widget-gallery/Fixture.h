// The gallery's fixture: a frame of widgets read from a text file, a stub
// editor for the parameters it declares, and a recorder of what the widgets
// report. Runs on one thread under the frame's view lock.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tools/script-input/ScriptWords.h"
#include "tools/widget-gallery/GalleryFrame.h"

namespace gallery {

struct Param {
    std::string name, display = "%.2f", choices;
    float min = 0, max = 1, value = 0, def = 0;
};

// Reports one event a line into a transcript.
struct Transcript {
    std::vector<std::string> lines;
    void add(const std::string& s);
};

class StubEditor : public iWidgetEditor {
public:
    explicit StubEditor(Transcript& t) : out(t) {}
    std::map<int32_t, Param> params;
    void getParameterDisplay(int32_t tag, char* text, size_t capacity, int mode, int precision) override;
    void getTagText(int32_t tag, char* text, size_t capacity, int mode) override;
    void getParameterName(int32_t tag, char* text, size_t capacity) override;
    void setParameterText(int32_t tag, const char* text, int mode) override;
    float getParameter(int32_t tag) override;

private:
    Transcript& out;
};

class Recorder : public VSTGUI::CControlListener {
public:
    Recorder(Transcript& t, StubEditor& e) : out(t), editor(e) {}
    void valueChanged(VSTGUI::CControl* control) override;
    long controlModifierClicked(VSTGUI::CControl* control, long button) override;
    void controlBeginEdit(VSTGUI::CControl* control) override;
    void controlEndEdit(VSTGUI::CControl* control) override;
    std::map<long, int> open; // gestures open per tag

private:
    Transcript& out;
    StubEditor& editor;
};

// Popups answered from the drive script's `menu` lines; each popup and close
// goes into the transcript as it happens. An answer may keep its popup open
// for some milliseconds of the clock first (`menu PATH after MS`), while
// whileOpen runs drawing passes.
class GalleryMenus : public VSTGUI::ScriptedMenuDriver {
public:
    explicit GalleryMenus(Transcript& t) : out(t) {}
    std::vector<long> popup(VSTGUI::COptionMenu& menu, const VSTGUI::CPoint& where) override;
    void close(VSTGUI::COptionMenu& menu) override;
    std::deque<long> holdMs; // one for each answer
    std::function<void(long)> whileOpen;

private:
    void flush();
    Transcript& out;
    size_t shown = 0;
};

// Drags answered from the drive script's `drop` lines (0 nothing, 1 moved,
// 2 copied; nothing queued drops nothing); each prints "doDrag N".
class GalleryDrags : public DragDriver {
public:
    explicit GalleryDrags(Transcript& t) : out(t) {}
    int doDrag(const DragItems& items, const VSTGUI::CPoint& offset, CDIB* image) override;
    std::vector<int> answers;

private:
    Transcript& out;
};

// The items a drag button carries: the fixture's "a|b" list.
class GalleryDropData : public iDropDataSource {
public:
    explicit GalleryDropData(std::vector<std::string> items) : items(std::move(items)) {}
    void fillDropSource(DragItems& into) override;

private:
    std::vector<std::string> items;
};

// MIDI ports from the fixture's "IN A|IN B"; a port named "!" throws from
// getPortName, as a port that vanished does.
class GalleryPorts : public MidiPortSource {
public:
    explicit GalleryPorts(std::vector<std::string> names) : names(std::move(names)) {}
    unsigned int getPortCount() override { return unsigned(names.size()); }
    std::string getPortName(unsigned int index) override;

private:
    std::vector<std::string> names;
};

struct Gallery {
    Gallery();
    ~Gallery();
    Transcript transcript;
    StubEditor editor{transcript};
    Recorder recorder{transcript, editor};
    GalleryMenus menus{transcript};
    GalleryDrags drags{transcript};
    // Owned by the gallery: the widgets keep plain pointers to them.
    std::vector<std::unique_ptr<GalleryDropData>> dropData;
    std::vector<std::unique_ptr<GalleryPorts>> ports;
    std::vector<VSTGUI::CView*> kept; // views the gallery keeps outside the tree (port menus)
    VSTGUI::ManualClock clock{100000};
    VSTGUI::CFrame* frame = nullptr;
    FrameChoice choice;
    uint32_t background = 0x000000;
    uint64_t passes = 0, renderTotalUs = 0, renderWorstUs = 0;
    std::map<std::string, VSTGUI::CView*> named;
    std::map<int, std::unique_ptr<CDIB>> bitmaps;
};

// Reads the fixture; on an error prints "FILE:LINE: reason" and answers false.
bool loadFixture(const std::string& path, Gallery& g);
// The keys a class takes, or empty for an unknown class.
std::vector<std::string> keysOf(const std::string& className);
// Disables or enables a view of any class that can be disabled (the disable
// flag of the controls, a section's dead part); false for other classes.
bool setViewDisabled(VSTGUI::CView* view, bool on);
using scriptinput::splitWords;

} // namespace gallery
