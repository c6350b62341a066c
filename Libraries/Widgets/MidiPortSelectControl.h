// A port menu beside its caption ("OUTPUT  :"). The control never owns its
// menu: the editor that built the menu keeps it across page rebuilds and
// hands it to each new control with setMenu. UI thread under the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"

class CStaticTextLabel;
class MidiPortSelectMenu;
class iWidgetEditor;

class MidiPortSelectControl : public CGViewContainer, public iControl {
public:
    MidiPortSelectControl(const VSTGUI::CRect& size, long tag, VSTGUI::CFrame* frame, iWidgetEditor* editor,
                          const TTFont* font, const char* label, float colonXPos, MidiPortSelectMenu* menu = nullptr);
    ~MidiPortSelectControl() override;

    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;
    long getTag() const override { return tag; }

    // Only the first menu given is taken.
    void setMenu(MidiPortSelectMenu* menu);
    MidiPortSelectMenu* getMenu() const { return menu; }
    CStaticTextLabel* getLabel() const { return label; }

private:
    VSTGUI::CRect menuRect() const;
    CStaticTextLabel* label;
    MidiPortSelectMenu* menu = nullptr;
    float colonXPos;
};
