// The generator parameter controls of the idle part: their values from the
// active scale's parameter table, their display modes and enabled states.
// Threading: the thread that runs the idle work.
#include "tuning-source/editor/EditorIdle.h"

#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/TuningLine.h"

#include <algorithm>
#include <cmath>

namespace zirade {

// The scale of the result depends on the kind: integers pass through as plain numbers, while
// floats and ratios are brought to a normalized position.
float EditorIdle::creatorControlValue(const CreatorParamDef& def, const CreatorValue& value) {
    switch (def.kind) {
    case kCreatorParamInt:
        return float(value.intValue);
    case kCreatorParamFloat:
        return ParameterLaws::toNormalized(def.valueLaw, def.min.floatValue, def.max.floatValue, value.floatValue);
    default: {
        // Ratios are placed by octaves over a range of 20 down to 20 up, with 1/1 in the middle:
        // 2/1 gives (1/20 + 1) * 0.5 = 0.525. Writing the tests as !(x > 0) also catches NaN,
        // which x <= 0 would let through.
        const double num = value.ratio.num, den = value.ratio.den;
        // An unset or broken ratio shows as 1/1.
        if (!(num > 0) || !(den > 0) || !std::isfinite(num / den))
            return 0.5f;
        return float(std::clamp((std::log2(num / den) / 20.0 + 1.0) * 0.5, 0.0, 1.0));
    }
    }
}

void EditorIdle::sendCreatorValue(int generator, int param) {
    ScaleCreators& creators = editor_.engine().readouts().getScaleCreators();
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    if (!scale)
        return;
    const int group = creators.paramGroup(generator, param);
    const int index = creators.paramIndexInGroup(generator, param);
    const CreatorParamDef def = creators.tableEntry(group, index);
    CreatorValue value;
    {
        // The value is copied out under the scale's lock, and the control is set after the lock
        // has been released.
        auto s = scale.lock();
        value = s->creatorParamValue(group, index);
    }
    editor_.setParameter(creatorParamTag(generator, param), creatorControlValue(def, value));
}

void EditorIdle::refreshChangedCreatorValues() {
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    if (!scale)
        return;
    // The lock lives for this statement alone. It must be gone before the loop, because
    // sendCreatorValue locks the same scale again.
    const int g = scale.lock()->getScaleCreatorIndex();
    ScaleCreators& creators = editor_.engine().readouts().getScaleCreators();
    // The index comes from the scale and may name no generator, so it is checked against the
    // present count before it is used.
    if (g < 0 || g >= creators.creatorCount())
        return;
    for (int p = 0; p < creators.numParams(g); ++p)
        if (creators.takeParamChanged(g, p))
            sendCreatorValue(g, p);
}

// A negative generator shows the values of each generator, otherwise just the one named. The
// selector control is set to the active scale's generator in either case, or to 0 without a scale.
void EditorIdle::showCreatorValues(int generator) {
    EngineFace& engine = editor_.engine();
    ScaleCreators& creators = engine.readouts().getScaleCreators();
    ScaleRef scale = engine.scaleReads().getActiveScale();
    const int active = scale ? scale.lock()->getScaleCreatorIndex() : 0;
    editor_.setParameter(guiTag("kGUIScaleCreator"), float(active));
    for (int g = 0; g < creators.creatorCount(); ++g) {
        if (generator >= 0 && g != generator)
            continue;
        for (int p = 0; p < creators.numParams(g); ++p) {
            // The result is dropped on purpose: the value is sent next whether or not it had
            // changed.
            creators.takeParamChanged(g, p);
            sendCreatorValue(g, p);
            if (!creators.param(g, p).canDisable)
                continue;
            // The generator answers for its own parameters; only the shown one
            // may refresh what the answer depends on.
            const bool enabled = creators.isParamEnabled(g, p, g != active);
            const int tag = creatorParamTag(g, p);
            // Several controls can carry the same tag. The search starts at -1 and continues from
            // the last hit until the index turns negative; controls that are not a CTTText are
            // passed over.
            for (int i = editor_.findTag(tag, -1); i >= 0; i = editor_.findTag(tag, i))
                if (auto* text = dynamic_cast<CTTText*>(editor_.getControl(i)))
                    text->setDisabled(!enabled);
        }
    }
    editor_.setParameter(guiTag("kAutoMapMenu"), 0.0f);
    editor_.setParameter(guiTag("kScaleCreatorMode"), 0.0f);
    if (TuningLine* line = editor_.childViews().creatorTuningLine)
        line->refresh(false);
}

void EditorIdle::refreshCreatorCells() {
    EngineFace& engine = editor_.engine();
    ScaleCreators& creators = engine.readouts().getScaleCreators();
    // One setting decides both the ratio cells and the heading, and it is read once so that the
    // two agree within a call.
    const bool units = editor_.viewSettings().valueDisplay.load() != 0;
    for (int g = 0; g < creators.creatorCount(); ++g)
        for (int p = 0; p < creators.numParams(g); ++p) {
            const CreatorParam param = creators.param(g, p);
            const CreatorParamDef def = creators.tableEntry(creators.paramGroup(g, p), creators.paramIndexInGroup(g, p));
            // Only ratios entered "in units by preference" follow the value display.
            if (def.kind != kCreatorParamRatio || param.ratioEntry != 1)
                continue;
            const int tag = creatorParamTag(g, p);
            for (int i = editor_.findTag(tag, -1); i >= 0; i = editor_.findTag(tag, i))
                if (auto* text = dynamic_cast<CTTText*>(editor_.getControl(i)))
                    text->setDisplayMode(units ? 1 : 0);
        }
    // The heading is either the unit name of the current converter or the word for plain ratios,
    // matching the display mode given to the cells above.
    const std::string heading = units ? engine.scaleReads().getLIMConvert()->unitNameUpper : std::string("RATIO");
    const int headingTag = guiTag("kGUIScaleCreatorValueDisplay");
    for (int i = editor_.findTag(headingTag, -1); i >= 0; i = editor_.findTag(headingTag, i))
        if (auto* h = dynamic_cast<nTableHeading*>(editor_.getControl(i)))
            h->setHeadingText(heading.c_str());
    ScaleRef scale = engine.scaleReads().getActiveScale();
    // Display modes were set for the controls of each generator, but values are sent just for the
    // active one. Without a scale, -1 visits the generators, yet sendCreatorValue returns before
    // sending anything.
    showCreatorValues(scale ? scale.lock()->getScaleCreatorIndex() : -1);
}

} // namespace zirade
