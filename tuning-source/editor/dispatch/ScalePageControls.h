// The scale page's controls in the tag dispatch: scale selection and the
// scale list's file and context menus (ScaleListControls.cpp), the snap menu
// of ratio controls (SnapMenuControls.cpp), the scale
// information box with its scale menu (ScaleInfoControls.cpp), the tuning
// table's header and menus and the keyboard's mapping menus
// (TableMapControls.cpp). One table of tag -> handler; a tag without a row
// is forwarded by the dispatch.
// Threading: UI thread, inside the dispatch frame (see TagDispatch).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/editor/dispatch/DispatchCall.h"

namespace VSTGUI {
class CControl;
class COptionMenu;
} // namespace VSTGUI

namespace zirade {

class PlugEd;
class EngineFace;
class Scale;
class WorkerHold;
struct ScaleListEDLEntry;

class ScalePageControls {
public:
    using Call = DispatchCall;

    explicit ScalePageControls(PlugEd& editor);
    ~ScalePageControls();

    // False when the tag has no case here (the dispatch forwards it).
    bool handle(Call& call);

    // The scale list leaves its finished edit here, then sends kGUIScaleListEDL.
    void offerListEdit(std::unique_ptr<ScaleListEDLEntry> entry);
    // Posts a scale-list edit with what it implies for the macros (the
    // morph and drift targets of removed scales) and the generator mode.
    void postListEdit(std::unique_ptr<ScaleListEDLEntry> entry);

    // The scale for which the editor entered the scale-generator mode (-1 none).
    int generatorModeScale = -1;

    // The table menu's entries come from the graph menu while it passes one on.
    bool graphMenuForwarding = false;
    // Whether Alt is held (the frame's modifiers; tests answer it).
    std::function<bool()> altProbe;

    // ---- pure rules, tested on their own ----
    // The candidate sizes of the map-size snap: the last one not above the
    // target of c (c < 2: c, else the next multiple of 12 above c).
    static int snapMapSize(int c);
    // The last key of the walk L[i] + P * r (P = L's last key) not above x;
    // 0 when x is below L[0].
    static int keyOnColour(const std::vector<int>& keys, int x);

    // Writes every scale of the list in one format into a location (format 0
    // tun, 1 scl, 2 kbm + scl); a name that occurs twice gets " (2)" ... .
    // Copies are taken under each scale's lock; the files go through the safe
    // name and the writer. Failed paths are added to failed.
    struct ExportCopy {
        std::string stem;
        std::shared_ptr<const Scale> scale;
    };
    std::vector<ExportCopy> exportCopies(const std::string& folder, const std::vector<int>& indices) const;
    static void writeExport(const ExportCopy& copy, int format, std::vector<std::string>& failed);
    // One alert naming every file not written (nothing when none failed).
    static void alertFailures(const std::vector<std::string>& failed);

    // At most this many scales: the positions the "Scale" parameter reaches.
    static constexpr int kMaxScales = 128;
    static std::string withSlash(std::string folder);

private:
    using Handler = void (ScalePageControls::*)(Call&);
    struct Row {
        int first, last;
        Handler handler;
    };
    static const Row kRows[];

    // ---- scale selection, list and files ----
    void scaleParameter(Call& call);
    void undoRedo(Call& call);
    void setupPage(Call& call);
    void resizeGrip(Call& call);
    void presetMenu(Call& call);
    void scaleListRow(Call& call);
    void scaleListEdit(Call& call);
    void scaleListFileButton(Call& call);
    void scaleListInsertButton(Call& call);
    void snapMenu(Call& call);
    void scaleListFileMenu(Call& call);
    void scaleListImport(Call& call);
    void scaleListExport(Call& call);
    void scaleListContextMenu(Call& call);
    void scaleMidi(Call& call);
    void scaleMidiLearn(Call& call, bool morph, bool source);
    void importScaleFile(Call& call, int target);
    void bulkExport(Call& call, bool allScales);

    // ---- scale information ----
    void nameReset(Call& call);
    void steps(Call& call);
    void mapSize(Call& call);
    void mapStart(Call& call);
    void refKey(Call& call);
    void refFreq(Call& call);
    void period(Call& call);
    void tonicLink(Call& call);
    void scaleMenuButton(Call& call);
    void scaleMenu(Call& call);
    void scaleMenuSave(Call& call);
    void scaleMenuExport(Call& call);
    void saveScale(Call& call);
    void saveSelectedScales(Call& call);

    // ---- tuning table and keyboard mapping ----
    void sortButton(Call& call);
    void resetButton(Call& call);
    void tableMenuButton(Call& call);
    void tableMenu(Call& call);
    void macroDisplay(Call& call);
    void approximate(Call& call);
    void keyboardFileButton(Call& call);
    void keyboardFileMenu(Call& call);
    void keyboardFileSubMenu(Call& call);
    void keyboardMenuButton(Call& call);
    void keyboardMenu(Call& call);
    void keyboardPreset(Call& call);
    void autoMapMenu(Call& call);
    void autoMapPreset(Call& call);
    void autoMapButton(Call& call);

    // ---- shared ----
    EngineFace& engine() const;
    bool altHeld() const;
    // The scale the posted entries carry: the open gesture's, else the active one.
    int currentScale() const;
    void post(EDLEntryPtr entry);
    void postSettle(); // the kind-36 entry
    void applyNow(EDLEntryPtr entry);
    void popup(Call& call, VSTGUI::COptionMenu* menu);
    VSTGUI::COptionMenu* menu(int tag) const;
    // The map image of the active scale (update clear), and the automatic-mapping reset.
    EDLEntryPtr mapImage() const;
    EDLEntryPtr autoMapReset() const;
    bool generatorAutoMapped() const;
    void postMapUndo(EDLEntryPtr image, int oldRefKey);
    // The scale-select source words of the morph flag, and the post of new ones.
    void postScaleMidi(bool morph, int type, int v, int d);

    PlugEd& ed_;
    std::unique_ptr<ScaleListEDLEntry> readyListEdit_;
};

} // namespace zirade
