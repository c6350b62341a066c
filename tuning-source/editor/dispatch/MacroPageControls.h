// The tag cases of the macro page: the macro list, the page switch, the macro
// and macro-file menus (628-646), and the settings of the selected macro with
// its triggers, drift and prime table, plus the setup page's prime table
// (651-715). One table; the dispatch frame calls handle() with the worker held.
// Threading: UI thread. Direct edits change the macro under the edit-log
// mutex and the macro list's own lock; menus release the hold before opening.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "tuning-source/editor/dispatch/DispatchCall.h"

namespace VSTGUI {
class CControl;
class COptionMenu;
} // namespace VSTGUI

namespace zirade {

class PlugEd;
class EditGestures;
class WorkerHold;
class Macro;
class Macros;

class MacroPageControls {
public:
    MacroPageControls(PlugEd& editor, EditGestures& gestures);

    // Whether the table has a case for the tag.
    static bool handles(int tag);
    using Call = DispatchCall;
    // Runs the tag's case; false for a tag without one (the frame forwards it).
    bool handle(Call& call);

private:
    using Handler = void (MacroPageControls::*)(Call&);
    struct Row {
        int first, last;
        Handler handler;
    };
    static const Row kRows[];

    // ---- macro list and menus ----
    void selectMacro(Call& call);
    void switchPage(Call& call);
    void parallel(Call& call);
    void openMacroMenu(Call& call);
    void resetValues(Call& call);
    void bypass(Call& call);
    void applyToScale(Call& call);
    void applyToCopy(Call& call);
    void openFileMenu(Call& call);
    void fileMenu(Call& call);
    void presetSubMenu(Call& call);
    void saveMacros();

    // ---- settings of the selected macro ----
    void stepAmount(Call& call);
    void discreteValue(Call& call);
    void ratioSetting(Call& call);
    void snapError(Call& call);
    void snapLimit(Call& call);
    void menuIfChanged(Call& call);
    void menuAlways(Call& call);
    void pickupMenu(Call& call);
    void pickup(Call& call);
    void adjustMode(Call& call);
    void randomStepsMenu(Call& call);
    void randomStep(Call& call);
    void randomSeed(Call& call);
    void trigger(Call& call);
    void resetDrift(Call& call);
    void driftScaleMenu(Call& call);
    void driftScale(Call& call);
    void primeCell(Call& call);
    void resetPrimeTable(Call& call);
    void openSnapMenu(Call& call);
    void snapMenu(Call& call);

    // ---- shared ----
    // The scale the editor's edits address (the open gesture's, else the active one).
    int currentScale() const;
    bool macroExists() const;
    // The scale and macro index written into entries for the selected macro.
    int entryScale() const;
    int entryMacro() const;
    // Runs f on the selected macro under its list's lock; false without it.
    bool withMacro(const std::function<void(Macro&)>& f);
    // A learn waiting for tag is cancelled through the framework.
    void cancelLearnOf(int tag);
    void popup(VSTGUI::COptionMenu* menu, WorkerHold& hold);

    PlugEd& ed_;
    EditGestures& gestures_;
};

} // namespace zirade
