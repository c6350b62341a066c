/*
 * Builds a settings row from a caption and one inner control picked by the kind number, both
 * placed around a dividing column that colonFor() computes. The constructor creates the two views,
 * attached() makes them children, and setViewSize() lays them out again from the same rectangle
 * helpers. The tuning row reuses all of this and only fills in the control for two kinds the base
 * row does not build. Callers may find no control at all, so the code tests the pointer before
 * using it.
 */
#include "Libraries/Widgets/ControlRows.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"

using namespace VSTGUI;

namespace {
// The caption, recoloured by the row.
class RowCaption : public CStaticTextLabel {
public:
    using CStaticTextLabel::CStaticTextLabel;
    // Only the field changes here; setLabelColour() marks the caption dirty so that it is redrawn.
    void setColour(uint32_t c) { colour = c; }
};

// The text cut at the first backslash-n: the off and on texts of a button.
void splitPair(const char* text, std::string& off, std::string& on) {
    if (!text) {
        off = "OFF";
        on = "ON";
        return;
    }
    const std::string all = text;
    // The separator is the two characters backslash and n, not a line break, hence the skip of 2.
    // "Slow\nFast" gives "Slow" and "Fast"; without a separator the whole text is the off text and
    // the on text is empty.
    const size_t cut = all.find("\\n");
    off = all.substr(0, cut);
    on = cut == std::string::npos ? std::string() : all.substr(cut + 2);
}

// Menu entries: the text cut at each backslash-n, "-" a separator.
void addEntries(nOptionMenu* menu, const char* text) {
    const std::string all = text;
    size_t start = 0;
    // "A\n-\nB" adds A, a separator and B. The last piece is added before the loop ends, so an
    // empty text or a trailing backslash-n adds an empty entry.
    while (true) {
        const size_t cut = all.find("\\n", start);
        const std::string piece = all.substr(start, cut == std::string::npos ? std::string::npos : cut - start);
        if (piece == "-") menu->addSeparator();
        else menu->addEntry(piece.c_str());
        if (cut == std::string::npos) break;
        start = cut + 2;
    }
}
} // namespace

