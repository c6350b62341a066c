// The strip under the line graph: the values of what the pointer is over in
// the graphs (a step, a reference step or a harmonic), else the step last
// selected in the tuning table. Its value fields carry the tuning table's
// cell tags, so the editor fills and edits them as table cells.
// UI thread (or the editor's idle work), under the view lock.
#pragma once

#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"
#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/ViewCallLog.h"

class nQuexControlText;

namespace VSTGUI {
class CFrame;
class CControlListener;
}

namespace zirade {

class EngineFace;
class PlugEd;

class GraphTooltip : public CGViewContainer, public iControl, public LoggedView {
public:
    GraphTooltip(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                 PlugEd* editor, const TTFont* font, EngineFace* engine, std::vector<Harmonic>* harmonics);

    enum Field { kStepField, kHarmonicField, kRatioField, kUnitsField, kIntervalField, kMacroField, kFieldCount };

    // s = -1: the selected step. A step beyond the period hides the fields.
    void showStep(int step, bool force = false);
    // The step selected in the tuning table; -1 or a step beyond the active scale clears it.
    void setSelectedStep(int step);
    void hideAll();
    // A step of the reference scale, or a harmonic record; -1 or one that
    // does not exist shows the shown step again.
    void showReferenceStep(int step, bool force = false);
    void showHarmonic(int index, bool force = false);

    int getHoveredHarmonic() const { return shownHarmonic; }
    int getHoveredStep() const { return shownReferenceStep; }
    int getShownStep() const { return shownStep; }
    int getSelectedStep() const { return selectedStep; }
    PlugEd* getPlugEd() const { return editor; }
    EngineFace* getEngine() const { return engine; }
    std::vector<Harmonic>* getHarmonics() const { return harmonics; }
    nQuexControlText* field(Field f) const { return fields[f]; }
    // The field's value control (a value text).
    VSTGUI::CControl* fieldControl(Field f) const;
    bool isFieldShown(Field f) const;
    // "<UNIT>  :" as the line graph sets it.
    void setUnitsLabel(const char* text);

    const char* viewClassName() const override { return "GraphTooltip"; }
    long getTag() const override { return tag; }
    void setViewSize(const VSTGUI::CRect& r, bool invalidate) override { CGViewContainer::setViewSize(r, invalidate); }
    void setViewSize(const VSTGUI::CRect& r) override { CGViewContainer::setViewSize(r, true); }
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& r) const override { return CGViewContainer::getViewSize(r); }
    VSTGUI::CRect getViewSize() const override { return size; }
    void setBackground(VSTGUI::CBitmap* b) override { VSTGUI::CView::setBackground(b); }
    void setDirty(bool v = true) override { CGViewContainer::setDirty(v); }
    void setMouseableArea(const VSTGUI::CRect& r) override { CGViewContainer::setMouseableArea(r); }
    bool isTypeOf(const char* type) const override;

    // Fields placed one after another: the first 0..100, the rest a quarter of the remaining width each.
    static VSTGUI::CRect fieldRect(int position, double containerWidth);

private:
    void layOut(std::initializer_list<Field> shown);
    void setTuningField(Field f, long tag, bool disabled, float value, float defaultValue);

    PlugEd* editor;
    EngineFace* engine;
    std::vector<Harmonic>* harmonics;
    nQuexControlText* fields[kFieldCount] = {};
    int shownStep = -1;
    int selectedStep = -1;
    int shownReferenceStep = -1;
    int shownHarmonic = -1;
};

} // namespace zirade
