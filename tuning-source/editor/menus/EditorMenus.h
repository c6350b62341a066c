// The editor's popup menus: the static menus made after every build of the
// views, with the editor's pointers to them, the builders that write the
// dynamic entries just before a menu opens, and the ratio context menu of a
// right-click. Builders read the engine under the locks its readers take
// (a scale's lock, a macro list's mutex), one read at a time.
// UI thread, under the view lock; never while a popup is up.
#pragma once

#include <array>
#include <atomic>
#include <string>

#include "tuning-source/editor/menus/MenuValues.h"
#include "tuning-source/model/Ratio.h"

namespace VSTGUI {
class CControl;
class CFrame;
} // namespace VSTGUI

namespace zirade {

class PlugEd;

class EditorMenus {
public:
    explicit EditorMenus(PlugEd& editor) : ed_(editor) {}

    // Makes the 27 static menus (hidden children of the frame) and keeps
    // their pointers; the frame owns them.
    void postBuild(VSTGUI::CFrame* frame);
    // The frame and its menus go: every pointer is dropped.
    void clear() { menus_ = {}; }
    // The static menu of a tag, or null (not built, or no static menu).
    VSTGUI::COptionMenu* staticMenu(int tag) const;
    static constexpr int kStaticMenuCount = 27;
    // The static menus' tags in their order of creation.
    static const std::array<int, kStaticMenuCount>& staticMenuTags();

    // ---- builders (each does nothing without its menu) ----
    void addOctaveSubMenus(VSTGUI::COptionMenu* menu, int tag);
    void buildTableMenu(int scale);
    void addMacroDisplayMenu(VSTGUI::COptionMenu* menu, int scale);
    void addScaleMenuSection(VSTGUI::COptionMenu* menu, int scale);
    void addApproximateScaleMenu(VSTGUI::COptionMenu* menu);
    void addMidiMenuSection(VSTGUI::COptionMenu* menu, int scale);
    void addMacroMenuSection(VSTGUI::COptionMenu* menu, int scale);
    void addBestApproximationsMenu(const Ratio& ratio, bool respectPeriod);
    void buildMappingFileMenu(VSTGUI::COptionMenu* menu, int subFolderTag, bool exportAllowed);
    void buildMacroFileMenu();
    void buildScaleChoiceMenu(VSTGUI::COptionMenu* menu, bool withNone, bool withActive, bool withMorph,
                              bool withGraphRef, int marked);
    int refScaleMenuIndex() const;
    void buildTriggerMenu(VSTGUI::COptionMenu* menu, int scale, int baseTag, int learnTag, int type, int value);
    void buildRandomStepsMenu(int scale);
    void buildScaleMidiMenu(VSTGUI::COptionMenu* menu, bool morph);

    // ---- the ratio context menu ----
    // 1 when the click was taken here (with or without a menu); otherwise the
    // framework's answer.
    long controlModifierClicked(VSTGUI::CControl* control, long buttons);
    // The tag of the control last right-clicked (the snap choices apply to it).
    int snapTargetTag() const { return snapTarget_; }

    // ---- learn-entry states the builders leave for the dispatch ----
    int incrementLearnState() const { return incrementLearn_; }
    int decrementLearnState() const { return decrementLearn_; }
    // Which scale-select learn is pending (1 select, 2 increment, 3 decrement); the dispatch sets it.
    // The engine's MIDI input reads it on its own thread.
    int pendingScaleSelectLearn() const { return pendingScaleLearn_.load(); }
    void setPendingScaleSelectLearn(int which) { pendingScaleLearn_.store(which); }

    // ---- texts ----
    // "%d : %s" of a key (or "%2.2Xh : %s%d" with hexadecimal note numbers).
    std::string keyTitle(int key) const;
    // "%d : %s": the list position from 1 and the scale's name.
    std::string scaleTitle(int index) const;
    // The interval measure's name with its first letter upper-case.
    std::string measureName() const;

private:
    ValueMenu* newMenu(int tag, long style) const;
    int resolveScale(int scale) const;
    bool learnWaitsFor(int tag) const;

    PlugEd& ed_;
    std::array<VSTGUI::COptionMenu*, kStaticMenuCount> menus_{};
    int snapTarget_ = -1;
    int incrementLearn_ = 0, decrementLearn_ = 0;
    std::atomic<int> pendingScaleLearn_{0};
};

} // namespace zirade
