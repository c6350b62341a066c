// An option menu listing the MIDI ports of a port source, rebuilt each time
// it opens and whenever a port is chosen by name. Its shown text (the chosen
// port in capitals, shortened to fit) is made by setValue and handed to the
// next draw through an atomic pointer. rebuildPortList and selectPortByName
// run on the UI thread under the view lock; other threads use
// requestPortByName, which queues the selection for the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "Libraries/Widgets/MidiPortSource.h"
#include "Libraries/Widgets/nOptionMenu.h"

class MidiPortSelectMenu : public nOptionMenu {
public:
    // The entry of a port whose name cannot be read.
    static constexpr const char* kUnknownPort = "<unknown>";

    MidiPortSelectMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                       MidiPortSource* portSource, std::function<std::string()> currentPort,
                       const char* noneText = "NONE");
    ~MidiPortSelectMenu() override;

    void draw(VSTGUI::CDrawContext* context) override;
    void takeFocus() override;
    void setValue(float value) override;
    // A new width fits the shown text again (menus are built with no size
    // and placed by their control later).
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    bool isTypeOf(const char* type) const override;
    // A shortened port name raises the mouse-over tooltip.
    bool wantsTooltip() override { return nameShortened; }
    uint32_t stateColour() const override;

    // False when a rebuild was already running (nothing changed).
    bool rebuildPortList();
    void selectPortByName(const char* name);
    // Any thread: selectPortByName on the UI thread (at once when the caller
    // holds the view lock or the menu has no frame).
    void requestPortByName(const std::string& name);

    bool isNameShortened() const { return nameShortened; }
    // The text the last draw showed.
    const std::string& getShownText() const { return shownText; }

protected:
    std::string noneText;
    std::atomic<std::string*> pendingText{nullptr};
    std::string shownText;
    MidiPortSource* portSource;
    std::function<std::string()> currentPort;
    bool nameShortened = false;
    std::atomic<int> rebuilding{0};
};
