// QuexEd's element factory: the framework's widget vocabulary of the layout
// dialect. Names are compared without case, in a fixed order; the first
// match wins. Names whose widget classes are not in the library yet build
// nothing and are logged.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Editor/QuexPreferences.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/CMeterText.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CVU.h"
#include "Libraries/Widgets/CaliperSlider.h"
#include "Libraries/Widgets/ControlBlock.h"
#include "Libraries/Widgets/FilterControlBlock.h"
#include "Libraries/Widgets/MuteButton.h"
#include "Libraries/Widgets/nSCListenSelector.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/DualControlRow.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/MidiPortSelectControl.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/PresetMenus.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/SetupWindow.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/TiledButtons.h"
#include "Libraries/Widgets/TiledMenus.h"
#include "Libraries/Widgets/nFader.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"
#include "Libraries/Widgets/nTiled.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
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

// Some elements take these colours outright; others pass them to colourOr as the fallback for a
// colour attribute that the layout leaves out.
constexpr uint32_t kTextColour = 0xFF8BAFC6;
constexpr uint32_t kAccentColour = 0xFF4CA0DF;
constexpr uint32_t kLabelColour = 0xFFBE8F57;
constexpr uint32_t kGreyColour = 0xFF808080;

constexpr uint32_t kLightColour = 0xFFCCCCCC;
constexpr uint32_t kHeaderColour = 0xFF0B1720;

// Whole names are compared, so CTTText does not also catch CTTTextMini. Neither argument may be
// null, because strcasecmp reads both.
bool is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A word 0xAABBGGRR as the widgets' colour.
CColor fromWord(uint32_t w) { return CColor{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)}; }

} // namespace

// Null for an index outside the table is what ends the search loop in createElement, so the index
// can simply be counted up from 0 until null comes back.
const char* QuexEd::elementName(int index) {
    // The count comes from the array itself, so a name added to the table is found without
    // changing a number here.
    constexpr int n = int(sizeof kElementNames / sizeof kElementNames[0]);
    return index >= 0 && index < n ? kElementNames[index] : nullptr;
}

