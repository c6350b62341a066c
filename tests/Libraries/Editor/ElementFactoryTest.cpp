// The framework's element factory: each name of the vocabulary that has a
// widget class builds it from a one-element layout; the others build nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Widgets/CMeterText.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CVU.h"
#include "Libraries/Widgets/CaliperSlider.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlBlock.h"
#include "Libraries/Widgets/FilterControlBlock.h"
#include "Libraries/Widgets/MuteButton.h"
#include "Libraries/Widgets/nOptionMenuFilterSlope.h"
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
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/ResizeGrips.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nPageSelect.h"
#include "Libraries/Widgets/nToolTips.h"
#include "Libraries/Framework/TagDictionary.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"

using namespace VSTGUI;

namespace {

// Builds one element at a time on a headless frame and hands back the resulting view. The effect
// is optional; most tests go without one.
class FactoryEd : public QuexEd {
public:
    CFrame* theFrame() const { return frame; }
    explicit FactoryEd(AudioEffect* fx = nullptr) : QuexEd(fx, kTuningSourceEditor) {}
    // Every control of the tag takes the value at once.
    void setDirect(int32_t tag, float value) { VGEditor::setParameter(tag, value); }
    GlobalPreferences* preferences() const override { return nullptr; }
    // The views a one-element layout builds (the learn menu aside).
    CView* build(const std::string& xml) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Takes the previous build's views off the frame, so a pointer from an earlier build()
        // must not be used after the next one.
        frame->removeAll();
        buildFromXml(xml.data(), xml.size());
        // Returns the first view that is not the learn menu, or null if the layout made none. When
        // a layout holds several elements, the others have to be looked up on the frame.
        for (int i = 0; i < frame->getNbViews(); ++i)
            if (frame->getView(i) != static_cast<CView*>(learnMenu)) return frame->getView(i);
        return nullptr;
    }
};

// Turns a class into a plain function, so a table row can name its expected widget. A null view
// gives false.
template <class T>
bool isA(CView* v) {
    return dynamic_cast<T*>(v) != nullptr;
}