nQuexControlText::nQuexControlText(const CRect& size, CControlListener* l, long tag, CFrame* frame,
                                   iWidgetEditor* editor, const TTFont* font, const char* labelText, long kind,
                                   const char* text, bool toggleDefault, float step, int numSteps, float colon,
                                   long menuTag, float fontSize)
    : CGViewContainer(size, frame), rowListener(l), colonXPos(colon) {
    setTransparency(true);
    const double width = size.getWidth();
    const float c = colonFor(width);
    const CRect inner = innerRect(width);
    const int fs = int(fontSize);
    const long low = kind & 0xFF;
    // The upper 16 bits are masked off because they hold a menu style. Kinds 3 and 14 reach the
    // default here and are built after the switch. A kind that is built in neither place leaves
    // control null, and the row shows only its caption.
    switch (kind & 0xFFFF) {
    case 0:
    case 1:
        control = new CTTText(inner, l, tag, editor, font, 0, fs, 0xFF8BAFC6, toggleDefault, 1.0, 0.1,
                              kind == 0 ? 0xFF8BAFC6 : 0xFF4CA0DF, step, numSteps, true);
        break;
    case 2: {
        std::string off, on;
        splitPair(text, off, on);
        // A missing on text is passed as null, not as an empty string, so the button can tell that
        // it has just one text.
        control = new CTextValueButton(inner, l, tag, off.c_str(), on.empty() ? nullptr : on.c_str(), font, false, 0,
                                       0, 0xFF8BAFC6, false, false, 0xFF8BAFC6);
        break;
    }
    case 4:
        control = new CNameTTText(inner, l, tag, editor, font, 0, fs, 0xFF8BAFC6, toggleDefault, 1.0, 0.1,
                                  0xFF8BAFC6, step, numSteps, false);
        break;
    case 6: {
        auto* d = new DynamicMenu(inner, l, tag, int(menuTag), editor, font, 0, fs, 0xFF8BAFC6);
        d->setDisabled(true); // the menu takes no focus; its own handling ignores the flag
        control = d;
        break;
    }
    case 7:
        control = new nDualCTTText(inner, l, tag, menuTag, frame, editor, font, text);
        break;
    case 9: {
        CRect r = inner;
        // For this kind numSteps is the number of lines, 20 pixels each: 3 gives a height of 60,
        // and 0 or less still gives one line.
        r.bottom = 20.0 * std::max(numSteps, 1);
        control = new CMultiLineNameTTText(r, l, tag, editor, font, fs, numSteps);
        break;
    }
    case 10:
    case 11: {
        // The fader is at most 112 pixels wide and keeps at least 9 free at the right. With width
        // 300 and c 150 it runs from 156 to 268; with width 200 and c 100 the 9 pixels win and it
        // runs from 106 to 191.
        const double r = width - std::max(9.0, width - (c + 6) - 112);
        auto* f = new SLineFader(CRect(c + 6, 5, r, 17), l, tag, nullptr, 0xFF090B0D, nFader::kStyleHorizontal,
                                 false, 0x4E9ACC);
        // A bipolar fader has its neutral point in the middle, so its default is 0.5.
        if (kind == 11) {
            f->setBipolar(true);
            f->setDefaultValue(0.5f);
        }
        control = f;
        break;
    }
    case 12:
        control = new QuexSelectorButtonStrip(CRect(c + 6, 1, width, 19), l, tag, numSteps, text, font, 0xFF4CA0DF,
                                              0xFF698193, 0xFF141414, -1, fs, 0, 0xFF162E40);
        break;
    case 13:
        control = new AccidentalSelector(inner, l, tag, font);
        break;
    case 15: {
        std::string off, on;
        splitPair(text, off, on);
        if (!text)
            control = new CTextValueButton(inner, l, tag, "OFF", "ON", font, false, 0, 0, 0xFF8BAFC6, false, false,
                                           0xFF8BAFC6);
        else {
            auto* b = new nStrokedTextValueButton(inner, l, tag, off.c_str(), on.empty() ? nullptr : on.c_str(), font,
                                                  fs, CColor{0x14, 0x14, 0x14, 255}, CColor{0x14, 0x14, 0x14, 255}, 0,
                                                  3, false, true, 1, 0, 0);
            b->setColours(0xFF698193, 0xFF4CA0DF);
            control = b;
        }
        break;
    }
    default:
        break;
    }
    if (low == 3 || low == 14) {
        // The style comes from the upper half of the kind: 0x00020003 is a kind 3 menu with style
        // 2. A zero style is replaced by 0x8000.
        const long style = (kind >> 16) & 0xFFFF;
        auto* m = new nOptionMenu(inner, l, tag, font, 0, 0xFF8BAFC6, fontSize, style ? style : 0x8000, editor,
                                  0xFF808080, 0xFFBE8F57, low == 14);
        // Without a text the menu starts with no entries from here, and the owner can fill it
        // through getControl().
        if (text) addEntries(m, text);
        control = m;
    }
    char caption[256];
    // The limit of 253 instead of 256 keeps three bytes back for the "  :" appended below.
    if (labelText) copyTextCut(caption, 253, labelText);
    else {
        caption[0] = 0;
        if (editor) editor->getParameterName(int32_t(tag), caption, 253);
        // Only a name taken from the editor is put in capitals; a given label keeps its case.
        for (char* p = caption; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    }
    std::strcat(caption, "  :");
    label = new RowCaption(captionRect(width), caption, font, 2, fs, 0xFF808080);
}

nQuexControlText::~nQuexControlText() {
    // Until they are added, the row holds the only reference to these views; once they are
    // children the container releases them.
    for (CView* v : {static_cast<CView*>(label), control})
        if (v && !isChild(v)) v->forget();
}

CRect nQuexControlText::innerRect(double width) const {
    const float c = colonFor(width);
    // The control starts 6 pixels right of the caption column. With no colonXPos, a width of 200
    // gives c = 100 and a control from 106 to 200.
    return CRect(width == 0 ? 0 : c + 6, 0, width, 20);
}

CRect nQuexControlText::captionRect(double width) const {
    const float c = colonFor(width);
    // A negative column would give a right edge left of zero, so the edges are swapped to keep
    // left below right.
    return c < 0 ? CRect(c, 0, 0, 20) : CRect(0, 0, c, 20);
}

bool nQuexControlText::attached(CView* parent) {
    CGViewContainer::attached(parent);
    for (CView* v : {static_cast<CView*>(label), control})
        if (v && !isChild(v)) addView(v);
    return true;
}

void nQuexControlText::setViewSize(const CRect& rect, bool invalidate) {
    if (rect == size) return;
    // This must be worked out before the base call, which changes size.
    const bool resized = rect.getWidth() != size.getWidth() || rect.getHeight() != size.getHeight();
    CGViewContainer::setViewSize(rect, invalidate);
    // The children are placed relative to the row, so a plain move needs no new layout.
    if (!resized) return;
    const double width = rect.getWidth();
    if (control) {
        // The mouse area is a rectangle of its own and has to follow the view, or clicks would
        // still be tested against the old place.
        control->setViewSize(innerRect(width));
        control->setMouseableArea(innerRect(width));
    }
    if (label) {
        label->setViewSize(captionRect(width));
        label->setMouseableArea(captionRect(width));
    }
    for (CView* v : getChildren()) v->parentSizeChanged();
}

void nQuexControlText::setLabelColour(uint32_t colour) {
    if (label && label->getColour() != colour) {
        // The cast relies on the constructor making the label a RowCaption; a subclass that
        // replaces the label must keep to that type.
        static_cast<RowCaption*>(label)->setColour(colour);
        label->setDirty(true);
    }
}

void nQuexControlText::setSteps(float step, int numSteps) {
    // Only value texts and types derived from them have steps; for other controls, or none, the
    // call does nothing.
    if (auto* t = dynamic_cast<CTTText*>(control)) t->setSteps(step, numSteps, 1.0f);
}

bool nQuexControlText::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nQuexControlText") == 0) || CGViewContainer::isTypeOf(type);
}

nQuexTuningControlText::nQuexTuningControlText(const CRect& size, CControlListener* l, long tag, CFrame* frame,
                                               iWidgetEditor* editor, const TTFont* font, const char* labelText,
                                               float colon, long kind, long secondTag)
    : nQuexControlText(size, l, tag, frame, editor, font, labelText, kind, nullptr, false, 0, 0, colon, -1,
                       widgets::standardFontSize) {
    const CRect inner(colonFor(size.getWidth()) + 6, 0, size.getWidth(), 20);
    // The base constructor builds nothing for kinds 5 and 8, so control is still null and no view
    // is lost by the assignment. Other kinds keep what the base made.
    if (kind == 5)
        control = new CTuningTTText(inner, l, tag, editor, font, 0, int(widgets::standardFontSize), 0xFF8BAFC6,
                                    0xFF4CA0DF, 0.1, 0.001);
    else if (kind == 8)
        control = new nDualCTuningTTText(inner, l, tag, secondTag, frame, editor, font);
}