// First resolves the name against the table, then runs down a chain of tests that each build one
// kind of widget from the attributes. The result is a new object, or null for a null name, a name
// outside the table, or a table name that no test handles. A new element therefore needs both a
// table entry and a branch.
CView* QuexEd::createElement(const char* name, const CRect& rect, CControlListener* listener, int tag, CFrame* frm,
                             const CPoint&, const CPoint&, XmlAttributes attrs) {
    if (!name) return nullptr;
    const char* match = nullptr;
    // From here on match holds the table's own spelling, whatever case the layout used, and that
    // spelling is what the log line at the end prints.
    for (int i = 0; elementName(i) && !match; ++i)
        if (is(name, elementName(i))) match = elementName(i);
    // A name outside the vocabulary leaves here without a log line, before any font or parameter
    // is looked up.
    if (!match) return nullptr;

    // This one font serves nearly all text elements; the two floating tooltips ask for
    // OpenSans-Regular instead.
    const TTFont* font = getFont("Montserrat-Bold");
    // Conversion to int drops any fraction of the shared font sizes. Elements whose names end in
    // FS1 or FS2 differ from each other in which of the two they use.
    const int fs1 = int(widgets::largeFontSize), fs2 = int(widgets::standardFontSize);
    // Gives an empty string for an absent attribute, so the widgets get a valid pointer. Branches
    // that must tell absent from empty call getAttribute or getAttributeString themselves.
    auto text = [&](const char* key) {
        const char* s = getAttributeString(attrs, key);
        return s ? s : "";
    };
    // The test is for presence, not value: a colour attribute written as 0 is passed on as 0 and
    // does not bring in the fallback. sizeOr below works the other way.
    auto colourOr = [&](const char* key, uint32_t fallback) {
        return getAttribute(attrs, key) ? getAttributeHex(attrs, key) : fallback;
    };
    // Shared by the static labels, which differ in size, alignment, colour and the last argument;
    // the wording comes from the "text" attribute in each case.
    auto label = [&](int size, int align, uint32_t colour, float option) -> CView* {
        return new CStaticTextLabel(rect, text("text"), font, align, size, colour, option);
    };

    // The parameter is asked for its steps only when there is a plug and the tag lies from 0 to
    // getNumParams() - 1. Otherwise the widget gets a step size of 0 and a count of 0. The check
    // is made locally because the shared steps and stepSize are set further down.
    if (is(match, "CTTText")) {
        PlugBase* p = plug();
        const bool inRange = p && tag >= 0 && tag < p->getNumParams();
        const uint32_t second = getAttributeInt(attrs, "isText") ? kTextColour : kAccentColour;
        // The attribute counts alignment types from 0 and the widget gets them from 1, so
        // aligntype 0 is passed as 1. The button branches below shift it in the same way.
        return new CTTText(rect, listener, tag, this, font, getAttributeInt(attrs, "aligntype") + 1, fs1, kTextColour,
                           false, 1.0, 0.1, second, inRange ? float(p->stepSize(tag)) : 0.0f,
                           inRange ? p->stepCount(tag) : 0, true);
    }
    // Unlike CTTText, this one takes no step data from the parameter and no colours or alignment
    // from the layout; what sets it apart after construction is display mode 1.
    if (is(match, "CTTTextMini")) {
        auto* t = new CTTText(rect, listener, tag, this, font, 1, 10, 0x4E9ACC, false, 1.0, 0.1, 0x2E6288, 0, 0, true);
        t->setDisplayMode(1);
        return t;
    }
    if (is(match, "TextParam"))
        return new CNameTTText(rect, listener, tag, this, font, getAttributeInt(attrs, "align"), fs2, kTextColour,
                               false, 1.0, 0.1, 0x2E6288, 0, 0, false);
    // Both names build the same class. The header form uses the large font and swaps the two
    // colours, so text and triangle contrast the opposite way round from the plain menu.
    if (is(match, "DynamicMenu") || is(match, "DynamicHeaderMenu")) {
        const bool header = is(match, "DynamicHeaderMenu");
        const char* menuTagName = getAttributeString(attrs, "buildMenuTag");
        // Without a "buildMenuTag" the menu tag is -1. The attribute holds a tag name, which the
        // dictionary turns into this product's number.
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
        // Red is in the high byte here, the reverse of fromWord: a fill of 102030 gives red 0x10,
        // green 0x20, blue 0x30 and alpha 255.
        const CColor colour = fill ? CColor{uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill), 255} : CColor{0, 0, 0, 0};
        auto* page = new nPage(rect, frm, tag, getAttributeInt(attrs, "pagenumber"), nullptr, colour);
        // The editor keeps a pointer to the page tagged kGUISetup. If a layout holds several, the
        // one created last is remembered.
        if (tag == int(TagDictionary::instance().indexOf("kGUISetup"))) setupPage = page;
        return page;
    }
    if (is(match, "nPageR")) return new nPageR(rect, frm, tag, getAttributeInt(attrs, "pagenumber"));
    if (is(match, "nPageSelect")) return new nPageSelect(rect, listener, tag, getAttributeInt(attrs, "val"));
    if (is(match, "nResizeBox")) {
        // The grip's own tag is the tuning source's number; a product that
        // numbers kGUIResize otherwise gets its own.
        auto* grip = new nResizeBox(rect, listener);
        // A negative index means the dictionary has no such name, and then the tag set by the
        // constructor stands.
        if (const int32_t resize = TagDictionary::instance().indexOf("kGUIResize"); resize >= 0) grip->setTag(resize);
        return grip;
    }
    if (is(match, "nResizeBoxXY")) return new nResizeBoxXY(rect, listener);
    // The three BigText elements ignore any "col" attribute. They differ in size, 26 or 25, and
    // BigText3 also passes -1 as the last argument.
    if (is(match, "BigText")) return label(26, 1, 0x484848, 0);
    if (is(match, "BigText2")) return label(25, 1, 0x484848, 0);
    if (is(match, "BigText3")) return label(26, 1, 0x484848, -1.0f);
    // With no "col" given the label colour is used; the two names differ in font size alone.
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
        // snprintf cuts the text to 1023 characters plus the terminator, so a long attribute
        // cannot run past the buffer. The doubled backslash prints as a single one, placed
        // directly before the attribute's text.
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
        // The bytes are picked from the low end up, giving red 0x4A, green 0x21 and blue 0x0C.
        // Alpha is set to 255 separately and not read from the word.
        return new nVerticalMarker(rect, 0, CColor{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255});
    }
    if (is(match, "ToolTips")) {
        // The editor holds on to this view and to the two tooltips below through members as well
        // as returning them. Creating another of the same kind makes the member point to the newer
        // one.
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
    // Turns an attribute holding a tag name into its number. An absent attribute gives -1, which
    // the callers pass on as it is.
    auto tagOf = [&](const char* key) -> long {
        const char* s = getAttributeString(attrs, key);
        return s ? long(TagDictionary::instance().indexOf(s)) : -1;
    };
    // "fill"/"stroke" are 0xRRGGBB, opaque.
    auto rgb = [&](const char* key) {
        // A value of FF8000 gives red 255, green 128 and blue 0. These attributes must not be run
        // through fromWord, which would swap red and blue.
        const uint32_t v = getAttributeHex(attrs, key);
        return CColor{uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    };
    // Zero counts as not given, so fontsize="0" yields the fallback just as a layout without the
    // attribute does.
    auto sizeOr = [&](const char* key, int fallback) {
        const int v = getAttributeInt(attrs, key);
        return v ? v : fallback;
    };
    PlugBase* p = plug();
    // Everything below relies on this check: steps and stepSize stay 0 unless the plug exists and
    // the tag is one of its parameters. A later test for steps != 0 therefore also proves that p
    // can be dereferenced.
    const bool param = p && tag >= 0 && tag < p->getNumParams();
    const int steps = param ? p->stepCount(tag) : 0;
    const float stepSize = param ? float(p->stepSize(tag)) : 0.0f;
    // All single-parameter rows are built here, and kind tells the row which control to hold. The
    // label and colonXPos always come from the attributes; the callers choose the rest.
    auto row = [&](long kind, const char* rowText, bool toggle, float step, int numSteps, long menuTag, int size) {
        return new nQuexControlText(rect, listener, tag, frm, this, font, text("label"), kind, rowText, toggle, step,
                                    numSteps, float(getAttributeInt(attrs, "colonXPos")), menuTag, float(size));
    };

    // Labelled rows.
    if (is(match, "ControlText"))
        return row(getAttributeInt(attrs, "unit"), "", getAttributeInt(attrs, "toggleoff") != 0, stepSize, steps, -1, fs2);
    if (is(match, "ControlNameText"))
        return row(4, "", getAttributeInt(attrs, "toggleoff") != 0, stepSize, steps, -1, fs2);
    // The "lines" attribute travels in the argument that other rows use for the step count, and
    // the step size is 0, so the parameter's own steps play no part in this row.
    if (is(match, "MultiLineControlNameText"))
        return row(9, "", false, 0, getAttributeInt(attrs, "lines"), -1, fs2);
    // An absent "text" is passed as null and an empty one as an empty string, so the row can tell
    // them apart. The text helper alone would turn both into an empty string.
    if (is(match, "ControlButton"))
        return row(2, getAttribute(attrs, "text") ? text("text") : nullptr, false, stepSize, steps, -1, fs2);
    if (is(match, "ControlMenu")) {
        // The parameter's steps decide the entry count, whatever "text" holds beyond them.
        float step = 0;
        if (steps != 0) {
            // The step has to be normalised, while stepSize is in plain units. Measuring from the
            // minimum matters when that is not 0: for a linear range of 20 to 120 with step 10,
            // the value 30 normalises to 0.1, whereas converting the bare 10 would fall below the
            // range.
            const float minimum = p->normalizedToValue(tag, 0.0f);
            step = p->valueToNormalized(tag, minimum + stepSize);
        }
        // Two values share one number: the low 16 bits hold the kind, 14 with a triangle or 3
        // without, and the style sits above them. Style 2 with a triangle gives 14 + 131072 =
        // 131086.
        const long kind = (getAttributeBool(attrs, "showTriangle") ? 14 : 3) + long(getAttributeInt(attrs, "style")) * 65536;
        auto* r = row(kind, text("text"), false, step, steps, -1, sizeOr("fontsize", fs2));
        // Entries are taken off the end, so those that remain keep their indices. With five
        // entries and three steps, index 4 goes and then index 3. A shorter list is not padded,
        // and with 0 steps the list is left whole.
        if (auto* m = dynamic_cast<COptionMenu*>(r->getControl()); m && steps > 0)
            while (m->getNbEntries() > steps) m->removeEntry(m->getNbEntries() - 1);
        return r;
    }
    // The row gets both the entries in "text" and the tag named by "buildMenuTag", or -1 if that
    // is absent.
    if (is(match, "DynamicControlMenu")) return row(6, text("text"), false, stepSize, steps, tagOf("buildMenuTag"), fs2);
    // Kind 11 is the bipolar fader row and 10 the ordinary one.
    if (is(match, "ControlFader"))
        return row(getAttributeBool(attrs, "bipolar") ? 11 : 10, "", false, stepSize, steps, -1, fs2);
    if (is(match, "DualControlText") || is(match, "LinkedControlText") || is(match, "SnappedLinkedControlText")) {
        // Each extra attribute counts only for certain names: "linktag" for both linked forms,
        // "snaptag" for the snapped form and "single" for LinkedControlText. On the other names
        // they are ignored.
        const bool linked = !is(match, "DualControlText");
        return new nQuexDualControlText(rect, listener, tag, linked ? tagOf("linktag") : -1, frm, this, font,
                                        text("label"), getAttributeInt(attrs, "toggleoff") != 0, stepSize, steps,
                                        is(match, "SnappedLinkedControlText") ? tagOf("snaptag") : -1,
                                        is(match, "LinkedControlText") && getAttributeBool(attrs, "single"));
    }

    // Text-value buttons.
    if (is(match, "CTextValueButton") || is(match, "CTextValueButton2")) {
        const uint32_t col = colourOr("col", kTextColour);
        const bool bright = getAttributeInt(attrs, "bright") != 0;
        // CTextValueButton2 passes its own colour twice, so both colours match. The plain button
        // takes grey as the second colour, or the slightly lighter 0x848484 when "bright" is set.
        const uint32_t other = is(match, "CTextValueButton2") ? col : (bright ? 0x848484u : kGreyColour);
        return new CTextValueButton(rect, listener, tag, text("text2"), text("text"), font, bright,
                                    getAttributeInt(attrs, "aligntype") + 1, getAttributeInt(attrs, "align"), col,
                                    false, false, other);
    }
    // Wording, colours and alignment are all fixed here; the layout supplies just the rectangle
    // and the tag.
    if (is(match, "CTextValueButtonD"))
        return new CTextValueButton(rect, listener, tag, " ", " ", font, false, 1, 0, kTextColour, false, true,
                                    kTextColour);
    if (is(match, "nStrokedTextValueButton") || is(match, "nStrokedTextValueButtonFS1") ||
        is(match, "nStrokedTextValueButtonFS2")) {
        // The size attribute is read for the plain name alone; the FS1 and FS2 names ignore it in
        // favour of the shared sizes.
        const int size = is(match, "nStrokedTextValueButton") ? getAttributeInt(attrs, "fontsize")
                         : is(match, "nStrokedTextValueButtonFS1") ? fs1 : fs2;
        return new nStrokedTextValueButton(rect, listener, tag, text("text2"), text("text"), font, size, rgb("fill"),
                                           rgb("stroke"), getAttributeInt(attrs, "voff"),
                                           getAttributeInt(attrs, "sides"), getAttributeBool(attrs, "toggleoff"),
                                           getAttributeBool(attrs, "dualcolour"), getAttributeInt(attrs, "align"),
                                           getAttributeInt(attrs, "aligntype") + 1,
                                           getAttributeInt(attrs, "highlight") != 0 ? 1 : 0);
    }
    if (is(match, "QuexSelectorButtonStripFS1") || is(match, "QuexSelectorButtonStripFS2"))
        return new QuexSelectorButtonStrip(rect, listener, tag, getAttributeInt(attrs, "numButtons"), text("text"),
                                           font, kLightColour, kTextColour, kHeaderColour,
                                           getAttributeBool(attrs, "highlightTop") ? 1 : 0,
                                           is(match, "QuexSelectorButtonStripFS1") ? fs1 : fs2, 0, kHeaderColour);
    // Read through fromWord, the first word is a dark green (red 0x16, green 0x48, blue 0x13) and
    // the second a dark red (red 0x48, green 0x13, blue 0x13).
    if (is(match, "nBypassButton"))
        return new nBypassButton(rect, listener, tag, font, 0xC7C7C7, fromWord(0xFF134816), fromWord(0xFF131348), 18);
    if (is(match, "CTextValueKickButton")) {
        auto* b = new CTextValueKickButton(rect, listener, tag, text("text2"), text("text"), font, true,
                                           getAttributeInt(attrs, "aligntype") + 1, 0, 0x5785A6, false, false,
                                           0x848484);
        return b;
    }
    if (is(match, "DashSeparatedValues"))
        return new CDashSeparatedTextValueButton(rect, listener, tag, font, text("prefix"), text("text1"),
                                                 text("text2"), getAttributeInt(attrs, "align"), float(fs2));

    // Menus.
    if (is(match, "nOptionMenu")) {
        auto* m = new nOptionMenu(rect, listener, tag, font, getAttributeInt(attrs, "align"), kTextColour, float(fs2),
                                  0x8000, this, 0x8B3A0F, 0x5785A6, false);
        // The entries are added after construction, from the same "text" attribute that other
        // elements show as their caption.
        addMenuEntries(m, text("text"));
        return m;
    }
    if (is(match, "CPresetMenu")) return new CPresetMenu(rect, listener, tag, getAttributeBitmap(attrs, "font"), nullptr);
    if (is(match, "CTTPresetMenu")) return new CTTPresetMenu(rect, listener, tag, 0, font);

    // Buttons.
    if (is(match, "nKickButton2"))
        return new nKickButton(rect, listener, tag, getAttributeInt(attrs, "heightOfOneImage"),
                               getAttributeBitmap(attrs, "background"));
    // The two colours are treated differently: "offcol" falls back to grey when absent, while
    // "col" is taken as read with no fallback.
    if (is(match, "nTTKickButton"))
        return new nTTKickButton(rect, listener, tag, font, text("text"), float(sizeOr("fontsize", fs2)),
                                 getAttributeHex(attrs, "col"), colourOr("offcol", kGreyColour), 1);
    if (is(match, "nTTLabelledKickButton"))
        return new nTTLabelledKickButton(rect, listener, tag, font, text("text"), float(fs1), kTextColour,
                                         text("label"), float(fs2), kAccentColour, false);
    if (is(match, "nStrokedTTKickButton"))
        return new nStrokedTTKickButton(rect, listener, tag, font, text("text"), colourOr("textcol", kTextColour),
                                        rgb("stroke"), rgb("fill"), getAttributeInt(attrs, "voff"), tagOf("rcTag"),
                                        float(sizeOr("fontsize", fs1)), getAttributeBool(attrs, "sendValOnClick"));
    // The editor passes itself as the button's drop data source, hence the cast to that interface.
    if (is(match, "DragButton"))
        return new nDragButton(rect, listener, tag, font, text("text"), rgb("stroke"), rgb("fill"),
                               getAttributeInt(attrs, "voff"), float(sizeOr("fontsize", fs1)),
                               static_cast<iDropDataSource*>(this));
    if (is(match, "nLinkButton")) return new nLinkIconButton(rect, listener, tag, font, kTextColour, kGreyColour);
    if (is(match, "CMovieButton3")) return new CMovieButton3(rect, listener, tag, nullptr);

    // Faders.
    // A fader's "background" is its handle.
    if (is(match, "nFader"))
        return new nFader(rect, listener, tag, nullptr, getAttributeBitmap(attrs, "background"),
                          nFader::kStyleVertical, false);
    if (is(match, "nFaderH")) return new nFaderH(rect, listener, tag, getAttributeBitmap(attrs, "background"));
    // The two names differ in a single argument, 9 or 66; bipolar behaviour and colours are
    // handled alike.
    if (is(match, "LineFader") || is(match, "VLineFader"))
        return new SLineFader(rect, listener, tag, nullptr, 0xFF090B0D, is(match, "LineFader") ? 9 : 66,
                              getAttributeBool(attrs, "bipolar"), 0xFF50A1DD);

    if (is(match, "CaliperSlider") || is(match, "TintableCaliperSlider")) {
        // The decibel range is the parameter's plain value at 0 and at 1.
        const float lo = param ? p->normalizedToValue(tag, 0.0f) : 0.0f;
        const float hi = param ? p->normalizedToValue(tag, 1.0f) : 1.0f;
        const bool rtl = getAttributeInt(attrs, "rtl") != 0;
        CaliperSlider* c = is(match, "CaliperSlider")
                               ? new CaliperSlider(rect, listener, tag, this, font, text("label"), lo, hi, rtl)
                               : new TintableCaliperSlider(rect, listener, tag, this, font, text("label"), lo, hi, rtl);
        // Set after construction for both classes; it is -1 when the layout names no "zoomtag".
        c->zoomTag = tagOf("zoomtag");
        return c;
    }

    // Meters.
    if (is(match, "CMeterText")) return new CMeterText(rect, nullptr, getBitmap(101));
    if (is(match, "CVU") || is(match, "CVUOut")) return new CVU(rect, listener, getBitmap(101), 0, false);
    // Only this form reads "zoomtag"; it also passes true where CVU and CVUOut, which are built
    // identically, pass false.
    if (is(match, "CVUGR")) return new CVU(rect, listener, getBitmap(101), tagOf("zoomtag"), true);

    // Containers, pages and overlays.
    if (is(match, "nDraggablePage"))
        return new nDraggablePageTiled(rect, frm, tag, getAttributeInt(attrs, "pagenumber"));
    if (is(match, "Section")) return new nSection(rect, frm, tag, uint32_t(getAttributeInt(attrs, "colour")));
    if (is(match, "nRoundFrame"))
        return new roundEdgedFrame(rect, frm, tag, rgb("stroke"), rgb("fill"), getAttributeInt(attrs, "flags"),
                                   getAttributeInt(attrs, "radius"));
    if (is(match, "TableContainer"))
        return new nTableContainer(rect, frm, tag, listener, font, 25.0f, 4.0f, fromWord(0xFF402E16));
    if (is(match, "nDarken")) return new nDarken(rect, listener, tag, 204, 0, false);
    if (is(match, "nGrey")) return new nBypassOverlay(rect, listener, tag, font, 0xFF481313, "BYPASSED");
    if (is(match, "MidiPortSelect"))
        return new MidiPortSelectControl(rect, tag, frm, this, font, text("label"),
                                         float(getAttributeInt(attrs, "colonXPos")));
    // The page list is passed without the text helper, so an absent "pages" attribute does not
    // become an empty string here.
    if (is(match, "Preferences"))
        return new QuexPreferences(rect, frm, listener, this, font, getAttributeString(attrs, "pages"),
                                   getAttributeInt(attrs, "numPages"));
    if (is(match, "SetupWindow")) return new SetupWindow(rect, listener, tag, font);
    if (is(match, "nLogo")) return new nLogo(rect, listener, tag, getAttributeInt(attrs, "val"), nullptr, nullptr);

    // Tiled buttons and menus: "background" is both the view's background and the tile source.
    auto tile = [&] { return getAttributeBitmap(attrs, "background"); };
    if (is(match, "tiledButton"))
        return new tiledButton(rect, listener, tag, tile(), font, text("text"), text("ontxt"),
                               getAttributeBool(attrs, "invert"));
    if (is(match, "tiledMSButton")) return new tiledMSButton(rect, listener, tag, tile(), font);
    if (is(match, "tiledKickButton")) return new tiledKickButton(rect, listener, tag, tile(), font, text("text"));
    if (is(match, "tiledMenu"))
        return new tiledMenu(rect, listener, tag, tile(), font, text("text"), getAttributeBool(attrs, "invert"));
    if (is(match, "SOptionMenu")) {
        auto* m = new tiledSOptionMenu(rect, listener, tag, tile(), font, tagOf("alttag"));
        // This menu and CopyToMenu read their entries from "txt", not from "text" as nOptionMenu
        // does.
        addMenuEntries(m, getAttributeString(attrs, "txt"));
        return m;
    }
    if (is(match, "tiledSCMenu") || is(match, "tiledSCMenuNM")) {
        auto* m = new tiledSCMenu(rect, listener, tag, tile(), font);
        // The order fixes the indices: Int is 0, Ext is 1, and MIDI, where present, is 2. Leaving
        // MIDI out for tiledSCMenuNM therefore does not move the other two.
        m->addEntry("Int");
        m->addEntry("Ext");
        if (is(match, "tiledSCMenu")) m->addEntry("MIDI");
        return m;
    }
    if (is(match, "CopyToMenu")) {
        auto* m = new tiledCopyToMenu(rect, listener, tag, tile(), font);
        addMenuEntries(m, getAttributeString(attrs, "txt"));
        return m;
    }
    if (is(match, "nTiled")) {
        auto* t = new nTiled(rect, tile());
        // A click-through picture gets both its mouse flag cleared and its mouse area emptied, so
        // it is purely decoration.
        if (getAttributeBool(attrs, "clickthru")) {
            t->setMouseEnabled(false);
            t->setMouseableArea(CRect());
        }
        return t;
    }

    // Effect control blocks and selectors.
    if (is(match, "ControlBlock")) {
        // The step width is the normalised distance of one step above the minimum.
        float step = 0;
        // Same calculation as for ControlMenu. For a linear range of -12 to 12 with step 6, the
        // value one step above the minimum is -6, which normalises to 0.25. Without steps p may be
        // null, so the conversion is skipped and 0 is passed.
        if (steps != 0) step = p->valueToNormalized(tag, p->normalizedToValue(tag, 0.0f) + stepSize);
        auto* block = new ControlBlock(rect, listener, tag, frm, this, font, getAttributeString(attrs, "label"),
                                       getAttributeInt(attrs, "setup"), text("text"), 3.0f, float(fs1), step, steps);
        // Markers are set separately from the constructor; a layout without them passes an empty
        // string.
        block->setMarkers(text("markers"));
        return block;
    }
    if (is(match, "FilterControlBlock")) return new FilterControlBlock(rect, listener, tag, frm, this, font);
    if (is(match, "FilterControlBlock2")) return new FilterControlBlock2(rect, listener, tag, frm, this, font);
    if (is(match, "nSCListenSelector")) return new nSCListenSelector(rect, listener, tag, font);
    if (is(match, "MuteButton")) return new MuteButton(rect, listener, tag, text("text"), font);

    // Reached by a name that is in the table but has no branch above. The log line then tells it
    // apart from a misspelt name, which has already returned null silently.
    debugLog("layout: element %s has no widget class yet", match);
    return nullptr;
}
