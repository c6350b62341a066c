// VGEditor::buildViews: one view per layout element, stock names first, then
// the editor's element factory.
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/StockControls.h"
#include "platform/kits/Xml.h"

using namespace VSTGUI;

namespace {

// Geometry as the layout's integers give it, kept from one sibling to the next so that relative
// positions can build on it. The zeros make a first element's _x or _y count from the container's
// origin.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;
};

// Whole names are compared without regard to case: "cknob" matches CKnob, while "CKnob2" does not
// and needs its own test. Neither pointer may be null.
bool named(const char* name, const char* stock) { return strcasecmp(name, stock) == 0; }

// Where an element placed after the previous one starts. Each term may be any
// 32-bit value a layout gives, so the sum is taken wide and pinned to the int range.
int after(int start, int size, int gap) {
    // An element at 10 that is 40 wide, with a gap of 5, puts the next one at 55; a gap of -5
    // makes it overlap, at 45.
    const long long v = static_cast<long long>(start) + size + gap;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

} // namespace

// Walks the siblings through their ordered links and calls itself for the children of container
// views. A null container still builds each view, reports it, and lets it go again.
void VGEditor::buildViews(const sorvane::xml::Element* element, CFrame* frm, CViewContainer* container,
                          CControlListener* listener) {
    // Each call has its own prev, so children placed with _x or _y start from zero inside their
    // parent and leave the outer level's running position alone.
    Placement prev;
    for (const sorvane::xml::Element* e = element; e; e = e->ordered) {
        XmlAttributes a = e->attrs;
        Placement p;
        // _x wins when both _x and x are present. The axes are chosen separately, so a row can use
        // _x for its columns and a plain y for its height.
        p.x = getAttribute(a, "_x") ? after(prev.x, prev.width, getAttributeInt(a, "_x")) : getAttributeInt(a, "x");
        p.y = getAttribute(a, "_y") ? after(prev.y, prev.height, getAttributeInt(a, "_y")) : getAttributeInt(a, "y");
        p.width = getAttributeInt(a, "width");
        p.height = getAttributeInt(a, "height");
        // Each term becomes a coordinate before the sum, so an x pinned near INT_MAX plus a width
        // is not added in int, where it would overflow.
        const CRect r(CCoord(p.x), CCoord(p.y), CCoord(p.x) + CCoord(p.width), CCoord(p.y) + CCoord(p.height));
        const char* tagName = getAttribute(a, "tag");
        // An element without a tag attribute gets -1; otherwise the dictionary turns the name into
        // the number the control is built with.
        const int tag = tagName ? int(TagDictionary::instance().indexOf(tagName)) : -1;
        const CPoint offset(CCoord(getAttributeInt(a, "xoff")), CCoord(getAttributeInt(a, "yoff")));
        // Used by the sliders whose names end in 2 and by the factory; offset goes to the bitmap
        // controls.
        const CPoint handleOffset(CCoord(getAttributeInt(a, "offsetx")), CCoord(getAttributeInt(a, "offsety")));
        const char* name = e->name;
        auto bmp = [&](const char* attr) -> CBitmap* { return getAttributeBitmap(a, attr); };
        auto num = [&](const char* attr) { return long(getAttributeInt(a, attr)); };

        // Stays null unless a stock name matches, and that is what sends the element to the
        // factory below.
        CView* view = nullptr;
        if (named(name, "CViewContainer")) {
            // compared first and built by the factory only
        } else if (named(name, "CGViewContainer")) {
            view = new CGViewContainer(r, frm, bmp("background"), getAttributeBool(a, "hide"));
        } else if (named(name, "COnOffButton")) {
            view = new COnOffButton(r, listener, tag, bmp("background"), num("style"));
        } else if (named(name, "CParamDisplay")) {
            // Displays and labels take neither listener nor tag, so a tag in the layout has no
            // effect on these stock views.
            view = new CParamDisplay(r, bmp("background"), num("style"));
        } else if (named(name, "CTextLabel")) {
            view = new CTextLabel(r, getAttributeString(a, "txt"), bmp("background"), num("style"));
        } else if (named(name, "CTextEdit")) {
            view = new CTextEdit(r, listener, tag, getAttributeString(a, "txt"), bmp("background"), num("style"));
        } else if (named(name, "COptionMenu")) {
            view = new COptionMenu(r, listener, tag, bmp("background"), bmp("bgclicked"), num("style"));
        } else if (named(name, "CKnob")) {
            view = new CKnob(r, listener, tag, bmp("background"), bmp("handle"), offset);
        } else if (named(name, "CAnimKnob")) {
            view = new CAnimKnob(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CAnimKnob2")) {
            // A name ending in 2 is the same class built through a longer constructor: the layout
            // gives the image count and the height of one image as well.
            view = new CAnimKnob(r, listener, tag, num("subpixmaps"), CCoord(num("heightofoneimage")),
                                 bmp("background"), offset);
        } else if (named(name, "CVerticalSwitch")) {
            view = new CVerticalSwitch(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CVerticalSwitch2")) {
            // Switches also take maxpositions here, in addition to the image count and height.
            view = new CVerticalSwitch(r, listener, tag, num("subpixmaps"), CCoord(num("heightofoneimage")),
                                       num("maxpositions"), bmp("background"), offset);
        } else if (named(name, "CHorizontalSwitch")) {
            view = new CHorizontalSwitch(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CHorizontalSwitch2")) {
            view = new CHorizontalSwitch(r, listener, tag, num("subpixmaps"), CCoord(num("heightofoneimage")),
                                         num("maxpositions"), bmp("background"), offset);
        } else if (named(name, "CRockerSwitch")) {
            view = new CRockerSwitch(r, listener, tag, bmp("background"), offset, num("style"));
        } else if (named(name, "CRockerSwitch2")) {
            // This form takes only the height of one image; a subpixmaps attribute would not be
            // read.
            view = new CRockerSwitch(r, listener, tag, CCoord(num("heightofoneimage")), bmp("background"), offset,
                                     num("style"));
        } else if (named(name, "CMovieBitmap")) {
            view = new CMovieBitmap(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CMovieBitmap2")) {
            view = new CMovieBitmap(r, listener, tag, num("subpixmaps"), CCoord(num("heightofoneimage")),
                                    bmp("background"), offset);
        } else if (named(name, "CMovieButton")) {
            view = new CMovieButton(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CMovieButton2")) {
            view = new CMovieButton(r, listener, tag, CCoord(num("heightofoneimage")), bmp("background"), offset);
        } else if (named(name, "CAutoAnimation")) {
            view = new CAutoAnimation(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CAutoAnimation2")) {
            view = new CAutoAnimation(r, listener, tag, num("subpixmaps"), CCoord(num("heightofoneimage")),
                                      bmp("background"), offset);
        } else if (named(name, "CSlider")) {
            // The plain sliders take the handle's travel as two positions, minpos and maxpos.
            view = new CSlider(r, listener, tag, num("minpos"), num("maxpos"), bmp("handle"), bmp("background"), offset,
                               num("style"));
        } else if (named(name, "CSlider2")) {
            // The second form describes the travel as a handle offset point and a range instead,
            // so minpos and maxpos are ignored.
            view = new CSlider(r, listener, tag, handleOffset, num("rangehandle"), bmp("handle"), bmp("background"),
                               offset, num("style"));
        } else if (named(name, "CVerticalSlider")) {
            view = new CVerticalSlider(r, listener, tag, num("minpos"), num("maxpos"), bmp("handle"),
                                       bmp("background"), offset, num("style"));
        } else if (named(name, "CVerticalSlider2")) {
            view = new CVerticalSlider(r, listener, tag, handleOffset, num("rangehandle"), bmp("handle"),
                                       bmp("background"), offset, num("style"));
        } else if (named(name, "CHorizontalSlider")) {
            view = new CHorizontalSlider(r, listener, tag, num("minpos"), num("maxpos"), bmp("handle"),
                                         bmp("background"), offset, num("style"));
        } else if (named(name, "CHorizontalSlider2")) {
            view = new CHorizontalSlider(r, listener, tag, handleOffset, num("rangehandle"), bmp("handle"),
                                         bmp("background"), offset, num("style"));
        } else if (named(name, "CKickButton")) {
            view = new CKickButton(r, listener, tag, bmp("background"), offset);
        } else if (named(name, "CKickButton2")) {
            view = new CKickButton(r, listener, tag, CCoord(num("heightofoneimage")), bmp("background"), offset);
        } else if (named(name, "CSplashScreen")) {
            // These are four edges, not a position and a size. They are put in order below: dleft
            // 300 with dright 100 becomes a rectangle from 100 to 300.
            CCoord l = CCoord(num("dleft")), t = CCoord(num("dtop")), rr = CCoord(num("dright")),
                   b = CCoord(num("dbottom"));
            if (l > rr) {
                std::swap(l, rr);
            }
            if (t > b) {
                std::swap(t, b);
            }
            view = new CSplashScreen(r, listener, tag, bmp("background"), CRect(l, t, rr, b), offset);
        } else if (named(name, "CVuMeter")) {
            view = new CVuMeter(r, bmp("on"), bmp("off"), num("nbled"), num("style"));
        }
        if (!view) {
            // Reached for CViewContainer and for names no branch matched. The attributes are
            // passed whole, so the factory can read ones that are not read here.
            view = createElement(name, r, listener, tag, frm, offset, handleOffset, a);
            if (!view) {
                // An unknown element is logged and its children are skipped with it, but the walk
                // goes on to the next sibling.
                debugLog("layout: unknown element %s (line %d)", name, e->line);
            }
        }
        if (view) {
            if (container) {
                // The container takes over the new view's reference, so nothing here releases it
                // afterwards. The view joins its parent before its own children are built.
                container->addView(view);
            } else {
                std::fprintf(stderr, "Something very odd happened. name=%s, tag=%d\n", name, tag);
            }
            if (e->child) {
                // Only a view that is a container can take children. For another class the view
                // itself stays and its child elements are left out.
                if (auto* box = dynamic_cast<CViewContainer*>(view)) {
                    buildViews(e->child, frm, box, listener);
                } else {
                    std::fprintf(stderr, "XML is wrong! Trying to add child controls to a non ViewContainer "
                                         "class. Did you forget a /?\n");
                }
            }
            // This has to come after the recursion, which still uses the view as the children's
            // container. With no container, the constructor's reference is the only one to drop.
            if (!container) {
                view->forget(); // nowhere to keep it
            }
        }
        // Done even when no view was made, so later siblings keep their places: an unknown element
        // at 10 with width 40 still puts a following _x of 5 at 55.
        prev = p;
    }
}
