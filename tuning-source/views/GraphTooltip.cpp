#include "tuning-source/views/GraphTooltip.h"

#include "tuning-source/engine/Plug.h"

namespace zirade {

GraphTooltip::GraphTooltip(const VSTGUI::CRect& size, VSTGUI::CFrame*, long tag, VSTGUI::CControlListener* listener,
                           PlugEd* ed, const TTFont* font, Plug* p, std::vector<Harmonic>* list)
    : SkeletonBox(size, listener, tag, font, "GraphTooltip"), editor(ed), plug(p), harmonics(list) {}

void GraphTooltip::showStep(int step) {
    log.record("showStep", step);
    shownStep = step;
    setDirty(true);
}

void GraphTooltip::setSelectedStep(int step) {
    log.record("setSelectedStep", step);
    int steps = -1;
    if (plug)
        if (ScaleRef scale = plug->getActiveScale()) steps = scale->getSize();
    // Steps run from 0 to the period, which is step `size`.
    selectedStep = step < 0 || (steps >= 0 && step > steps) ? -1 : step;
    shownStep = selectedStep;
    setDirty(true);
}

void GraphTooltip::hideAll() {
    log.record("hideAll");
    shownStep = selectedStep = hoveredStep = hoveredHarmonic = -1;
    setDirty(true);
}

void GraphTooltip::showReferenceStep(int step) {
    log.record("showReferenceStep", step);
    int steps = -1;
    if (plug)
        if (ScaleRef scale = plug->getRefScale()) steps = scale->getSize();
    hoveredStep = step < 0 || step > steps ? -1 : step;
    if (hoveredStep >= 0) hoveredHarmonic = -1;
    setDirty(true);
}

void GraphTooltip::showHarmonic(int index) {
    log.record("showHarmonic", index);
    const int count = harmonics ? int(harmonics->size()) : 0;
    hoveredHarmonic = index < 0 || index >= count ? -1 : index;
    if (hoveredHarmonic >= 0) hoveredStep = -1;
    setDirty(true);
}

} // namespace zirade
