// The tuning source's relayout: sizes the window for the zoom, the layout
// mode and the tooltip strip, puts the interval measure in force, gives the
// lists their columns on the first run after the views were built, brings
// the controls the engine cannot reach up to date and places the boxes of the
// main area. The editor's relayout forwards here.
// Threading: GUI thread, from the framework's idle work (under the view lock).
#pragma once

#include "Libraries/Widgets/iControl.h"
#include "tuning-source/editor/GraphSelection.h"
#include "tuning-source/editor/TuningTableNotices.h"
#include "tuning-source/editor/layout/BoxPlacement.h"
#include "tuning-source/macros/MacroListRef.h"

#include <string>

namespace zirade {

class PlugEd;
class Macro;
class Macros;

class EditorRelayout {
public:
    explicit EditorRelayout(PlugEd& editor) : ed_(editor), graphSelection_(editor), tableNotices_(editor) {}

    // Every step in order; nothing without a frame.
    void run();

    // The inputs of the last run and what it planned (for the driver and tests).
    const WindowPlan& lastWindow() const { return window_; }
    const BoxInputs& lastBoxInputs() const { return boxInputs_; }
    int runs() const { return runs_; }

    // MIDI files waiting to be processed, the MIDI export folder and a pending
    // export: the conversion part sets them and asks for a relayout.
    void setMidiFilesDropped(bool on) { midiFilesDropped_ = on; }
    void setExportFolder(bool exists, bool pending) {
        exportFolderExists_ = exists;
        exportPending_ = pending;
    }

    bool exportFolderExists() const { return exportFolderExists_; }
    bool exportPending() const { return exportPending_; }

    // The resize grip (GUI thread): the framework's free resize, with this
    // layout's height (the keyboard-only layout is 446 pixels shorter).
    void freeResize();

    // The view behind a tag's first control (a wrapped page unwrapped), or null.
    VSTGUI::CView* viewOfTag(int tag) const;
    // The first control of the tag that is a T (a wrapped page unwrapped), or null.
    template <class T>
    T* firstOfClass(int tag) const {
        for (int i = nextOfTag(tag, -1); i >= 0; i = nextOfTag(tag, i)) {
            VSTGUI::CControl* c = controlAt(i);
            if (auto* t = dynamic_cast<T*>(c)) return t;
            if (auto* w = dynamic_cast<iControlWrapper*>(c))
                if (auto* t = dynamic_cast<T*>(w->getControl())) return t;
        }
        return nullptr;
    }

private:
    VSTGUI::CControl* controlAt(int index) const;
    int nextOfTag(int tag, int after) const;
    void frameAndMode();
    void sizeWindow();
    void intervalMeasure();
    void placeFrameViews();
    void controlDefaults();
    void firstBuildOfLists();
    void viewsOfEveryRun();
    void fixedControls();
    void graphs();
    void macroSettings();
    void refillMorphScaleMenu(VSTGUI::CControl* control);
    void resetButtons();
    void refreshes();
    void pageValues();
    void boxes();
    void finish();

    // The macro list shown (global or the active scale's); never empty.
    MacroListRef shownMacros() const;
    // The selected macro of a locked list, or null (the worker inserts and
    // removes macros).
    Macro* selectedMacro(Macros& list) const;
    // The interval measure's unit name in capitals; "%s (%s)" of a word and
    // the unit or "RATIO" by the value display.
    std::string unitHeading() const;
    std::string valueDisplayHeading(const char* word) const;

    // Direct: every control of the tag takes the value now.
    void direct(int tag, float value);
    void place(int tag, const BoxRect& r);

    PlugEd& ed_;
    // The tuning table's selection as the tuning lines and the line graph change it.
    GraphSelection graphSelection_;
    // What the tuning table tells the editor of its selection.
    TuningTableNotices tableNotices_;
    WindowPlan window_;
    BoxInputs boxInputs_;
    int runs_ = 0;
    bool midiFilesDropped_ = false;
    bool exportFolderExists_ = false, exportPending_ = false;

    struct Step {
        const char* name;
        void (EditorRelayout::*run)();
    };
    static const Step kSteps[];
};

} // namespace zirade
