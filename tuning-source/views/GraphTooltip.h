// The graphs' tooltip panel: the hovered or selected step, its reference step
// and the hovered harmonic. Skeleton: a framed box that logs the editor's
// calls and keeps the shown step. UI thread (or idle work under the view lock).
#pragma once

#include <vector>

#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/SkeletonBox.h"

namespace VSTGUI {
class CFrame;
}

namespace zirade {

class Plug;
class PlugEd;

class GraphTooltip : public SkeletonBox {
public:
    GraphTooltip(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                 PlugEd* editor, const TTFont* font, Plug* plug, std::vector<Harmonic>* harmonics);

    void showStep(int step);
    // The step selected in the tuning table; -1 or a step beyond the active scale clears it.
    void setSelectedStep(int step);
    void hideAll();
    // What the line graph's hover shows: a step of the reference scale, or
    // a harmonic record; -1 or one that does not exist shows the shown step again.
    void showReferenceStep(int step);
    void showHarmonic(int index);

    int getHoveredHarmonic() const { return hoveredHarmonic; }
    int getHoveredStep() const { return hoveredStep; }
    int getShownStep() const { return shownStep; }
    int getSelectedStep() const { return selectedStep; }
    PlugEd* getPlugEd() const { return editor; }
    Plug* getPlug() const { return plug; }
    std::vector<Harmonic>* getHarmonics() const { return harmonics; }

private:
    PlugEd* editor;
    Plug* plug;
    std::vector<Harmonic>* harmonics;
    int hoveredHarmonic = -1;
    int hoveredStep = -1;
    int shownStep = -1;
    int selectedStep = -1;
};

} // namespace zirade
