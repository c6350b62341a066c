// QuexEd's element factory: the framework's widget vocabulary of the layout
// dialect. Names are compared without case, in a fixed order; the first
// match wins. Names whose widget classes are not in the library yet build
// nothing and are logged.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Plugin/TagDictionary.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/ResizeGrips.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nPageSelect.h"
#include "Libraries/Widgets/nToolTips.h"

using namespace VSTGUI;

namespace {

// Every name of the vocabulary, in the order they are compared.
const char* const kElementNames[] = {
    "ControlBlock", "ControlText", "ControlNameText", "MultiLineControlNameText", "ControlButton", "ControlMenu",
    "DynamicControlMenu", "DualControlText", "LinkedControlText", "SnappedLinkedControlText", "ControlFader",
    "FilterControlBlock", "FilterControlBlock2", "CTextValueButton", "CTextValueButton2", "CTextValueButtonD",
    "nStrokedTextValueButton", "nStrokedTextValueButtonFS1", "nStrokedTextValueButtonFS2",
    "QuexSelectorButtonStripFS1", "QuexSelectorButtonStripFS2", "nBypassButton", "CTextValueKickButton",
    "DashSeparatedValues", "CTTText", "CTTTextMini", "TextParam", "nOptionMenu", "DynamicMenu", "DynamicHeaderMenu",
    "DragButton", "nSCListenSelector", "nFader", "nFaderH", "nTiled", "BigText", "BigText2", "BigText3",
    "nLinkButton", "StaticTextLabel", "StaticTextLabelFS2", "StaticTextLabelW", "StaticTextLabelMini",
    "StaticTitleLabel", "StaticTitleLabelFS2", "nDarken", "nDraggablePage", "nTextDisplay", "nPageR", "CPresetMenu",
    "CPresetSubMenu", "CTTPresetMenu", "nKickButton2", "nTTKickButton", "nTTLabelledKickButton",
    "nStrokedTTKickButton", "tiledButton", "tiledMenu", "tiledKickButton", "tiledMSButton", "tiledSCMenu",
    "tiledSCMenuNM", "SOptionMenu", "CopyToMenu", "Section", "Separator", "SectionLabel", "nResizeBox",
    "nResizeBoxXY", "LineFader", "VLineFader", "MuteButton", "CaliperSlider", "TintableCaliperSlider", "CMeterText",
    "CVU", "CVUGR", "CVUOut", "AboutText", "RedLine", "nLogo", "nGrey", "ToolTips", "MouseoverTooltip",
    "SliderTooltip", "nRoundFrame", "MidiPortSelect", "TableContainer", "SetupWindow", "Preferences",
    "CMovieButton3", "nPage", "nPageSelect",
};

constexpr uint32_t kTextColour = 0xFF8BAFC6;
constexpr uint32_t kAccentColour = 0xFF4CA0DF;
constexpr uint32_t kLabelColour = 0xFFBE8F57;
constexpr uint32_t kGreyColour = 0xFF808080;

bool is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

} // namespace

const char* QuexEd::elementName(int index) {
    constexpr int n = int(sizeof kElementNames / sizeof kElementNames[0]);
    return index >= 0 && index < n ? kElementNames[index] : nullptr;
}

