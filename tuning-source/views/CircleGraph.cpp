#include "tuning-source/views/CircleGraph.h"

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

CircleGraph::CircleGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                         Plug* p, const LabelWidths* widths, std::vector<Harmonic>* list)
    : TuningLine(size, listener, tag, font, p, widths, "CircleGraph"), harmonics(list) {}

void CircleGraph::setLabelModes(int scale, int ref) {
    log.record("setLabelModes", scale, ref);
    scaleLabels = scale;
    refLabels = ref;
    setDirty(true);
}

void CircleGraph::setInnerCircleMode(int mode) {
    log.record("setInnerCircleMode", mode);
    innerMode = mode;
    if (mode < 2) innerCircleOn = mode != 0;
    setDirty(true);
}

void CircleGraph::setCircumferenceIsPeriod(bool on) {
    log.record("setCircumferenceIsPeriod", on);
    circumferenceIsPeriod = on;
    setDirty(true);
}

void CircleGraph::setFineByDefault(bool on) {
    log.record("setFineByDefault", on);
    fineByDefault = on;
}

void CircleGraph::setHarmonicsPending() {
    log.record("setHarmonicsPending");
    setDirty(true);
}

void CircleGraph::saveViewState(JsonNode* tree) const {
    viewstate::addFlag(viewstate::write(tree, "CircleGraph", {}), "circumferenceIsPeriod", circumferenceIsPeriod);
}

void CircleGraph::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    // Only the JSON value false turns it off: a missing object or key, or any
    // other value, keeps the circumference as the period.
    const JsonNode* object = tree ? jsonGetObjectItem(tree, "CircleGraph") : nullptr;
    const JsonNode* value = object ? jsonGetObjectItem(object, "circumferenceIsPeriod") : nullptr;
    circumferenceIsPeriod = !(value && jsonKind(value) == JsonFalse);
    setDirty(true);
}

} // namespace zirade
