#include "tuning-source/editor/layout/EditorRelayout.h"

#include "Libraries/Editor/EditorGeometry.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/TagNumbers.h"
#include "Libraries/Widgets/nToolTips.h"

namespace zirade {

using VSTGUI::CControl;
using VSTGUI::CView;

namespace {

constexpr int kGUIFrame = guiTag("kGUIFrame");
constexpr int kGUIResize = guiTag("kGUIResize");
constexpr int kGUISetup = guiTag("kGUISetup");
constexpr int kGUIMode = guiTag("kGUIMode");
constexpr int kGUIABMenu = guiTag("kGUIABMenu");
constexpr int kHideTooltips = guiTag("kHideTooltips");
constexpr int kGUIKeyboardBox = guiTag("kGUIKeyboardBox");
constexpr int kGUIUndoRedoBox = guiTag("kGUIUndoRedoBox");
constexpr int kGUIPage = guiTag("kGUIPage");
constexpr int kGUIGraphTypeMenu = guiTag("kGUIGraphTypeMenu");
constexpr int kGUICreatorDisplayMenu = guiTag("kGUICreatorDisplayMenu");
constexpr int kGUISmallTuningLineBox = guiTag("kGUISmallTuningLineBox");
constexpr int kGUIPresetMenu = guiTag("kGUIPresetMenu");
constexpr int kUIMode = guiTag("kUIMode");
constexpr int kResetTable = guiTag("kResetTable");
constexpr int kResetMapping = guiTag("kResetMapping");
constexpr int kResetScale = guiTag("kResetScale");
constexpr int kGUIExportMidi = guiTag("kGUIExportMidi");

constexpr uint32_t kExportPendingColour = 0xFF426F9B;
constexpr uint32_t kExportColour = 0xFF8BAFC6;

} // namespace

const EditorRelayout::Step EditorRelayout::kSteps[] = {
    {"frame and mode", &EditorRelayout::frameAndMode},
    {"window", &EditorRelayout::sizeWindow},
    {"frame views", &EditorRelayout::placeFrameViews},
    {"control defaults", &EditorRelayout::controlDefaults},
    {"reset buttons", &EditorRelayout::resetButtons},
    {"refreshes", &EditorRelayout::refreshes},
    {"page values", &EditorRelayout::pageValues},
    {"boxes", &EditorRelayout::boxes},
    {"finish", &EditorRelayout::finish},
};

void EditorRelayout::run() {
    if (!ed_.frame) return;
    ++runs_;
    for (const Step& step : kSteps) (this->*step.run)();
}

CView* EditorRelayout::viewOfTag(int tag) const {
    const int i = ed_.findTag(tag, -1);
    CControl* c = i >= 0 ? ed_.getControl(i) : nullptr;
    if (auto* w = dynamic_cast<iControlWrapper*>(c)) return dynamic_cast<CView*>(w->getControl());
    return c;
}

template <class T>
T* EditorRelayout::firstOfClass(int tag) const {
    for (int i = ed_.findTag(tag, -1); i >= 0; i = ed_.findTag(tag, i)) {
        CControl* c = ed_.getControl(i);
        if (auto* t = dynamic_cast<T*>(c)) return t;
        if (auto* w = dynamic_cast<iControlWrapper*>(c))
            if (auto* t = dynamic_cast<T*>(w->getControl())) return t;
    }
    return nullptr;
}

void EditorRelayout::direct(int tag, float value) { ed_.VGEditor::setParameter(tag, value); }

void EditorRelayout::place(int tag, const BoxRect& r) {
    if (CView* v = viewOfTag(tag)) setViewBounds(v, float(r.left), float(r.top), float(r.right), float(r.bottom));
}

void EditorRelayout::frameAndMode() {
    ed_.frame->setBackgroundColor(VSTGUI::CColor{3, 3, 3, 255});
    ed_.appliedUiMode = ed_.uiMode;
    ed_.relayoutPending = false;
}

void EditorRelayout::sizeWindow() {
    const ViewSettings& s = ed_.viewSettings();
    WindowInputs in;
    in.baseWidth = ed_.baseWidth;
    in.baseHeight = ed_.baseHeight;
    in.stripHeight = ed_.k.tooltipStripHeight;
    in.master = ed_.plug().isRegisteredMaster();
    in.layoutMode = s.uiLayoutMode.load();
    in.mouseoverHelp = ed_.tooltipStripWanted();
    window_ = planWindow(in);
    ed_.tooltipStripShown = in.mouseoverHelp;
    direct(kHideTooltips, float(window_.hideTooltips));
    // The framework's zoom fit (largest zoom that fits the monitor), then the
    // height of this layout rather than the framework's.
    ed_.fitWindowToMonitor();
    ed_.rect.right = int16_t(int(ed_.zoom * float(window_.width)));
    ed_.rect.bottom = int16_t(int(ed_.zoom * float(window_.height)));
    ed_.freeWidth = ed_.rect.right;
    ed_.resizePending = true;
}

void EditorRelayout::placeFrameViews() {
    place(kGUIFrame, window_.frame);
    place(kGUIResize, window_.resize);
    const BoxRect& o = window_.overlay;
    if (auto* overlay = firstOfClass<nBypassOverlay>(0))
        overlay->setViewSize(VSTGUI::CRect(o.left, o.top, o.right, o.bottom));
    if (auto* darken = firstOfClass<nDarken>(kGUISetup))
        setViewBounds(darken, float(o.left), float(o.top), float(o.right), float(o.bottom));
    place(kGUIKeyboardBox, window_.keyboardBox);
    if (CView* line = ed_.childViews().connectionStatusLine) {
        const BoxRect& r = window_.statusLine;
        setViewBounds(line, float(r.left), float(r.top), float(r.right), float(r.bottom));
    }
}

void EditorRelayout::controlDefaults() {
    Plug& plug = ed_.plug();
    const int firstPref = ed_.firstPreferenceTag();
    const int prefCount = int(ed_.prefValueCache.size());
    for (int i = 0; i < ed_.numControls(); ++i) {
        CControl* c = ed_.getControl(i);
        const int tag = ed_.getTag(i);
        if (!c) continue;
        if (tag >= firstPref && tag < firstPref + prefCount) continue;
        const float v = tag >= 0 ? plug.getTagValue(tag) : -1.0f;
        c->setDefaultValue(v);
    }
}

void EditorRelayout::resetButtons() {
    PlugEd::LayoutViews& lv = ed_.layoutViews();
    if (lv.tableModifiedViews.empty())
        for (int i = ed_.findTag(kResetTable, -1); i >= 0; i = ed_.findTag(kResetTable, i))
            lv.tableModifiedViews.push_back(dynamic_cast<nTTKickButton*>(ed_.getControl(i)));
    if (!lv.mappingModifiedView) lv.mappingModifiedView = firstOfClass<nTTKickButton>(kResetMapping);
    if (!lv.modifiedView) lv.modifiedView = firstOfClass<nTTKickButton>(kResetScale);
    auto inactive = [](CView* v) {
        if (auto* b = dynamic_cast<nTTKickButton*>(v)) b->setActive(false);
    };
    for (CView* v : lv.tableModifiedViews) inactive(v);
    inactive(lv.mappingModifiedView);
    inactive(lv.modifiedView);
}

void EditorRelayout::refreshes() {
    EditorIdle& idle = ed_.idlePart();
    idle.refreshScaleInfo();
    ed_.updateUndoRedoButtons();
    ed_.updateMacroInfoText(-1);
    ed_.refreshLearnMarks();
    ed_.lastLibraryClients_ = ed_.lastMidiClients_ = -1;
    for (int i = 0; i < ed_.k.numParams; ++i) ed_.setParameter(i, ed_.plug().getParameter(i));
    ed_.setParameter(kGUIMode, float(ed_.appliedUiMode));
    ed_.setParameter(kGUIABMenu, float(ed_.plug().getProgram()));
}

void EditorRelayout::pageValues() {
    const ViewSettings& s = ed_.viewSettings();
    direct(kGUIPage, ed_.setupShown ? -1.0f : float(s.uiPage.load()));
    direct(kGUIGraphTypeMenu, float(s.uiGraphDisplay.load()));
    direct(kGUICreatorDisplayMenu, float(s.uiCreatorDisplay.load()));
    ScaleRef active = ed_.activeScale();
    ed_.idlePart().setGeneratorDisplayShown(active && active.lock()->hasScaleCache());
}

void EditorRelayout::boxes() {
    const ViewSettings& s = ed_.viewSettings();
    const bool small = s.showSmallTuningLine.load();
    const bool tableMode = s.tableMode.load() != 0;
    nTableContainer* container = ed_.childViews().tuningTableContainer;
    nTable* table = PlugEd::tableOf(container);
    const int layoutMode = s.uiLayoutMode.load();
    if (container && table) {
        // Outside the normal layout the table keeps the plain heights.
        const TableHeights h = tuningTableHeights(layoutMode == 0 && tableMode, small);
        const VSTGUI::CRect c = container->getViewSize();
        setViewBounds(container, float(c.left), float(c.top), float(c.right), float(c.top + h.container));
        const VSTGUI::CRect t = table->getViewSize();
        // Both heights count from each view's own top.
        const float bottom = float(t.top + h.table);
        setViewBounds(table, float(t.left), float(t.top), float(t.right), bottom);
        if (t.bottom != bottom || runs_ == 1) ed_.markTableRowsReset();
    }
    direct(kGUISmallTuningLineBox, small ? 1.0f : 0.0f);

    boxInputs_.layoutMode = layoutMode;
    boxInputs_.page = s.uiPage.load();
    boxInputs_.graphDisplay = s.uiGraphDisplay.load();
    boxInputs_.tableMode = tableMode;
    boxInputs_.smallTuningLine = small;
    boxInputs_.generatorLayout = ed_.idlePart().generatorDisplayShown();
    boxInputs_.creatorDisplay = s.uiCreatorDisplay.load();
    boxInputs_.dropList = midiFilesDropped_;
    for (const BoxState& b : placeBoxes(boxInputs_)) {
        if (CView* v = viewOfTag(b.tag)) {
            const VSTGUI::CRect r = v->getViewSize();
            if (b.place == BoxState::kWhole) place(b.tag, b.rect);
            else if (b.place == BoxState::kHeight)
                setViewBounds(v, float(r.left), float(r.top), float(r.right), float(r.top + b.height));
        }
        if (b.shown >= 0) direct(b.tag, float(b.shown));
    }
}

void EditorRelayout::finish() {
    const ViewSettings& s = ed_.viewSettings();
    const int presetIndex = ed_.findTag(kGUIPresetMenu, -1);
    if (CControl* c = presetIndex >= 0 ? ed_.getControl(presetIndex) : nullptr) {
        auto* menu = dynamic_cast<CPresetSubMenu*>(c);
        ed_.presetMenu = menu;
        if (menu) {
            menu->setVisible(true);
            menu->setTransparency(true);
        }
    }
    ed_.setParameter(kUIMode, float(s.uiLayoutMode.load()));
    ed_.placeClutterBox();
    place(kGUIUndoRedoBox, window_.undoRedoBox);

    // Export buttons: usable while a MIDI export folder exists.
    PlugEd::LayoutViews& lv = ed_.layoutViews();
    if (lv.exportFolderViews.empty())
        for (int i = ed_.findTag(kGUIExportMidi, -1); i >= 0; i = ed_.findTag(kGUIExportMidi, i))
            if (auto* b = dynamic_cast<nDragButton*>(ed_.getControl(i))) lv.exportFolderViews.push_back(b);
    const bool folder = exportFolderExists_;
    for (CView* v : lv.exportFolderViews)
        if (auto* b = dynamic_cast<nDragButton*>(v)) {
            b->setActive(folder);
            b->setColour(exportPending_ ? kExportPendingColour : kExportColour);
        }

    for (int i = ed_.findTag(kGUISetup, -1); i >= 0; i = ed_.findTag(kGUISetup, i))
        if (CControl* c = ed_.getControl(i)) c->setValue(ed_.setupShown ? 1.0f : 0.0f);
    ed_.plug().applyPreferences();
}

} // namespace zirade
