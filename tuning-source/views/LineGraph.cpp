#include "tuning-source/views/LineGraph.h"

#include <algorithm>

#include "tuning-source/views/ViewState.h"

namespace zirade {

LineGraph::LineGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                     Plug* p, const LabelWidths* widths, std::vector<Harmonic>* list)
    : TuningLine(size, listener, tag, font, p, widths, "LineGraph"), harmonics(list) {}

void LineGraph::setHarmonicsFollowAdjustments(bool on) {
    log.record("setHarmonicsFollowAdjustments", on);
    harmonicsFollowAdjustments = on;
    setDirty(true);
}

void LineGraph::setMiddleLineMode(int mode) {
    log.record("setMiddleLineMode", mode);
    middleLineMode = mode;
    setDirty(true);
}

void LineGraph::setShowUnitsRuler(bool on) {
    log.record("setShowUnitsRuler", on);
    showUnitsRuler = on;
    setDirty(true);
}

void LineGraph::setFineByDefault(bool on) {
    log.record("setFineByDefault", on);
    fineByDefault = on;
}

void LineGraph::setMarkedSteps(const std::vector<int>& steps) {
    log.record("setMarkedSteps", double(steps.size()));
    markedSteps = steps;
    setDirty(true);
}

void LineGraph::setHarmonicsPending() {
    log.record("setHarmonicsPending");
    setDirty(true);
}

void LineGraph::resetZoom() {
    log.record("resetZoom");
    zoom = 1.0f;
    scroll = 0.0f;
    setDirty(true);
}

void LineGraph::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "LineGraph", {{"scroll", scroll}, {"zoom", zoom}});
}

void LineGraph::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "LineGraph")) return;
    scroll = float(viewstate::number(tree, "LineGraph", "scroll", scroll));
    zoom = std::max(1.0f, float(viewstate::number(tree, "LineGraph", "zoom", zoom)));
    setDirty(true);
}

} // namespace zirade
