// The tuning source's side of the setup page: its own preference controls
// (snap error, comma ratio, accidentals, grid ports), the "SNAP PRIMES" and
// "BULK EXPORT LOCATIONS" sections, the page heights, the reactions to its
// own items, the application of the preferences to the editor and the about
// lines. PlugEd forwards the framework's hooks here.
// Threading: UI thread; octaveStart() may be read from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tuning-source/editlog/EDLKinds.h"

class CTuningTTText;
class MidiPortSelectMenu;
class MidiPortSource;
class GlobalPreferences;

namespace VSTGUI {
class CView;
class CViewContainer;
class CControl;
class CControlListener;
class CFrame;
struct CRect;
} // namespace VSTGUI

namespace zirade {

class PlugEd;

class EditorPreferences {
public:
    // The three grid ports in the order of their items.
    enum Port { kGridIn = 0, kGridOut = 1, kGridMidiOut = 2, kPortCount = 3 };

    explicit EditorPreferences(PlugEd& editor);
    ~EditorPreferences();
    EditorPreferences(const EditorPreferences&) = delete;
    EditorPreferences& operator=(const EditorPreferences&) = delete;

    // The control of item index, or the framework's.
    VSTGUI::CView* createControl(int index, const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener, long tag,
                                 VSTGUI::CFrame* frame, float colonX);
    // Pages 0 and 2: 128; the about page: 93.5; others 22 per item.
    float pageHeight(int page) const;
    // The reaction to a changed preference control; items not its own go to
    // the framework.
    void changed(VSTGUI::CControl* control);
    // After the framework's own: the editor's members, views and grid model.
    void apply();
    // The about lines in the page from the rectangle's top-left corner.
    void aboutText(VSTGUI::CViewContainer* page, const VSTGUI::CRect& rect);

    // The page's views are gone (the editor closed).
    void forgetViews();
    // A typed custom comma was stored: the page's comma and snap error rows
    // show their values again.
    void commaStored();

    // The lowest octave number of the note names, -2..0 (any thread).
    int octaveStart() const { return octaveStart_.load(); }
    bool fineAdjust() const { return fineAdjust_.load(); }
    // "Accept Keyboard Input": 1 on, 0 off, -1 while the item was not read.
    int keysAccepted() const { return keysAccepted_.load(); }
    // The snap limits' preference item tags (-1 until the page looked them up).
    struct SnapTags {
        int primeLimit, maxError, tenney, compound;
    };
    SnapTags snapTags() const { return {snapPrimeLimitTag_, snapMaxErrorTag_, snapTenneyTag_, snapCompoundTag_}; }
    CTuningTTText* snapErrorControl() const { return snapError_; }
    CTuningTTText* customCommaControl() const { return customComma_; }
    bool customCommaChosen() const { return customCommaFlag_; }
    MidiPortSelectMenu* portMenu(Port port) const { return ports_[port].menu; }
    // The name a port menu shows (any thread).
    std::string portName(Port port) const;
    // Any thread: the port menu of a role selects a name at the next idle
    // (a name not listed selects the menu's fixed entry). False without the menu.
    bool requestPortByName(int port, const std::string& name);
    // Any thread: the next idle re-selects the three ports the preferences name.
    void requestReopen() { reopenRequested_.store(true); }
    // UI thread under the view lock: carries out the requests.
    void idle();
    // Raised while the editor itself selects the ports the preferences name:
    // the In and Out choices then are not stored back.
    void setPortSync(bool on) { portSync_ = on; }
    bool portSync() const { return portSync_; }
    // The lines of the about page.
    static const char* const kAboutLines[];
    static constexpr int kAboutLineCount = 2;

    // Where the grid entries go: the processing object's edit log; tests record them.
    std::function<void(EDLEntryPtr)> pushEntry;

private:
    struct PortSlot {
        MidiPortSelectMenu* menu = nullptr; // kept across page rebuilds
        std::string name;
        int tag = -1;
    };
    class LazyPorts;

    GlobalPreferences& prefs() const;
    int itemIndex(const char* name) const;
    // Makes the port menus still missing (only with an open editor: the
    // menus list the system's ports).
    void makePortMenus();
    void snapPrimesSection(VSTGUI::CViewContainer* page);
    void exportLocationsSection(VSTGUI::CViewContainer* page);
    void portChanged(Port port, VSTGUI::CControl* control, int index);
    void openCommaMenu();
    void cacheValue(int index, float value);
    // UI thread: the graphs' drag mode, the setup prime table's rows and
    // which views take keyboard navigation.
    void applyToViews();

    PlugEd& ed_;
    int snapPrimeLimitTag_ = -1, snapMaxErrorTag_ = -1, snapTenneyTag_ = -1, snapCompoundTag_ = -1, commaTag_ = -1;
    CTuningTTText* snapError_ = nullptr;
    CTuningTTText* customComma_ = nullptr;
    bool customCommaFlag_ = false;
    PortSlot ports_[kPortCount];
    // Guards the slots' names (the engine reads them) and the requests.
    mutable std::mutex portMutex_;
    std::optional<std::string> requested_[kPortCount];
    std::atomic<bool> reopenRequested_{false};
    std::unique_ptr<LazyPorts> inPorts_, outPorts_;
    bool portSync_ = false;
    std::atomic<int> octaveStart_{-2};
    std::atomic<bool> fineAdjust_{false};
    std::atomic<int> keysAccepted_{-1};
    std::atomic<bool> viewsPending_{false};
};

} // namespace zirade
