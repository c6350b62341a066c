// The tuning source's own layout elements: builds the view an element names,
// keeps the views other editor code addresses and links tables to their
// containers. GUI thread, while the layout is built.
#pragma once

#include "Libraries/Editor/LayoutAttributes.h"
#include "tuning-source/editor/elements/ChildViews.h"
#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/LabelWidths.h"

#include <vector>

namespace VSTGUI {
class CView;
class CFrame;
class CControlListener;
struct CRect;
} // namespace VSTGUI

namespace zirade {

class EngineFace;
class PlugEd;

struct ElementContext {
    PlugEd* editor = nullptr;
    EngineFace* engine = nullptr;
    ChildViews* views = nullptr;
    const LabelWidths* labelWidths = nullptr;
    std::vector<Harmonic>* harmonics = nullptr;
};

// The view for a tuning-source element name (compared without case), or null
// for a name that is not the tuning source's own.
VSTGUI::CView* buildElement(const ElementContext& context, const char* name, const VSTGUI::CRect& rect,
                            VSTGUI::CControlListener* listener, int tag, VSTGUI::CFrame* frame,
                            const XmlAttributes& attrs);

} // namespace zirade