struct ElementFactory : ::testing::Test {
    void SetUp() override {
        // Named by process id alone, so the tests of one process share the path; each creates it
        // in SetUp and deletes it again in TearDown.
        dir = std::filesystem::temp_directory_path() / ("sorvane_factory_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Set before the editor opens, so that its settings are looked up in the temporary
        // directory and not in the user's own.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        ed.open(nullptr);
    }
    void TearDown() override {
        ed.close();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    FactoryEd ed;
};

} // namespace

// The rows mix the usual spelling with all-lower and all-upper names, so the lookup has to ignore
// case. Several names share a class, for instance the seven plain text labels.
TEST_F(ElementFactory, BuiltNamesMakeTheirWidgetsInAnyLetterCase) {
    struct Case {
        const char* element;
        bool (*type)(CView*);
        const char* text;
    } cases[] = {
        {"<StaticTextLabel text=\"Scale\" col=\"0x123456\"/>", isA<CStaticTextLabel>, "Scale"},
        {"<statictextlabelfs2 text=\"Mode\"/>", isA<CStaticTextLabel>, "Mode"},
        {"<STATICTEXTLABELW text=\"w\"/>", isA<CStaticTextLabel>, "w"},
        {"<StaticTextLabelMini text=\"m\"/>", isA<CStaticTextLabel>, "m"},
        {"<BigText text=\"b\"/>", isA<CStaticTextLabel>, "b"},
        {"<BigText2 text=\"b2\"/>", isA<CStaticTextLabel>, "b2"},
        {"<BigText3 text=\"b3\"/>", isA<CStaticTextLabel>, "b3"},
        {"<StaticTitleLabel text=\"Tuning Source\" hilit=\"Source\"/>", isA<CTitleLabel>, "Tuning Source"},
        {"<StaticTitleLabelFS2 text=\"t\"/>", isA<CTitleLabel>, "t"},
        {"<SectionLabel text=\"Section\" value=\"2\"/>", isA<nSectionLabel>, "Section"},
        {"<ToolTips/>", isA<nToolTips>, nullptr},
        {"<nTextDisplay text=\"a\\b\"/>", isA<nTextDisplay>, nullptr},
        {"<Separator colour=\"4210752\"/>", isA<nSeparator>, nullptr},
        {"<RedLine/>", isA<nVerticalMarker>, nullptr},
        {"<CPresetSubMenu/>", isA<CPresetSubMenu>, nullptr},
        {"<mouseovertooltip/>", isA<MouseoverTooltip>, nullptr},
        {"<CTTText tag=\"3\"/>", isA<CTTText>, nullptr},
        {"<CTTTextMini/>", isA<CTTText>, nullptr},
        {"<TextParam align=\"1\"/>", isA<CNameTTText>, nullptr},
        {"<DynamicMenu/>", isA<DynamicMenu>, nullptr},
        {"<DynamicHeaderMenu/>", isA<DynamicMenu>, nullptr},
        {"<nPageR pagenumber=\"2\"/>", isA<nPageR>, nullptr},
        {"<nPageSelect val=\"1\"/>", isA<nPageSelect>, nullptr},
        {"<nResizeBox/>", isA<nResizeBox>, nullptr},
        {"<nResizeBoxXY/>", isA<nResizeBoxXY>, nullptr},
        {"<SliderTooltip/>", isA<SliderTooltip>, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CView* v = ed.build(std::string("<ui>") + c.element + "</ui>");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(c.type(v));
        // A row may give a text only if its class derives from CStaticTextLabel, as the title and
        // section labels do; for others the cast below would yield null.
        if (c.text) {
            EXPECT_STREQ(dynamic_cast<CStaticTextLabel*>(v)->getText(), c.text);
        }
    }
    // The registered members follow the last build of each.
    EXPECT_NE(ed.getToolTipsBar(), nullptr);
    EXPECT_NE(ed.getMouseoverTooltip(), nullptr);
}

// The bare attribute and the value "true" switch the triangle on. The value "1" leaves it off,
// just as a missing attribute does, so a layout has to use one of the first two forms.
TEST_F(ElementFactory, ShowTriangleIsOnWhenBareAndOffWithOne) {
    struct Case {
        const char* element;
        bool triangle;
        uint32_t colour;
    } cases[] = {
        {"<DynamicMenu showTriangle/>", true, 0xFFBE8F57},
        {"<DynamicMenu showTriangle=\"1\"/>", false, 0xFFBE8F57},
        {"<dynamicmenu showtriangle=\"true\"/>", true, 0xFFBE8F57},
        {"<DynamicMenu/>", false, 0xFFBE8F57},
        {"<DynamicHeaderMenu showTriangle/>", true, 0xFF8BAFC6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        auto* m = dynamic_cast<DynamicMenu*>(ed.build(std::string("<ui>") + c.element + "</ui>"));
        ASSERT_NE(m, nullptr);
        // The colour is checked even where the triangle is off, because the factory sets it either
        // way; the header menu gets a different one.
        EXPECT_EQ(m->showTriangle, c.triangle);
        EXPECT_EQ(m->triangleColour, c.colour);
    }
}

TEST_F(ElementFactory, PagesAreTransparentWithoutFillAndTheSetupPageIsRegistered) {
    // Gives the name in the layout a number. The page is registered through this tag, so the name
    // has to be known before the build.
    TagDictionary::instance().parse("kGUISetup=501");
    auto* plain = dynamic_cast<nPage*>(ed.build("<ui><nPage pagenumber=\"1\"/></ui>"));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isTransparentPage());
    EXPECT_EQ(plain->getPageNumber(), 1);
    // A page without the setup tag must leave the registered member alone.
    EXPECT_EQ(ed.getSetupPage(), nullptr);
    auto* filled = dynamic_cast<nPage*>(ed.build("<ui><npage fill=\"0x0b1720\" tag=\"kGUISetup\"/></ui>"));
    ASSERT_NE(filled, nullptr);
    EXPECT_FALSE(filled->isTransparentPage());
    // The attribute is read as red, green, blue and gets full opacity. The word below packs the
    // channels the other way round, with blue above green and red lowest.
    const CColor c = filled->getBackgroundColor();
    // The word 0xFF20170B: red 0x0b, green 0x17, blue 0x20.
    EXPECT_EQ((uint32_t(c.alpha) << 24) | (uint32_t(c.blue) << 16) | (uint32_t(c.green) << 8) | c.red, 0xFF20170Bu);
    EXPECT_EQ(ed.getSetupPage(), filled);
}

TEST_F(ElementFactory, AboutTextFormatsTheAttributeAsText) {
    // The attribute holds conversion marks on purpose. They must come out unchanged, which shows
    // the text is passed as an argument; used as the format itself, "%s" and "%n" would reach for
    // arguments that are not there.
    auto* v = dynamic_cast<nTextDisplay*>(ed.build("<ui><AboutText text=\"50%s%n %d\"/></ui>"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->getText()), ed.getProductName() + " 1.10\\50%s%n %d");
}

// The class each name builds; where the class answers isTypeOf for its own
// name, that answer is checked too.
template <class T>
bool built(CView* v, const char* typeName) {
    // The cast decides the class and the name is an extra check. The name may be that of a base:
    // nBypassButton answers to CTextValueButton, nLogo to nPageSelect and nGrey to nDarken. Null
    // skips the name check.
    return dynamic_cast<T*>(v) && (!typeName || v->isTypeOf(typeName));
}

// One row for each spelling to be covered. A new row needs the class its name builds, and a type
// name only if that class or a base answers isTypeOf for it.
TEST_F(ElementFactory, EveryNameWithAWidgetClassBuildsIt) {
    struct Case {
        const char* element;
        bool (*type)(CView*, const char*);
        const char* typeName;
    } cases[] = {
        {"<ControlText label=\"Root\" unit=\"1\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<controltext label=\"Root\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<ControlNameText label=\"n\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<MultiLineControlNameText lines=\"2\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<ControlButton label=\"b\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<ControlMenu text=\"a\\nb\" style=\"2\"/>", built<nQuexControlText>, "nQuexControlText"},
        {"<DynamicControlMenu/>", built<nQuexControlText>, "nQuexControlText"},
        {"<ControlFader bipolar/>", built<nQuexControlText>, "nQuexControlText"},
        {"<DualControlText/>", built<nQuexDualControlText>, "nQuexDualControlText"},
        {"<LinkedControlText single/>", built<nQuexDualControlText>, "nQuexDualControlText"},
        {"<SnappedLinkedControlText/>", built<nQuexDualControlText>, "nQuexDualControlText"},
        {"<CTextValueButton text=\"On\" text2=\"Off\"/>", built<CTextValueButton>, "CTextValueButton"},
        {"<CTextValueButton2/>", built<CTextValueButton>, "CTextValueButton"},
        {"<CTextValueButtonD/>", built<CTextValueButton>, "CTextValueButton"},
        {"<nStrokedTextValueButton fill=\"0x102030\" stroke=\"0x405060\"/>", built<nStrokedTextValueButton>, nullptr},
        {"<nStrokedTextValueButtonFS1/>", built<nStrokedTextValueButton>, nullptr},
        {"<NSTROKEDTEXTVALUEBUTTONFS2/>", built<nStrokedTextValueButton>, nullptr},
        {"<QuexSelectorButtonStripFS1 numButtons=\"3\" text=\"a\\nb\\nc\"/>", built<QuexSelectorButtonStrip>,
         "QuexSelectorButtonStrip"},
        {"<QuexSelectorButtonStripFS2 numButtons=\"2\"/>", built<QuexSelectorButtonStrip>, "QuexSelectorButtonStrip"},
        {"<nBypassButton/>", built<nBypassButton>, "CTextValueButton"},
        {"<CTextValueKickButton/>", built<CTextValueKickButton>, "CTextValueButton"},
        {"<DashSeparatedValues prefix=\"p\" text1=\"1\" text2=\"2,3\"/>", built<CDashSeparatedTextValueButton>,
         "CTextValueButton"},
        {"<nOptionMenu text=\"a\\n-\\nb\"/>", built<nOptionMenu>, "nOptionMenu"},
        {"<DragButton text=\"Drag\"/>", built<nDragButton>, nullptr},
        {"<nFader/>", built<nFader>, nullptr},
        {"<nFaderH/>", built<nFaderH>, nullptr},
        {"<nLinkButton/>", built<nLinkIconButton>, "CTextValueButton"},
        {"<nDarken/>", built<nDarken>, "nDarken"},
        {"<nDraggablePage pagenumber=\"1\"/>", built<nDraggablePageTiled>, "nPage"},
        {"<CPresetMenu/>", built<CPresetMenu>, "CPresetMenu"},
        {"<CTTPresetMenu/>", built<CTTPresetMenu>, "CTTPresetMenu"},
        {"<nKickButton2 heightOfOneImage=\"20\"/>", built<nKickButton>, nullptr},
        {"<nTTKickButton text=\"Go\"/>", built<nTTKickButton>, nullptr},
        {"<nTTLabelledKickButton label=\"l\" text=\"t\"/>", built<nTTLabelledKickButton>, nullptr},
        {"<nStrokedTTKickButton text=\"t\" sendValOnClick/>", built<nStrokedTTKickButton>, nullptr},
        {"<Section colour=\"4210752\"/>", built<nSection>, nullptr},
        {"<LineFader bipolar/>", built<SLineFader>, nullptr},
        {"<VLineFader/>", built<SLineFader>, nullptr},
        {"<nLogo val=\"3\"/>", built<nLogo>, "nPageSelect"},
        {"<nGrey/>", built<nBypassOverlay>, "nDarken"},
        {"<nRoundFrame radius=\"4\" flags=\"15\" fill=\"0x0b1720\"/>", built<roundEdgedFrame>, "roundEdgedFrame"},
        {"<MidiPortSelect label=\"Port\" colonXPos=\"60\"/>", built<MidiPortSelectControl>, "MidiPortSelectControl"},
        {"<TableContainer/>", built<nTableContainer>, "nTableContainer"},
        {"<SetupWindow/>", built<SetupWindow>, "SetupWindow"},
        {"<CMovieButton3/>", built<CMovieButton3>, nullptr},
        {"<ControlBlock/>", built<ControlBlock>, "ControlBlock"},
        {"<FilterControlBlock/>", built<FilterControlBlock>, "FilterControlBlock"},
        {"<FilterControlBlock2/>", built<FilterControlBlock2>, "FilterControlBlock2"},
        {"<nSCListenSelector/>", built<nSCListenSelector>, "nSCListenSelector"},
        {"<MuteButton text=\"SOLO\"/>", built<MuteButton>, "MuteButton"},
        {"<nTiled/>", built<nTiled>, "nTiled"},
        {"<CaliperSlider label=\"Gain\"/>", built<CaliperSlider>, "CaliperSlider"},
        {"<TintableCaliperSlider/>", built<TintableCaliperSlider>, "TintableCaliperSlider"},
        {"<CMeterText/>", built<CMeterText>, "CMeterText"},
        {"<CVU/>", built<CVU>, "CVU"},
        {"<CVUGR/>", built<CVU>, "CVU"},
        {"<CVUOut/>", built<CVU>, "CVU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CView* v = ed.build(std::string("<ui>") + c.element + "</ui>");
        // Stops at the first name that builds nothing, since the checks after it would use the
        // null view.
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(c.type(v, c.typeName));
    }
}

TEST_F(ElementFactory, CaliperSlidersTakeTheirLabelAndZoomTag) {
    // The zoom tag is written as a name in the layout and looked up while building, so the
    // dictionary has to know it first.
    TagDictionary::instance().parse("kGUIZoomA=611");
    auto* c = dynamic_cast<CaliperSlider*>(ed.build("<ui><CaliperSlider label=\"Trim\" zoomtag=\"kGUIZoomA\" rtl=\"1\"/></ui>"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getLabel(), "TRIM"); // the slider shows its label in capitals
    EXPECT_EQ(c->zoomTag, 611);
}

// A DragButton drags what the editor's drop-data face gives it.
TEST_F(ElementFactory, DragButtonTakesItsItemsFromTheEditor) {
    // Stands in for the platform's drag and keeps the bytes of each item as text, so the test can
    // compare whole paths.
    struct Recording : DragDriver {
        std::vector<std::string> paths;
        int doDrag(const DragItems& items, const CPoint&, CDIB*) override {
            for (const auto& e : items.all()) paths.emplace_back(e.data.begin(), e.data.end());
            return 2;
        }
    } driver;
    // Supplies the single item of this test. The button asks for its items when a drag starts, not
    // when it is built.
    struct FillingEd : FactoryEd {
        void fillDropSource(DragItems& items) override { items.add(std::string("/tmp/export/song.mid")); }
    } filling;
    filling.open(nullptr);
    // The driver is a local object reached through a global pointer, so the pointer is reset below
    // before the function ends.
    setDragDriver(&driver);
    auto* b = dynamic_cast<nDragButton*>(filling.build("<ui><DragButton text=\"Drag\" x=\"10\" y=\"10\" width=\"80\" height=\"20\"/></ui>"));
    ASSERT_NE(b, nullptr);
    {
        std::lock_guard<ViewLock> g(b->getFrame()->viewLock());
        // The press lands inside the button, which covers (10, 10) to (90, 30), and the move of 6
        // pixels with the button held is enough to start a drag.
        CPoint down(20, 20), moved(26, 20);
        b->getFrame()->onMouseDown(down, kLButton);
        b->getFrame()->onMouseMoved(moved, kLButton);
    }
    setDragDriver(nullptr);
    filling.close();
    // Comparing the whole list also proves that the gesture started one drag and not several.
    EXPECT_EQ(driver.paths, std::vector<std::string>{"/tmp/export/song.mid"});
}

// Without a text the button falls back to ON and OFF. With one, the first line is the off text and
// the second the on text, so "Off\nLit" shows "Lit" at value 1.
TEST_F(ElementFactory, ControlButtonWithoutTextShowsOnAndOff) {
    struct Case {
        const char* element;
        const char* on;
        const char* off;
    } cases[] = {
        {"<ControlButton label=\"Mute\"/>", "ON", "OFF"},
        // The row's button reads the off text first.
        {"<ControlButton label=\"Mute\" text=\"Off\\nLit\"/>", "Lit", "Off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        auto* r = dynamic_cast<nQuexControlText*>(ed.build(std::string("<ui>") + c.element + "</ui>"));
        ASSERT_NE(r, nullptr);
        // The element builds a row; the button that shows the text is the control inside it.
        auto* b = dynamic_cast<CTextValueButton*>(r->getControl());
        ASSERT_NE(b, nullptr);
        b->setValue(1);
        EXPECT_STREQ(b->shownText(), c.on);
        b->setValue(0);
        EXPECT_STREQ(b->shownText(), c.off);
    }
}

TEST_F(ElementFactory, UnknownNamesBuildNothing) {
    EXPECT_EQ(ed.build("<ui><NoSuchElement/></ui>"), nullptr);
    // The vocabulary has 93 names in a fixed order.
    int n = 0;
    while (QuexEd::elementName(n)) ++n;
    // elementName() returns null past the end, which is what stops the count. Adding a name
    // changes this number, and the last index checked below, 92, is one less than it.
    EXPECT_EQ(n, 93);
    EXPECT_STREQ(QuexEd::elementName(0), "ControlBlock");
    EXPECT_STREQ(QuexEd::elementName(92), "nPageSelect");
}

// Menus are checked by their entries and by their caption at value 3, buttons by their caption
// when on, and kick buttons by their caption as built.
TEST_F(ElementFactory, TiledElementsTakeTheirAttributes) {
    struct Case {
        const char* element;
        bool (*type)(CView*, const char*);
        // Entries are joined with "|" and a separator shows as "-". A menu row must not leave this
        // null, or the comparison below would read from a null pointer.
        const char* entries; // as the scripted menu driver shows them; null: not a menu
        // Value 3 picks the fourth entry, separator included, and tiledMenu shows "c" as "C".
        // Where there are fewer entries the class decides: the two-entry SOptionMenu shows "D",
        // and the tiledSCMenu rows show "INT".
        const char* caption; // at value 3 (menus) or the on look (buttons)
    } cases[] = {
        {"<tiledMenu text=\"a\\nB\\n-\\nc\" invert/>", built<tiledMenu>, "a|B|-|c", "C"},
        {"<tiledMenu/>", built<tiledMenu>, "", ""},
        {"<SOptionMenu alttag=\"NoSuchTag\" txt=\"One\\nTwo\"/>", built<tiledSOptionMenu>, "One|Two", "D"},
        {"<tiledSCMenu/>", built<tiledSCMenu>, "Int|Ext|MIDI", "INT"},
        {"<tiledSCMenuNM/>", built<tiledSCMenu>, "Int|Ext", "INT"},
        {"<CopyToMenu txt=\"1\\n2\\n3\"/>", built<tiledCopyToMenu>, "1|2|3", "COPY TO"},
        {"<tiledButton text=\"Off\" ontxt=\"On\"/>", built<tiledButton>, nullptr, "On"},
        {"<tiledButton text=\"Same\"/>", built<tiledButton>, nullptr, "Same"},
        {"<tiledMSButton/>", built<tiledMSButton>, nullptr, "MS"},
        {"<tiledKickButton text=\"Go\"/>", built<tiledKickButton>, nullptr, "Go"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CView* v = ed.build(std::string("<ui>") + c.element + "</ui>");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(c.type(v, nullptr));
        // The widget's own class picks the check. A view that is none of these three kinds is
        // tested for its class alone.
        if (auto* m = dynamic_cast<nTiledOptionMenu*>(v)) {
            EXPECT_EQ(describeMenuEntries(*m), c.entries);
            m->setValue(3);
            EXPECT_EQ(m->caption(), c.caption);
        } else if (auto* b = dynamic_cast<tiledButton*>(v)) {
            // A button without an "ontxt" shows its ordinary text when on, as the "Same" row
            // expects.
            b->setValue(1);
            EXPECT_STREQ(b->caption(), c.caption);
        } else if (auto* k = dynamic_cast<tiledKickButton*>(v)) {
            EXPECT_STREQ(k->caption(), c.caption);
        }
    }
    // "invert" reaches the menu: lit while it is not the focus view.
    auto* inverted = dynamic_cast<tiledMenu*>(ed.build("<ui><tiledMenu text=\"a\" invert=\"true\"/></ui>"));
    ASSERT_NE(inverted, nullptr);
    EXPECT_TRUE(inverted->isOnLook());
    // A click-through strip takes no mouse at all.
    auto* strip = dynamic_cast<nTiled*>(ed.build("<ui><nTiled clickthru/></ui>"));
    ASSERT_NE(strip, nullptr);
    EXPECT_FALSE(strip->getMouseEnabled());
    // Starts out non-empty, so the check below fails if the call leaves the rectangle untouched.
    CRect area(1, 1, 2, 2);
    EXPECT_TRUE(strip->getMouseableArea(area).isEmpty());
    auto* plain = dynamic_cast<nTiled*>(ed.build("<ui><nTiled/></ui>"));
    ASSERT_NE(plain, nullptr);
    // The counterpart: without the attribute the same element takes the mouse.
    EXPECT_TRUE(plain->getMouseEnabled());
}

namespace {

// The pixels of a frame in the rectangle, as 0xRRGGBB, row by row.
std::vector<uint32_t> pixelsIn(CFrame* frame, const CRect& r) {
    const CRect size = frame->getViewSize();
    // The whole frame is drawn and the rectangle is cut out afterwards, so the rectangle must lie
    // inside the frame.
    CBitmap bm(int(size.getWidth()), int(size.getHeight()));
    {
        // Held just for the drawing; the copy below reads from the bitmap, which belongs to this
        // call.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->renderToDIB(bm, 1);
    }
    std::vector<uint32_t> out;
    for (int y = int(r.top); y < int(r.bottom); ++y)
        for (int x = int(r.left); x < int(r.right); ++x) {
            // Rows are a stride apart, which can be more than width times 4. Each pixel is stored
            // blue, green, red and a fourth byte that is left out of the result.
            const uint8_t* p = bm.getPixels() + size_t(y) * size_t(bm.getStride()) + size_t(x) * 4;
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    return out;
}

} // namespace

// The elements whose "background" is a bitmap: what the factory builds draws,
// headless, as the same widget built directly with that bitmap, and the
// bitmap shows. The test embeds bitmaps 9101 (three 20-pixel looks of a kick
// button: released, pressed, inactive) and 9102 (a fader handle).
TEST_F(ElementFactory, BackgroundBitmapsReachFadersAndKickButtons) {
    // Each row pairs a layout element with a function that makes the same widget by hand. Size,
    // tag and bitmap must agree in both, or the pixels differ for reasons that have nothing to do
    // with the factory.
    struct Case {
        const char* element;
        CRect rect;
        // Chooses the look to compare. For the kick button 0 shows the released picture and 1 the
        // pressed one, hence the two rows with the same element.
        float value;
        std::function<CControl*(const CRect&)> direct;
        uint32_t shows; // a colour of the bitmap's part in view
    } cases[] = {
        {"<nFader width=\"20\" height=\"100\" background=\"9102\"/>", CRect(0, 0, 20, 100), 0.3f,
         [](const CRect& r) {
             // The null listener and the tag -1 match an element that names no tag.
             return new nFader(r, nullptr, -1, nullptr, getBitmap(9102), nFader::kStyleVertical, false);
         },
         0xE68C28},
        {"<nFaderH width=\"100\" height=\"20\" background=\"9102\"/>", CRect(0, 0, 100, 20), 0.7f,
         [](const CRect& r) { return new nFaderH(r, nullptr, -1, getBitmap(9102)); }, 0xE68C28},
        {"<nKickButton2 width=\"40\" height=\"20\" heightOfOneImage=\"20\" background=\"9101\"/>",
         CRect(0, 0, 40, 20), 0, [](const CRect& r) { return new nKickButton(r, nullptr, -1, 20, getBitmap(9101)); },
         0x286EC8},
        {"<nKickButton2 width=\"40\" height=\"20\" heightOfOneImage=\"20\" background=\"9101\"/>",
         CRect(0, 0, 40, 20), 1, [](const CRect& r) { return new nKickButton(r, nullptr, -1, 20, getBitmap(9101)); },
         0x3CB45A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " at " + std::to_string(c.value));
        auto* built = dynamic_cast<CControl*>(ed.build(std::string("<ui>") + c.element + "</ui>"));
        ASSERT_NE(built, nullptr);
        built->setValue(c.value);
        const std::vector<uint32_t> fromLayout = pixelsIn(ed.theFrame(), c.rect);

        // The second frame has the same size and background as the editor's, so pixels the widget
        // leaves uncovered are equal too.
        auto* frame = new CFrame(ed.theFrame()->getViewSize(), nullptr, nullptr, nullptr);
        frame->setBackgroundColor(ed.theFrame()->getBackgroundColor());
        CControl* direct = c.direct(c.rect);
        direct->setValue(c.value);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->addView(direct);
        }
        const std::vector<uint32_t> fromWidget = pixelsIn(frame, c.rect);
        // Releases the frame together with the widget added to it. The pixels were copied out
        // before, so the comparison below does not need either.
        frame->forget();

        EXPECT_EQ(fromLayout, fromWidget);
        // Equal pictures alone would prove little, since two widgets that both failed to draw the
        // bitmap would match as well. This colour occurs only if it was drawn.
        EXPECT_NE(std::count(fromLayout.begin(), fromLayout.end(), c.shows), 0) << "the bitmap does not show";
    }
}

namespace {

// The struct starts zeroed and at most size - 1 characters are copied, so the name stays
// terminated even if it is too long.
PlugParameter lawParam(const char* name, float lo, float hi, int32_t law) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.min = lo;
    p.max = hi;
    p.law = law;
    return p;
}

// A continuous level, a slope in 6 dB steps and a count of 0 to 10.
class StepsPlug : public PlugBase {
public:
    static const PlugParameter* table() {
        // A local static is filled on the first call and lives to the end of the program, so the
        // pointer given to the base class stays valid.
        static const PlugParameter params[3] = {lawParam("Level", 0, 1, 0), lawParam("Slope", 6, 48, 5),
                                                lawParam("Taps", 0, 10, 4)};
        return params;
    }
    // table() is static and can therefore be called before the object exists. The 3 must match the
    // length of the table.
    StepsPlug() : PlugBase(nullptr, table(), 3, 1, vstFourCC('S', 't', 'p', 's')) {}
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Steps");
        return true;
    }
};

} // namespace

TEST_F(ElementFactory, ControlBlockTakesItsParameterStepsAndMarkers) {
    // A name without a number takes the one after its predecessor, so kBlockSlope is 1 and
    // kBlockTaps is 2, the indices of the parameters above. Tag 9 lies beyond the three
    // parameters.
    TagDictionary::instance().parse("kBlockLevel=0, kBlockSlope, kBlockTaps, kBlockNone=9, kBlockFilter=4");
    // Made on the heap because the effect owns the editor built on it; deleting the effect at the
    // end removes both.
    auto* fx = new StepsPlug;
    auto* withPlug = new FactoryEd(fx);
    withPlug->open(nullptr);
    struct Case {
        const char* element;
        // One step as a share of max - min + 1. The slope runs from 6 to 48, so 6 / 43; the count
        // runs from 0 to 10, so 1 / 11.
        float step;
        // The number of positions, both ends included: 6, 12 and so on to 48 makes 8, and 0 to 10
        // makes 11. A continuous parameter has 0.
        int numSteps;
        // Without a label the parameter's own name is used. It is shown in capitals, except with
        // setup="1", which keeps "Taps" as written. With no parameter and no label it is empty.
        const char* caption;
    } cases[] = {
        {"<ControlBlock tag=\"kBlockLevel\"/>", 0, 0, "LEVEL"},
        {"<ControlBlock tag=\"kBlockSlope\" label=\"Roll-off\"/>", 6.0f / 43, 8, "ROLL-OFF"},
        {"<ControlBlock tag=\"kBlockTaps\" setup=\"1\"/>", 1.0f / 11, 11, "Taps"},
        {"<ControlBlock tag=\"kBlockNone\"/>", 0, 0, ""}, // no such parameter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        auto* b = dynamic_cast<ControlBlock*>(withPlug->build(std::string("<ui>") + c.element + "</ui>"));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->getValueText(), nullptr);
        EXPECT_FLOAT_EQ(b->getValueText()->getStep(), c.step);
        EXPECT_EQ(b->getValueText()->getNumSteps(), c.numSteps);
        EXPECT_STREQ(b->getLabel()->getText(), c.caption);
    }

    // A parameter change reaches every part on its tag: the value text shows the
    // new text, the fader and the switch take the value, the menu its entry.
    auto* both = withPlug->build("<ui><ControlBlock tag=\"kBlockLevel\"/><FilterControlBlock2 tag=\"kBlockFilter\"/></ui>");
    auto* level = dynamic_cast<ControlBlock*>(both);
    ASSERT_NE(level, nullptr);
    FilterControlBlock2* filter = nullptr;
    // build() returned the first element only, so the second is searched for among the frame's
    // views.
    for (int i = 0; i < withPlug->theFrame()->getNbViews(); ++i)
        if (auto* f = dynamic_cast<FilterControlBlock2*>(withPlug->theFrame()->getView(i))) filter = f;
    ASSERT_NE(filter, nullptr);
    const std::string before = level->getValueText()->getText();
    // The effect takes the value before the controls are told, so that a text asked of the effect
    // at that moment already shows 0.75.
    fx->setParameter(0, 0.75f);
    withPlug->setDirect(0, 0.75f);
    EXPECT_NE(std::string(level->getValueText()->getText()), before);
    EXPECT_NE(std::string(level->getValueText()->getText()).find("0.75"), std::string::npos);
    EXPECT_EQ(level->getFader()->getValue(), 0.75f);
    // The filter block spreads over three tags from its own: 4 is the switch, 5 the frequency text
    // and the fader, 6 the slope.
    withPlug->setDirect(4, 1);
    withPlug->setDirect(5, 0.3f);
    withPlug->setDirect(6, 3);
    EXPECT_EQ(filter->getSwitch()->shownColour(), 0x5785A6u);
    EXPECT_EQ(filter->getFrequencyText()->getValue(), 0.3f);
    EXPECT_EQ(filter->getFader()->getValue(), 0.3f);
    // The menu shows the slope itself and not the position chosen: value 3 reads "24".
    EXPECT_EQ(static_cast<nOptionMenuFilterSlope*>(filter->getSlope())->numberText(), "24");
    // The editor is closed while its effect still exists, and only then are both deleted.
    withPlug->close();
    delete fx; // owns its editor

    // "text" holds the snapping markers, "markers" the drawn ones; "setup" 2 builds nothing inside.
    auto* b = dynamic_cast<ControlBlock*>(ed.build("<ui><ControlBlock text=\"0.5\" markers=\"0.25,0.75\"/></ui>"));
    // Back on the fixture's editor, which has no effect, so what is checked here comes from the
    // attributes alone.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getFader()->getMarkers(), (std::vector<float>{0.5f}));
    EXPECT_EQ(b->getFader()->getDrawnMarkers(), (std::vector<float>{0.25f, 0.75f}));
    auto* empty = dynamic_cast<ControlBlock*>(ed.build("<ui><ControlBlock setup=\"2\" markers=\"0.5\"/></ui>"));
    ASSERT_NE(empty, nullptr);
    // The markers in the layout must not bring the inner parts back: the block itself exists but
    // holds no views.
    EXPECT_EQ(empty->getNbViews(), 0);
    // The second filter block's slope is the menu, at the 11-pixel size, on the tag after next.
    auto* f = dynamic_cast<FilterControlBlock2*>(ed.build("<ui><FilterControlBlock2 tag=\"kBlockFilter\"/></ui>"));
    ASSERT_NE(f, nullptr);
    auto* slope = dynamic_cast<nOptionMenuFilterSlope*>(f->getSlope());
    ASSERT_NE(slope, nullptr);
    // kBlockFilter is 4 and the slope sits two further on.
    EXPECT_EQ(slope->getTag(), 6);
    auto* mute = dynamic_cast<MuteButton*>(ed.build("<ui><MuteButton text=\"SOLO\"/></ui>"));
    ASSERT_NE(mute, nullptr);
    EXPECT_STREQ(mute->shownText(), "SOLO");
}
