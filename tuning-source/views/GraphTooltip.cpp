/*
 * Shows one row of value fields and changes which are visible, and which tags they carry, for a
 * scale step, a reference step or a harmonic. Scale steps above 0 take their values from the
 * active scale; the other cases set 0.5 as a placeholder and leave the tag to say what belongs
 * there. A reference step or harmonic takes over the row without touching shownStep, so an index
 * that does not exist leads back to the step through a forced showStep. Unforced calls that repeat
 * the remembered number return at once.
 */
#include "tuning-source/views/GraphTooltip.h"

#include <cstring>
#include <optional>
#include <string>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/EditorFace.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr uint32_t kGreyText = 0xFF808080;
constexpr uint32_t kValueText = 0xFF8BAFC6;

// Normalised ratio of a step in the scale's saved definition (the period at
// the last index), the value a reset of a value field returns to.
double savedStepNormalizedOf(const Scale& scale, int index) {
    const ScaleDefinition& saved = scale.savedDefinition();
    if (index < 0 || index >= kMaxScaleSize) return 0.5;
    // The period is tested before the step list, as it is stored apart from it: with octsize 12,
    // index 11 is the period and lower ones are looked up in steps.
    if (index == saved.octsize - 1) return saved.period.toNormalized();
    if (index < int(saved.steps.size())) return Ratio(saved.steps[size_t(index)].num, saved.steps[size_t(index)].den).toNormalized();
    return 0.5;
}

// The engine must not be null. showStep gets here only with a scale, which it can have only from
// an engine.
bool anyMacros(EngineFace* engine, const ScaleRef& scale) {
    if (engine->readouts().lockGlobalMacros()->count() > 0) return true;
    return scale && scale->macros.count() > 0;
}

} // namespace

GraphTooltip::GraphTooltip(const CRect& size, CFrame* frame, long t, CControlListener* listener, PlugEd* ed,
                           const TTFont* font, EngineFace* p, std::vector<Harmonic>* list)
    : CGViewContainer(size, frame), editor(ed), engine(p), harmonics(list) {
    tag = int(t);
    setTransparency(true);
    iWidgetEditor* we = widgetEditorOf(listener);
    // A provisional rectangle shared by the fields; layOut sets the real one before it reveals a
    // field.
    const CRect r(0, 0, size.getWidth() / 4, size.getHeight());
    const float fs = widgets::standardFontSize;
    fields[kStepField] = new nQuexControlText(r, listener, tags::kGraphTooltipStep, frame, we, font, "STEP", 0, nullptr,
                                              false, 0, 0, 46, -1, fs);
    fields[kHarmonicField] = new nQuexControlText(r, listener, tags::kGraphTooltipHarmonic, frame, we, font, "HARMONIC", 0,
                                                  nullptr, false, 0, 0, 0, -1, fs);
    // The unit name stays CENTS without an engine or a converter; otherwise the upper-case name is
    // preferred and the plain one used when that is empty.
    std::string unit = "CENTS";
    if (engine)
        if (auto conv = engine->scaleReads().getLIMConvert()) unit = conv->unitNameUpper.empty() ? conv->unitName : conv->unitNameUpper;
    // The array keeps a pointer into unit, so unit must not change or go out of scope before the
    // loop below is done.
    const char* tuningLabels[4] = {"RATIO", unit.c_str(), "INTERVAL", "MACRO ADJ"};
    const long tuningTags[4] = {tags::kTonicRatio, tags::kTonicLog, tags::kTonicInterval, tags::kGraphTooltipMacroAdjustment};
    const std::optional<std::string> adjust = QuexGlobalPreferences::instance().getString("Default Tuning Adjust");
    // A missing preference counts as not fine. Both settings use the same two speeds, 0.05 and
    // 0.0005, in swapped order.
    const bool fine = adjust && *adjust == "Fine";
    for (int i = 0; i < 4; ++i) {
        auto* f = new nQuexTuningControlText(r, listener, tuningTags[i], frame, we, font, tuningLabels[i], 0, 5, -1);
        // Relies on the enum order ratio, units, interval, macro matching the label and tag arrays
        // above.
        fields[kRatioField + i] = f;
        if (auto* text = dynamic_cast<CTTText*>(f->getControl())) {
            text->setNumberColour(kGreyText);
            // The mask clears the top byte: 0xFF808080 becomes 0x00808080.
            text->setDisabledColour(kGreyText & 0xFFFFFF);
            text->setDragSpeeds(fine ? 0.0005 : 0.05, fine ? 0.05 : 0.0005);
            text->setValue(0.5f);
        }
    }
    // Every slot has been filled by now, two singly and four in the loop. The fields stay hidden
    // until a show method lays them out.
    for (nQuexControlText* f : fields) {
        f->setHidden(true);
        addView(f);
    }
}

