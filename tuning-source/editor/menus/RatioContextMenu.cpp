// A right-click on a control that shows a ratio (the period, a ratio setting
// of the selected macro, a ratio parameter of a scale generator) opens the
// snap menu for it; any other goes to the framework's learn menu.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <optional>

#include "platform/gui/CControl.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

namespace {

bool isMacroRatioSetting(int tag) {
    switch (tag) {
    case kMacroRefFreqRange:
    case kMacroRefFreqStep:
    case guiTag("kMacroPAdjRange"):
    case kMacroScaleMorphShift:
    case kMacroRandomRange:
    case kMacroExpandRange:
    case kMacroCollapseRange:
    case kMacroSnapError: return true;
    default: return false;
    }
}

} // namespace

long EditorMenus::controlModifierClicked(CControl* control, long buttons) {
    const bool right = (buttons & kRButton) != 0;
    const bool appleLeft = (buttons & (kLButton | kApple)) == (kLButton | kApple);
    if (!ed_.getFrame() || !staticMenu(guiTag("kGUISnapMenu")) || !control || (!right && !appleLeft))
        return ed_.frameworkModifierClick(control, buttons);
    const int tag = int(control->getTag());
    snapTarget_ = tag;
    EngineFace& engine = ed_.engine();
    Ratio ratio;
    bool respectPeriod = true;
    if (tag >= kCreatorParamTagBase) {
        // A generator parameter: only a ratio shown as a ratio has a menu.
        ScaleCreators& creators = engine.readouts().getScaleCreators();
        const int g = (tag - kCreatorParamTagBase) / 1000, q = (tag - kCreatorParamTagBase) % 1000;
        if (g >= creators.creatorCount() || q >= creators.numParams(g)) return 1;
        const int group = creators.paramGroup(g, q), index = creators.paramIndexInGroup(g, q);
        if (creators.paramKind(group, index) != kCreatorParamRatio) return 1;
        const int display = creators.param(g, q).ratioEntry;
        if (display != 0 && !(display == 1 && ed_.valueDisplay() == 0)) return 1;
        ScaleRef active = engine.scaleReads().getActiveScale();
        if (!active) return 1;
        ratio = active->creatorParamValue(group, index).ratio;
    } else if (tag == tags::kScaleInfoPeriod) {
        ScaleRef active = engine.scaleReads().getActiveScale();
        if (!active) return 1;
        double num = 1, den = 1;
        {
            auto s = active.lock();
            num = s->periodNum();
            den = s->periodDen();
        }
        ratio.set(num, den);
        respectPeriod = false;
    } else if (isMacroRatioSetting(tag) && ed_.valueDisplay() == 0) {
        // Without a selected macro there is no ratio to offer.
        const int macro = ed_.selectedMacro();
        if (macro < 0) return 1;
        const std::optional<Ratio> setting = engine.readouts().getMacroInterval(macro, tag, -1);
        if (!setting) return 1;
        ratio = *setting;
    } else {
        return ed_.frameworkModifierClick(control, buttons);
    }
    addBestApproximationsMenu(ratio, respectPeriod);
    ed_.popupMenuAtMouse(staticMenu(guiTag("kGUISnapMenu")));
    return 1;
}

} // namespace zirade
