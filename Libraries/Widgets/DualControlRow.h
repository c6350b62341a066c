// A caption and two small value texts (or one, when single), with an
// optional link button between them. The children become children when the
// row is attached and keep their places when it is resized. UI thread under
// the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControlListener.h"

class CStaticTextLabel;
class CTTText;
class nLinkIconButton;
class iWidgetEditor;

class nQuexDualControlText : public CGViewContainer {
public:
    // linkTag -1: no link button; snapTag -1: plain value texts.
    nQuexDualControlText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, long linkTag,
                         VSTGUI::CFrame* frame, iWidgetEditor* editor, const TTFont* font, const char* label,
                         bool toggleDefault, float step, int numSteps, long snapTag, bool single);
    ~nQuexDualControlText() override;
    bool attached(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;

    virtual CStaticTextLabel* getLabel() const { return label; }
    virtual void setSteps(float step, int numSteps);
    CTTText* getFirst() const { return first; }
    CTTText* getSecond() const { return second; }
    nLinkIconButton* getLinkButton() const { return linkButton; }

private:
    CStaticTextLabel* label = nullptr;
    CTTText* first = nullptr;
    CTTText* second = nullptr;
    nLinkIconButton* linkButton = nullptr;
};