bool GraphTooltip::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "GraphTooltip") == 0) || CGViewContainer::isTypeOf(type);
}

CControl* GraphTooltip::fieldControl(Field f) const { return dynamic_cast<CControl*>(fields[f]->getControl()); }

bool GraphTooltip::isFieldShown(Field f) const { return !fields[f]->isHidden(); }

void GraphTooltip::setUnitsLabel(const char* text) {
    if (CStaticTextLabel* label = fields[kUnitsField]->getLabel()) label->setText(text);
}

CRect GraphTooltip::fieldRect(int position, double width) {
    if (position == 0) return CRect(0, 2, 100, 22);
    // A width of 500 gives w = 100: position 1 spans 100 to 200 and position 4 ends at 500.
    const double w = (width - 100) / 4;
    const double left = 100 + (position - 1) * w;
    return CRect(left, 2, left + w, 22);
}

// Places follow the order of the list, not the enum, so the ratio comes second for a step and
// third for a harmonic. Fields left out are not touched; the caller has to hide them.
void GraphTooltip::layOut(std::initializer_list<Field> shown) {
    int position = 0;
    for (Field f : shown) {
        fields[f]->setViewSize(fieldRect(position++, size.getWidth()));
        // The mouse area is a rectangle of its own and has to move with the view.
        fields[f]->setMouseableArea(fields[f]->getViewSize());
        fields[f]->setHidden(false);
    }
    setDirty(true);
}

// Turns a field into another table cell by giving the same control a new tag, reset value, state
// and value.
void GraphTooltip::setTuningField(Field f, long t, bool disabled, float value, float defaultValue) {
    CControl* c = fieldControl(f);
    if (!c) return;
    c->setTag(t);
    c->setDefaultValue(defaultValue);
    if (auto* text = dynamic_cast<CTTText*>(c)) {
        text->setDisabled(disabled);
        text->setNumberColour(disabled ? kGreyText : kValueText);
    }
    c->setValue(value);
    // Marked dirty explicitly, since the value may be the same as before (placeholders are 0.5
    // each time) while tag and colour have changed.
    c->setDirty(true);
}

void GraphTooltip::hideAll() {
    // The remembered numbers are kept, so a later unforced call with the same number returns
    // early; showing the same item again takes force.
    log.record("hideAll");
    for (nQuexControlText* f : fields) f->setHidden(true);
    setDirty(true);
}

void GraphTooltip::setSelectedStep(int step) {
    log.record("setSelectedStep", step);
    // Remains -1 without an active scale. There is then no upper limit to check, and any step from
    // 0 up is accepted.
    int steps = -1;
    if (engine)
        if (ScaleRef scale = engine->scaleReads().getActiveScale()) steps = scale->getSize();
    // Steps run from 0 to the period, which is step `size`.
    selectedStep = step < 0 || (steps >= 0 && step > steps) ? -1 : step;
    // A cleared selection passes -1, which hides the fields unless no step was shown anyway.
    showStep(selectedStep, false);
}