CView* QuexEd::createElement(const char* name, const CRect& rect, CControlListener* listener, int tag, CFrame* frm,
                             const CPoint&, const CPoint&, XmlAttributes attrs) {
    if (!name) return nullptr;
    const char* match = nullptr;
    for (int i = 0; elementName(i) && !match; ++i)
        if (is(name, elementName(i))) match = elementName(i);
    if (!match) return nullptr;

    const TTFont* font = getFont("Montserrat-Bold");
    const int fs1 = int(widgets::largeFontSize), fs2 = int(widgets::standardFontSize);
    auto text = [&](const char* key) {
        const char* s = getAttributeString(attrs, key);
        return s ? s : "";
    };
    auto colourOr = [&](const char* key, uint32_t fallback) {
        return getAttribute(attrs, key) ? getAttributeHex(attrs, key) : fallback;
    };
    auto label = [&](int size, int align, uint32_t colour, float option) -> CView* {
        return new CStaticTextLabel(rect, text("text"), font, align, size, colour, option);
    };

    if (is(match, "CTTText")) {
        PlugBase* p = plug();
        const bool inRange = p && tag >= 0 && tag < p->getNumParams();
        const uint32_t second = getAttributeInt(attrs, "isText") ? kTextColour : kAccentColour;
        return new CTTText(rect, listener, tag, this, font, getAttributeInt(attrs, "aligntype") + 1, fs1, kTextColour,
                           false, 1.0, 0.1, second, inRange ? float(p->stepSize(tag)) : 0.0f,
                           inRange ? p->stepCount(tag) : 0, true);
    }
    if (is(match, "CTTTextMini")) {
        auto* t = new CTTText(rect, listener, tag, this, font, 1, 10, 0x4E9ACC, false, 1.0, 0.1, 0x2E6288, 0, 0, true);
        t->setDisplayMode(1);
        return t;
    }
    if (is(match, "TextParam"))
        return new CNameTTText(rect, listener, tag, this, font, getAttributeInt(attrs, "align"), fs2, kTextColour,
                               false, 1.0, 0.1, 0x2E6288, 0, 0, false);
    if (is(match, "DynamicMenu") || is(match, "DynamicHeaderMenu")) {
        const bool header = is(match, "DynamicHeaderMenu");
        const char* menuTagName = getAttributeString(attrs, "buildMenuTag");
        const int menuTag = menuTagName ? int(TagDictionary::instance().indexOf(menuTagName)) : -1;
        auto* m = new DynamicMenu(rect, listener, tag, menuTag, this, font, getAttributeInt(attrs, "align"),
                                  header ? fs1 : fs2, header ? kLabelColour : kTextColour);
        m->showTriangle = getAttributeBool(attrs, "showTriangle");
        m->triangleColour = header ? kTextColour : kLabelColour;
        return m;
    }
    if (is(match, "nPage")) {
        // "fill" is 0xRRGGBB; absent or 0 leaves the page transparent.
        const uint32_t fill = getAttributeHex(attrs, "fill");
        const CColor colour = fill ? CColor{uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill), 255} : CColor{0, 0, 0, 0};
        auto* page = new nPage(rect, frm, tag, getAttributeInt(attrs, "pagenumber"), nullptr, colour);
        if (tag == int(TagDictionary::instance().indexOf("kGUISetup"))) setupPage = page;
        return page;
    }
    if (is(match, "nPageR")) return new nPageR(rect, frm, tag, getAttributeInt(attrs, "pagenumber"));
    if (is(match, "nPageSelect")) return new nPageSelect(rect, listener, tag, getAttributeInt(attrs, "val"));
    if (is(match, "nResizeBox")) return new nResizeBox(rect, listener);
    if (is(match, "nResizeBoxXY")) return new nResizeBoxXY(rect, listener);
    if (is(match, "BigText")) return label(26, 1, 0x484848, 0);
    if (is(match, "BigText2")) return label(25, 1, 0x484848, 0);
    if (is(match, "BigText3")) return label(26, 1, 0x484848, -1.0f);
    if (is(match, "StaticTextLabel") || is(match, "StaticTextLabelFS2"))
        return label(is(match, "StaticTextLabel") ? fs1 : fs2, getAttributeInt(attrs, "align"),
                     colourOr("col", kLabelColour), 0);
    if (is(match, "StaticTextLabelW")) return label(fs1, 0, 0xE0E0E0, 0);
    if (is(match, "StaticTextLabelMini")) return label(fs1, 1, 0x848484, 0);
    if (is(match, "StaticTitleLabel") || is(match, "StaticTitleLabelFS2"))
        return new CTitleLabel(rect, text("text"), text("hilit"), font, is(match, "StaticTitleLabel") ? fs1 : fs2,
                               getAttributeHex(attrs, "col"), getAttributeHex(attrs, "highCol"));
    if (is(match, "nTextDisplay")) return new nTextDisplay(rect, tag, text("text"), font, 12, false, false, 0xFFFFFF);
    if (is(match, "AboutText")) {
        // The attribute is an argument, never the format: a '%' in it stays text.
        char about[1024];
        std::snprintf(about, sizeof about, "%s %s\\%s", getProductName().c_str(), "1.10", text("text"));
        return new nTextDisplay(rect, tag, about, font, 12, false, false, 0xFFFFFF);
    }
    if (is(match, "CPresetSubMenu")) return new nQuexPresetSubMenu(rect, listener, tag);
    if (is(match, "Separator")) return new nSeparator(rect, uint32_t(getAttributeInt(attrs, "colour")));
    if (is(match, "SectionLabel"))
        return new nSectionLabel(rect, listener, tag, getAttributeInt(attrs, "value"), text("text"), font,
                                 getAttributeHex(attrs, "colour"));
    if (is(match, "RedLine")) {
        const uint32_t c = 0xFF0C214A; // blue << 16 | green << 8 | red
        return new nVerticalMarker(rect, 0, CColor{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
    }
    if (is(match, "ToolTips")) {
        toolTipsBar = new nToolTips(rect, tag, font, kGreyColour);
        return toolTipsBar;
    }
    if (is(match, "MouseoverTooltip")) {
        mouseoverTooltip = new MouseoverTooltip(rect, listener, this, getFont("OpenSans-Regular"), fs2);
        return mouseoverTooltip;
    }
    if (is(match, "SliderTooltip")) {
        sliderTooltip = new SliderTooltip(rect, listener, this, getFont("OpenSans-Regular"));
        return sliderTooltip;
    }
    debugLog("layout: element %s has no widget class yet", match);
    return nullptr;
}
