// The scale-generator control section, built in code from the generator
// parameter table: one page of tag kGUIScaleCreator per generator (page 0
// shown), each holding that generator's parameter controls. GUI thread,
// while the layout is built.
#pragma once

#include "Libraries/TrueType/FontCache.h"

namespace VSTGUI {
class CFrame;
class CControlListener;
struct CRect;
} // namespace VSTGUI

class CGViewContainer;
class iWidgetEditor;

namespace zirade {

class PlugEd;
class ScaleCreators;

// Drag steps of a tuning value text by the "Default Tuning Adjust" preference.
struct TuningDragSteps {
    double plain = 0.05;
    double modifier = 0.0005;
};
// "Fine" (any case) gives (0.0005, 0.05), any other value (0.05, 0.0005).
TuningDragSteps tuningDragSteps(const char* preference);
// The steps of the process-wide preference.
TuningDragSteps currentTuningDragSteps();

// Tag of generator g's parameter i; its menu button and step arrows.
constexpr long generatorParamTag(int g, int i) { return 100000L + 1000L * g + i; }
constexpr long generatorMenuTag(int g, int i) { return 1000000L + 1000L * g + i; }
constexpr long generatorArrowTag(int g, int i) { return 2000000L + 1000L * g + i; }

CGViewContainer* buildGeneratorSection(ScaleCreators& creators, PlugEd* editor, iWidgetEditor* widgetEditor,
                                       const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener,
                                       VSTGUI::CFrame* frame, const TTFont* font);

} // namespace zirade
