// The client form of MidiPortSelectControl: a caption ("OUTPUT  :") and room
// for one port menu that the editor moves between the pages which show it.
// The slot never owns the menu. UI thread under the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/iControl.h"

class CStaticTextLabel;
class iWidgetEditor;

namespace midiclient {

class MidiPortSelectControl : public CGViewContainer, public iControl {
public:
    // label: the caption, or null for the tag's parameter name in capitals;
    // colonX: the split between caption and menu, 0 for half the width.
    MidiPortSelectControl(const VSTGUI::CRect& size, long tag, VSTGUI::CFrame* frame, iWidgetEditor* editor,
                          const TTFont* font, const char* label, float colonX);
    ~MidiPortSelectControl() override;

    bool removed(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;
    long getTag() const override { return tag; }

    // Takes the control when the slot is empty (false otherwise).
    bool attach(VSTGUI::CView* control);
    // Gives the attached control back, alive; null when none.
    VSTGUI::CView* detach();
    VSTGUI::CView* attachedControl() const { return attached_; }
    CStaticTextLabel* label() const { return label_; }
    float colonX() const { return colonX_; }
    // Where an attached control goes: from the colon to the right edge.
    VSTGUI::CRect controlRect() const;

private:
    CStaticTextLabel* label_;
    VSTGUI::CView* attached_ = nullptr;
    float colonX_;
};

} // namespace midiclient
