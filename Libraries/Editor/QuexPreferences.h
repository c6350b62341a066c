// The scrolling preferences page: one labelled row per global preference,
// grouped into titled sections, and a last section the editor fills with its
// about views. The page listens to its rows and hands changes to the editor.
// UI thread, or the render thread under the view lock for drawing.
#pragma once

#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nScrollBox.h"
#include "platform/gui/CControlListener.h"

class QuexEd;

class QuexPreferences : public nScrollBox, public VSTGUI::CControlListener {
public:
    static constexpr float kLabelLeft = 16, kLabelWidth = 112, kControlLeft = 160, kControlWidth = 392;
    static constexpr float kColonX = 187, kRowHeight = 22, kSectionGap = 16, kMargin = 12;

    QuexPreferences(const VSTGUI::CRect& size, VSTGUI::CFrame* container, VSTGUI::CControlListener* listener,
                    QuexEd* editor, const TTFont* font, const char* pageNames, int numPages);

    void draw(VSTGUI::CDrawContext* context) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    VSTGUI::CView* getViewAt(const VSTGUI::CPoint& where, bool deep = false) const override;
    void applyPendingVerticalScroll(VSTGUI::CDrawContext* context) override;

    void valueChanged(VSTGUI::CControl* control) override;

    const std::vector<float>& getSectionHeights() const { return sectionHeights; }
    float getBracketOffset() const { return bracketOffset; }
    // Splits at each backslash-n; a name missing from the text is empty.
    static std::vector<std::string> splitNames(const char* text, int count);

private:
    bool tableAt(const VSTGUI::CPoint& where) const;
    void addLabel(const VSTGUI::CRect& r, const std::string& text);

    QuexEd* editor;
    const TTFont* font;
    std::vector<float> sectionHeights;
    float bracketOffset = 0;
};
