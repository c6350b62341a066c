// VGEditor's layout-free editor: a grid of parameter names, knobs and value
// texts.
#include <mutex>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/VGEditor.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CLineDial.h"
#include "Libraries/Widgets/PixelFontControls.h"
#include "platform/vst2/AudioEffect.h"

using namespace VSTGUI;

// Lays out one cell per parameter, 50 wide and 100 high, with the name above the knob and the
// value below. The parameter index also serves as the tag of the controls.
bool VGEditor::buildGenericEditor(void* parent, int fontBitmapId) {
    systemWindow = parent;
    setKnobMode(2);
    // Its own frame, never the factory's: the grid is drawn in software.
    frame = new CGFrame(CRect(0, 0, rect.right, rect.bottom), parent, static_cast<VSTGUIEditorInterface*>(this),
                        platformViewFlag, nullptr);
    const int width = rect.right - rect.left;
    // A width of 500 gives 10 columns. Below 50 it gives 0, and the loop condition then stops
    // before the modulo by zero.
    const int columns = width / 50;
    // Without an effect the count is 0, so neither loop reaches the effect pointer.
    const int count = effect ? effect->getAeffect()->numParams : 0;
    CDIB* glyphs = fontBitmapId ? getBitmap(fontBitmapId) : nullptr;
    CRect name(10, 10, 50, 20), knob(10, 20, 50, 60), text(10, 70, 50, 80);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (int i = 0; i < count && columns > 0; ++i) {
            if (i > 0 && i % columns == 0) {
                for (CRect* r : {&name, &knob, &text}) {
                    // Back to the left margin and one row down: after 10 columns left is 510, so
                    // the shift is -500.
                    r->offset(10 - r->left, 100);
                }
            }
            const float value = effect->getParameter(i);
            auto* dial = new CLineDial(knob, this, i);
            auto* valueText = new CText(text, i, glyphs, this);
            frame->addView(new CParamName(name, this, i, glyphs, this));
            frame->addView(dial);
            frame->addView(valueText);
            dial->setValue(value);
            valueText->setValue(value);
            for (CRect* r : {&name, &knob, &text}) {
                r->offset(50, 0);
            }
        }
        postBuild();
        collectControls();
    }
    // Runs after collectControls and outside the view lock, passing each current value through the
    // editor's own setParameter.
    for (int i = 0; i < count; ++i) {
        setParameter(i, effect->getParameter(i));
    }
    opened = 1;
    return true;
}