void GraphTooltip::showStep(int s, bool force) {
    if (s == -1) s = selectedStep;
    // shownStep still holds the old step while a reference step or harmonic is on show, so coming
    // back to it needs force.
    if (!force && s == shownStep) return;
    ScaleRef scale = engine ? engine->scaleReads().getActiveScale() : ScaleRef();
    if (!scale) {
        // Nothing to read the step from: it is only remembered.
        shownStep = s < 0 ? -1 : s;
        for (nQuexControlText* f : fields) f->setHidden(true);
        return;
    }
    const int n = scale->getSize();
    if (s < 0 || s > n) {
        shownStep = -1;
        for (nQuexControlText* f : fields) f->setHidden(true);
        setDirty(true);
        return;
    }
    shownStep = s;
    // layOut only reveals fields, so one left over from a harmonic has to be hidden here.
    fields[kHarmonicField]->setHidden(true);
    if (CControl* c = fieldControl(kStepField)) {
        // The other two modes put their own tag on this control, so it is set again each time.
        c->setTag(tags::kGraphTooltipStep);
        c->setValue(0.5f);
    }
    if (s == 0) {
        // The tonic has no entry in the scale: its fields are disabled and use the base tags
        // without an offset.
        setTuningField(kRatioField, tags::kTonicRatio, true, 0.5f, 0.5f);
        setTuningField(kUnitsField, tags::kTonicLog, true, 0.5f, 0.5f);
        setTuningField(kIntervalField, tags::kTonicInterval, true, 0.5f, 0.5f);
    } else {
        const bool generated = scale->hasScaleCache();
        // Step s is stored at index s - 1, while its tags add s: step 3 reads index 2 and carries
        // kTonicRatio + 3.
        const float value = float(scale->stepNormalized(s - 1));
        const float saved = float(savedStepNormalizedOf(*scale.lock(), s - 1));
        // The three fields receive the same normalised value and differ only in their tag.
        setTuningField(kRatioField, tags::kTonicRatio + s, generated, value, saved);
        setTuningField(kUnitsField, tags::kTonicLog + s, generated, value, saved);
        setTuningField(kIntervalField, tags::kTonicInterval + s, generated, value, saved);
    }
    setTuningField(kMacroField, tags::kGraphTooltipMacroAdjustment, true, 0.5f, 0.5f);
    if (anyMacros(engine, scale)) {
        layOut({kStepField, kRatioField, kUnitsField, kIntervalField, kMacroField});
    } else {
        fields[kMacroField]->setHidden(true);
        layOut({kStepField, kRatioField, kUnitsField, kIntervalField});
    }
}

void GraphTooltip::showReferenceStep(int r, bool force) {
    log.record("showReferenceStep", r);
    if (!force && r == shownReferenceStep) return;
    // Without a reference scale m stays -1, and every r fails the range test below.
    int m = -1;
    if (engine)
        if (ScaleRef ref = engine->scaleReads().getRefScale()) m = ref->getSize();
    if (r < 0 || r > m) {
        shownReferenceStep = -1;
        for (nQuexControlText* f : fields) f->setHidden(true);
        // If shownStep is -1, showStep falls back on the selected step.
        showStep(shownStep, true);
        return;
    }
    shownReferenceStep = r;
    // Forgetting the harmonic lets a later unforced showHarmonic with the same index through;
    // showHarmonic does the same for the reference step.
    shownHarmonic = -1;
    fields[kHarmonicField]->setHidden(true);
    fields[kMacroField]->setHidden(true);
    if (CControl* c = fieldControl(kStepField)) {
        c->setTag(tags::kGraphTooltipRefStep);
        c->setValue(0.5f);
    }
    setTuningField(kRatioField, tags::kRefTonicRatio + r, true, 0.5f, 0.5f);
    setTuningField(kUnitsField, tags::kRefTonicLog + r, true, 0.5f, 0.5f);
    setTuningField(kIntervalField, tags::kRefTonicInterval + r, true, 0.5f, 0.5f);
    layOut({kStepField, kRatioField, kUnitsField, kIntervalField});
}

void GraphTooltip::showHarmonic(int h, bool force) {
    log.record("showHarmonic", h);
    if (!force && h == shownHarmonic) return;
    // The size is read on each call, so an index that has dropped out of the list counts as none.
    const int count = harmonics ? int(harmonics->size()) : 0;
    if (h >= 0 && h < count) {
        shownHarmonic = h;
        shownReferenceStep = -1;
        fields[kUnitsField]->setHidden(true);
        fields[kIntervalField]->setHidden(true);
        fields[kMacroField]->setHidden(true);
        if (CControl* c = fieldControl(kStepField)) {
            c->setTag(tags::kGraphTooltipHarmonicStep);
            c->setValue(0.5f);
        }
        if (CControl* c = fieldControl(kHarmonicField)) {
            c->setTag(tags::kGraphTooltipHarmonic);
            c->setValue(0.5f);
        }
        // This tag is not offset by h; shownHarmonic tells which harmonic is meant.
        setTuningField(kRatioField, tags::kGraphTooltipHarmonicRatio, true, 0.5f, 0.5f);
        layOut({kStepField, kHarmonicField, kRatioField});
        return;
    }
    shownHarmonic = -1;
    for (nQuexControlText* f : fields) f->setHidden(true);
    showStep(shownStep, true);
}

} // namespace zirade
