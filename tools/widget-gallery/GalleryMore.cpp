/*
 * Maps class names to factory functions that build widgets from a fixture's key=value settings.
 * table() serves both entry points: moreKeysOf tells which keys a class takes, and buildMore runs
 * its factory with an Args that bundles the keys, the gallery and one font. Ask moreKeysOf first,
 * because buildMore throws std::out_of_range for a name the table lacks. Some factories hand
 * g.frame to the constructor, so the frame has to exist before anything is built.
 */
#include "tools/widget-gallery/GalleryMore.h"

#include <cstdlib>
#include <functional>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/PixelFontControls.h"
#include "Libraries/Widgets/PresetMenus.h"
#include "Libraries/Widgets/ResizeGrips.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/SetupWindow.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/UIPreferences.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nPageSelect.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"
#include "Libraries/Widgets/nTableInsert.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "tools/widget-gallery/Fixture.h"

using namespace VSTGUI;

namespace gallery {

namespace {

using Keys = std::map<std::string, std::string>;

// Holds references to the caller's keys and gallery, so it is good for one build call and must not
// be kept by a factory. The getters fall back to their default only when the key is missing; a key
// with an empty value counts as given, so text= yields an empty text and not the default.
struct Args {
    const Keys& k;
    Gallery& g;
    const TTFont* font;
    long tag() const { return i("tag", 0); }
    // A value that does not start with a number reads as 0, not as d; "12px" reads as 12.
    int i(const char* key, int d) const {
        auto it = k.find(key);
        return it == k.end() ? d : std::atoi(it->second.c_str());
    }
    std::string s(const char* key, const char* d = "") const {
        auto it = k.find(key);
        return it == k.end() ? d : it->second;
    }
    // Base 16 also accepts a 0x prefix, so 5785a6 and 0x5785a6 give the same colour.
    uint32_t colour(const char* key, uint32_t d) const {
        auto it = k.find(key);
        return it == k.end() ? d : uint32_t(std::strtoul(it->second.c_str(), nullptr, 16));
    }
    // The words are matched exactly and in lower case. Any other value is false, even where the
    // default is true.
    bool b(const char* key, bool d) const {
        auto it = k.find(key);
        return it == k.end() ? d : (it->second == "1" || it->second == "true" || it->second == "on");
    }
    // 0x5785a6 becomes red 87, green 133, blue 166, and the colour is always opaque. Bits above
    // the low 24 are dropped.
    CColor rgb(const char* key, uint32_t d) const {
        const uint32_t c = colour(key, d);
        return CColor{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255};
    }
    // The bitmap key is the number under which g.bitmaps holds the image, 0 when the key is
    // missing. The gallery keeps ownership; an unknown number gives null, which goes to the
    // widget's constructor as it is.
    CDIB* strip() const {
        auto it = g.bitmaps.find(i("bitmap", 0));
        return it == g.bitmaps.end() ? nullptr : it->second.get();
    }
};

// keys lists what build reads beyond the tag, which moreKeysOf adds for every class. Settings are
// checked against that list before building, so a key newly read in a factory has to be entered
// here too. build returns a new view that its caller takes over.
struct Entry {
    std::vector<std::string> keys;
    std::function<CView*(const CRect&, const Args&)> build;
};

// The map is made on the first call and shared afterwards. It has to be one object: moreKeysOf
// compares an iterator from one call with end() from another, which is only valid within the same
// map.
const std::map<std::string, Entry>& table() {
    static const std::map<std::string, Entry> t = {
        {"AccidentalSelector", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new AccidentalSelector(r, &a.g.recorder, a.tag(), a.font);
         }}},
        {"CDashSeparatedTextValueButton", {{"text"}, [](const CRect& r, const Args& a) -> CView* {
             return new CDashSeparatedTextValueButton(r, &a.g.recorder, a.tag(), a.font, a.s("text", "MODE").c_str(),
                                                      "A", "B", 0, 11);
         }}},
        {"CTextValueKickButton", {{"text"}, [](const CRect& r, const Args& a) -> CView* {
             // One setting fills both text arguments: text=GO passes GO twice, and without the key
             // both are KICK.
             const std::string t = a.s("text", "KICK");
             return new CTextValueKickButton(r, &a.g.recorder, a.tag(), t.c_str(), t.c_str(), a.font, true, 0, 1,
                                             0x4e9acc, false, false, 0x848484);
         }}},
        {"nStrokedTextValueButton", {{"text"}, [](const CRect& r, const Args& a) -> CView* {
             const std::string t = a.s("text", "ON");
             return new nStrokedTextValueButton(r, &a.g.recorder, a.tag(), t.c_str(), t.c_str(), a.font, 11,
                                                CColor{30, 40, 50, 255}, CColor{80, 110, 140, 255}, 0, 15, true,
                                                false, 1, 0, 0);
         }}},
        {"CMovieButton3", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new CMovieButton3(r, &a.g.recorder, a.tag(), nullptr);
         }}},
        {"nKickButton", {{}, [](const CRect& r, const Args& a) -> CView* {
             // The rectangle's height is passed again as an argument of its own, so it follows the
             // fixture's size.
             return new nKickButton(r, &a.g.recorder, a.tag(), r.getHeight(), nullptr);
         }}},
        // "rctag": the tag a right click reports under (-1 none); "sendvalonclick":
        // report 1 at the press instead of at the release.
        {"nStrokedTTKickButton", {{"text", "rctag", "sendvalonclick"}, [](const CRect& r, const Args& a) -> CView* {
             return new nStrokedTTKickButton(r, &a.g.recorder, a.tag(), a.font, a.s("text", "GO").c_str(), 0xcccccc,
                                             CColor{80, 110, 140, 255}, CColor{30, 40, 50, 255}, 0,
                                             a.i("rctag", -1), 11, a.b("sendvalonclick", false));
         }}},
        {"nTTLabelledKickButton", {{"text", "label"}, [](const CRect& r, const Args& a) -> CView* {
             return new nTTLabelledKickButton(r, &a.g.recorder, a.tag(), a.font, a.s("text", "+").c_str(), 12,
                                              0xcccccc, a.s("label", "ADD").c_str(), 10, 0x848484, true);
         }}},
        {"CParamName", {{"bitmap", "text"}, [](const CRect& r, const Args& a) -> CView* {
             // The image comes from strip(), so its bitmap has to be in g.bitmaps before this line
             // of the fixture is built.
             return new CParamName(r, &a.g.recorder, a.tag(), a.strip(), a.s("text", "Gain").c_str());
         }}},
        {"CText", {{"bitmap"}, [](const CRect& r, const Args& a) -> CView* {
             // This class is given g.editor where its neighbours are given g.recorder.
             return new CText(r, a.tag(), a.strip(), &a.g.editor);
         }}},
        {"CPresetMenu", {{"bitmap"}, [](const CRect& r, const Args& a) -> CView* {
             return new CPresetMenu(r, &a.g.recorder, a.tag(), a.strip(), nullptr);
         }}},
        {"CTTPresetMenu", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new CTTPresetMenu(r, &a.g.recorder, a.tag(), 0, a.font);
         }}},
        {"CPresetSubMenu", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new CPresetSubMenu(r, &a.g.recorder, a.tag());
         }}},
        {"nQuexPresetSubMenu", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new nQuexPresetSubMenu(r, &a.g.recorder, a.tag());
         }}},
        {"nBypassOverlay", {{"text", "colour"}, [](const CRect& r, const Args& a) -> CView* {
             // The colour goes in as one packed number here, hence colour() and not rgb().
             return new nBypassOverlay(r, &a.g.recorder, a.tag(), a.font, a.colour("colour", 0x8b3a0f),
                                       a.s("text", "BYPASSED").c_str());
         }}},
        {"nDarken", {{"alpha", "grey"}, [](const CRect& r, const Args& a) -> CView* {
             // Both numbers are handed on as written, without a range check; the defaults are 128
             // for alpha and 0 for grey.
             return new nDarken(r, &a.g.recorder, a.tag(), a.i("alpha", 128), a.i("grey", 0), true);
         }}},
        {"nResizeBox", {{}, [](const CRect& r, const Args& a) -> CView* { return new nResizeBox(r, &a.g.recorder); }}},
        {"nResizeBoxXY", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new nResizeBoxXY(r, &a.g.recorder);
         }}},
        {"nPageSelect", {{"page"}, [](const CRect& r, const Args& a) -> CView* {
             return new nPageSelect(r, &a.g.recorder, a.tag(), a.i("page", 0));
         }}},
        {"nLogo", {{"page"}, [](const CRect& r, const Args& a) -> CView* {
             return new nLogo(r, &a.g.recorder, a.tag(), a.i("page", 0), nullptr, nullptr);
         }}},
        {"nPageR", {{"page"}, [](const CRect& r, const Args& a) -> CView* {
             // From here the page and frame kinds take g.frame in the place where the controls
             // above take the recorder.
             return new nPageR(r, a.g.frame, a.tag(), a.i("page", 0));
         }}},
        {"nDraggablePageTiled", {{"page"}, [](const CRect& r, const Args& a) -> CView* {
             return new nDraggablePageTiled(r, a.g.frame, a.tag(), a.i("page", 0));
         }}},
        {"nSection", {{"colour"}, [](const CRect& r, const Args& a) -> CView* {
             return new nSection(r, a.g.frame, a.tag(), a.colour("colour", 0x1c2833));
         }}},
        {"roundEdgedFrame", {{"stroke", "fill", "radius"}, [](const CRect& r, const Args& a) -> CView* {
             // This constructor wants CColor values, so rgb() splits the packed numbers: the
             // default fill 0x1c2833 becomes 28, 40, 51.
             return new roundEdgedFrame(r, a.g.frame, a.tag(), a.rgb("stroke", 0x5785a6), a.rgb("fill", 0x1c2833), 15,
                                        a.i("radius", 6));
         }}},
        {"SetupWindow", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new SetupWindow(r, &a.g.recorder, a.tag(), a.font);
         }}},
        {"UIPreferences", {{}, [](const CRect& r, const Args& a) -> CView* {
             return new UIPreferences(r, &a.g.recorder, a.tag());
         }}},
        {"nTableInsert", {{}, [](const CRect& r, const Args& a) -> CView* { return new nTableInsert(r, a.font); }}},
    };
    return t;
}

} // namespace

// The answer doubles as the test for a known class: nDarken gives alpha, grey and tag, nResizeBox
// gives tag alone, and an unknown name gives nothing. The list is a copy, so adding the tag leaves
// the shared table unchanged.
std::vector<std::string> moreKeysOf(const std::string& name) {
    auto it = table().find(name);
    if (it == table().end()) return {};
    std::vector<std::string> keys = it->second.keys;
    keys.push_back("tag"); // never empty for a known class
    return keys;
}

// The Args is a temporary that ends with this statement, after the factory has returned. The font
// is looked up for each build, whether or not the class takes one.
CView* buildMore(const std::string& name, const CRect& r, const Keys& keys, Gallery& g) {
    return table().at(name).build(r, Args{keys, g, getFont("Montserrat-Bold")});
}

} // namespace gallery
