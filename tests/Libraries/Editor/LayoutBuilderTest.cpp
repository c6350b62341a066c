/*
 * Checks how layout XML becomes a tree of views, and how the editor base keeps its controls,
 * highlights, bitmap cache and click handling. The layout tests mostly go through built(), which
 * opens a short-lived TestEditor on a piece of XML. While building, the editor calls its own
 * createElement, which logs the attributes of Flag elements in seen. The tests then compare that
 * log, a text dump of the tree, or the captured error output. Tag names live in one shared
 * dictionary and must be registered before a layout that uses them is read, hence the static Tags.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Editor/CGFrame.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/iControl.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/StockControls.h"
#include "platform/kits/Xml.h"

#include <algorithm>

using namespace VSTGUI;

namespace {

// A control that is also an iControl: listed twice.
class Composite : public CControl, public iControl {
public:
    // The tag is held twice, once in each base, so both have to be set or the two list entries for
    // this object would answer different tags.
    Composite(const CRect& r, int t) : CControl(r, nullptr, t) { iControl::tag = t; }
    // The overrides all name CControl, so tag, value and dirty state have one home whichever list
    // entry is used.
    long getTag() const override { return CControl::getTag(); }
    float getValue() const override { return CControl::getValue(); }
    void setValue(float v) override { CControl::setValue(v); }
    void setDirty(bool v = true) override { CControl::setDirty(v); }
    void setMouseableArea(const CRect& r) override { CControl::setMouseableArea(r); }
};

// The smallest control that can be highlighted. The highlight test reads its highlightOn,
// highlightColour and frameColour directly.
class Lit : public CControl, public CHighlightControl {
public:
    Lit(const CRect& r, int t) : CControl(r, nullptr, t) {}
};

class TestEditor : public VGEditor {
public:
    TestEditor() : VGEditor(nullptr) {}
    void openText(const std::string& xml) {
        // The frame must exist before the XML is read, as the views are built into it. It gets no
        // parent window, so no host is needed.
        frame = createFrame(CRect(0, 0, getDefaultRect().right, getDefaultRect().bottom), nullptr);
        buildFromXml(xml.data(), xml.size());
    }
    CFrame* theFrame() const { return frame; }
    std::string dump() const { return viewdump::dumpTree(frame); }

    // Answers null for any name but these four. Stock elements such as ckNOB therefore get their
    // view from elsewhere in the builder, and an unknown name such as Nope gets none.
    CView* createElement(const char* name, const CRect& r, CControlListener*, int tag, CFrame* f, const CPoint&,
                         const CPoint&, XmlAttributes a) override {
        const std::string n = name;
        if (n == "Box") {
            // The tag is not handed on, which is why boxes show tag=-1 in the expected dumps.
            return new CGViewContainer(r, f);
        }
        if (n == "Flag") {
            const char* text = getAttributeString(a, "text");
            // A missing text is logged as (null) and an empty one as nothing, so the cases can
            // tell the two apart. The colour is logged in decimal: 0xff808080 appears as
            // 4286611584.
            seen.push_back(std::string(getAttributeBool(a, "showtriangle") ? "T" : "F") + " tag=" +
                           std::to_string(tag) + " text=" + (text ? text : "(null)") +
                           " col=" + std::to_string(getAttributeHex(a, "col")));
            return new CControl(r, nullptr, tag);
        }
        if (n == "Composite") {
            return new Composite(r, tag);
        }
        if (n == "Lit") {
            return new Lit(r, tag);
        }
        return nullptr;
    }
    std::vector<std::string> seen;
};

// kLbTagB has no number and takes the one after kLbTagA, so the three names stand for 7, 8 and 20.
struct Tags {
    Tags() { TagDictionary::instance().parse("kLbTagA=7, kLbTagB, kLbTagC=20"); }
};

// Builds body in a fresh editor and returns the dumped tree. On request it also hands out what the
// factory logged and what was written to stderr; without err that output is swallowed.
std::string built(const std::string& body, std::vector<std::string>* seen = nullptr, std::string* err = nullptr) {
    // Static, so the names are registered once, on the first call, and before the editor reads any
    // layout.
    static Tags tags;
    TestEditor ed;
    testing::internal::CaptureStderr();
    ed.openText(body);
    const std::string e = testing::internal::GetCapturedStderr();
    if (err) {
        *err = e;
    }
    if (seen) {
        *seen = ed.seen;
    }
    // The dump walks the live frame, so it has to be taken before close().
    std::string out = ed.dump();
    ed.close();
    return out;
}

} // namespace

// Plain x and y count from the parent, _x and _y from the previous sibling's right and bottom
// edges. A box at 10,2 sized 20 by 6 ends at 30,8, so a following _x=5 _y=-3 lands at 35,5. A
// first child has no sibling and counts from 0. The flag cases pin the reader's own rule: a bare
// flag, true, 0 and x read as T, while 1 and FALSE read as F.
TEST(LayoutBuilder, ReaderAndPlacementTable) {
    struct Case {
        const char* name;
        const char* body;
        // Null when the case is only about attribute reading; the tree is then not compared.
        const char* tree;            // expected dump
        // Empty means not compared, so a case cannot use it to demand that the factory saw no
        // Flag.
        std::vector<std::string> seen; // what the factory read, when it matters
    } cases[] = {
        {"bare flag", "<ui><Flag showtriangle/></ui>", "CControl 0 0 0 0 tag=-1\n", {"T tag=-1 text=(null) col=0"}},
        {"flag = \"1\"", "<ui><Flag showtriangle=\"1\"/></ui>", nullptr, {"F tag=-1 text=(null) col=0"}},
        {"flag = 1 unquoted", "<ui><Flag showtriangle=1/></ui>", nullptr, {"F tag=-1 text=(null) col=0"}},
        {"flag = true", "<ui><Flag showTriangle=true/></ui>", nullptr, {"T tag=-1 text=(null) col=0"}},
        {"flag = TRUE, zero, word", "<ui><Flag showtriangle=\"FALSE\"/><Flag showtriangle=0/><Flag showtriangle=\"x\"/></ui>",
         nullptr, {"F tag=-1 text=(null) col=0", "T tag=-1 text=(null) col=0", "T tag=-1 text=(null) col=0"}},
        {"Width capital", "<ui><Flag x=3 y=4 Width=10 HEIGHT=\"5\"/></ui>", "CControl 3 4 13 9 tag=-1\n", {}},
        {"hazard: empty text then unquoted tag", "<ui><Flag text=\"\" tag=kLbTagB/></ui>", nullptr,
         {"F tag=-1 text=tag col=0"}},
        {"hazard other order", "<ui><Flag tag=kLbTagB text=\"\"/></ui>", nullptr, {"F tag=8 text= col=0"}},
        {"bare flag then unquoted: the flag takes the name", "<ui><Flag showtriangle tag=kLbTagA/></ui>", nullptr,
         {"T tag=-1 text=(null) col=0"}},
        {"hex colours", "<ui><Flag col=0xff808080 tag=kLbTagC/></ui>", nullptr,
         {"F tag=20 text=(null) col=4286611584"}},
        {"tag names exact", "<ui><Flag tag=klbtaga/><Flag tag=\"kLbTagA\"/></ui>", nullptr,
         {"F tag=-1 text=(null) col=0", "F tag=7 text=(null) col=0"}},
        {"_x and _y", "<ui><Box x=10 y=2 width=20 height=6><Flag _x=5 _y=5 width=1 height=1/></Box>"
                      "<Flag _x=5 _y=-3 width=2 height=2/></ui>",
         "CGViewContainer 10 2 30 8 tag=-1\n  CControl 5 5 6 6 tag=-1\nCControl 35 5 37 7 tag=-1\n", {}},
        {"_x and _y past the int range are pinned to it, never wrapped to the other end",
         "<ui><Flag x=2147483000 y=-2147483000 width=1000 height=-1000/><Flag _x=0 _y=0/></ui>",
         "CControl 2.14748e+09 -2.14748e+09 2.14748e+09 -2.14748e+09 tag=-1\n"
         "CControl 2.14748e+09 -2.14748e+09 2.14748e+09 -2.14748e+09 tag=-1\n", {}},
        {"unknown element still counts as previous sibling",
         "<ui><Nope x=10 width=20><Flag/></Nope><Flag _x=5/></ui>", "CControl 35 0 35 0 tag=-1\n", {}},
        {"stock names ignore case", "<ui><ckNOB x=1 width=4 height=4 tag=kLbTagA/><CViewContainer/></ui>",
         "CKnob 1 0 5 4 tag=7\n", {}},
        {"stock forms", "<ui><COnOffButton tag=kLbTagB/><CTextLabel txt=\"a&amp;b\"/><COptionMenu tag=kLbTagC/>"
                        "<CGViewContainer width=5 height=5 hide/><CGViewContainer hide width=5/><CTextEdit txt=\"t\"/></ui>",
         "COnOffButton 0 0 0 0 tag=8\nCTextLabel 0 0 0 0 tag=-1 text=\"a&b\"\nCOptionMenu 0 0 0 0 tag=20 entries=0\n"
         "CGViewContainer 0 0 5 5 tag=-1 hidden\nCGViewContainer 0 0 0 0 tag=-1 hidden\nCTextEdit 0 0 0 0 tag=-1 text=\"t\"\n", {}},
        {"CR LF and comments", "<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n<ui>\r\n<Flag x=1\r\ny=2/>\r\n</ui>\r\n",
         "CControl 1 2 1 2 tag=-1\n", {}},
        {"XML error mid-file keeps what came before",
         "<ui><Flag x=1/><Box><Flag x=2/></Bax><Flag x=3/></ui>",
         "CControl 1 0 1 0 tag=-1\nCGViewContainer 0 0 0 0 tag=-1\n  CControl 2 0 2 0 tag=-1\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> seen;
        const std::string tree = built(c.body, &seen);
        if (c.tree) {
            EXPECT_EQ(tree, c.tree) << c.name;
        }
        if (!c.seen.empty()) {
            EXPECT_EQ(seen, c.seen) << c.name;
        }
    }
}

TEST(LayoutBuilder, ChildrenUnderANonContainerAndDeepNesting) {
    std::string err;
    // The label is not closed, so the following elements become its children.
    const std::string tree = built("<ui><CTextLabel txt=\"x\"><Flag/><Flag/></CTextLabel><Flag x=9/></ui>", nullptr, &err);
    EXPECT_EQ(tree, "CTextLabel 0 0 0 0 tag=-1 text=\"x\"\nCControl 9 0 9 0 tag=-1\n");
    // The whole text is compared, so the message must come once although two children were
    // refused.
    EXPECT_EQ(err, "XML is wrong! Trying to add child controls to a non ViewContainer class. Did you forget a /?\n");

    std::string deep = "<ui>";
    // None of the boxes is closed, so the text also ends in an XML error; what was built before it
    // stays. The dump has one line per view, so 45 of the 300 boxes are missing from it.
    for (int i = 0; i < 300; ++i) {
        deep += "<Box x=1>";
    }
    const std::string dump = built(deep);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 255); // root plus 255 boxes within the 256 levels
}

TEST(LayoutBuilder, ViewWithoutContainerIsReported) {
    static Tags tags;
    TestEditor ed;
    sorvane::xml::Document doc;
    ASSERT_TRUE(doc.parse(std::string("<ui><Flag tag=kLbTagA/></ui>")));
    testing::internal::CaptureStderr();
    // Calls the builder directly on the first element under the root, with no frame opened and
    // nothing given to hold the view. The Flag is still created, and its name and resolved tag
    // appear in the message.
    ed.buildViews(doc.root()->child, nullptr, nullptr, &ed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something very odd happened. name=Flag, tag=7\n");
}

// The separator is a backslash followed by the letter n, two characters, not a line break. Each
// one starts a new entry, so a trailing one leaves an empty last entry and an empty text still
// gives one entry. Other backslashes stay as they are.
TEST(LayoutBuilder, MenuEntriesFromEscapedLines) {
    struct Case {
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"A\\n-\\nB", {"A", "-", "B"}},
        {"A\\n", {"A", ""}},
        {"", {""}},
        {"MONO\\nPOLY\\nPOLY MPE", {"MONO", "POLY", "POLY MPE"}},
        {"a\\b\\", {"a\\b\\"}},
    };
    for (const Case& c : cases) {
        COptionMenu menu(CRect(), nullptr, 0);
        addMenuEntries(&menu, c.text);
        std::vector<std::string> got;
        for (long i = 0; i < menu.getNbEntries(); ++i) {
            got.push_back(menu.getEntry(i));
        }
        EXPECT_EQ(got, c.entries) << c.text;
    }
    COptionMenu menu(CRect(), nullptr, 0);
    const std::string longPiece(5000, 'x');
    // The joined string dies at the end of this statement while the entries are read afterwards,
    // so the menu must hold its own copies.
    addMenuEntries(&menu, (longPiece + "\\nB").c_str());
    ASSERT_EQ(menu.getNbEntries(), 2);
    const std::string first = menu.getEntry(0);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(longPiece.compare(0, first.size(), first), 0); // the menu may cut it, never overrun
    EXPECT_STREQ(menu.getEntry(1), "B");
}

TEST(EditorBase, EmptyFrameRectAfterCloseAndTheControlList) {
    static Tags tags;
    {
        TestEditor ed;
        // A layout that cannot be found still leaves an open editor: a frame of the default size
        // with no controls in it.
        ed.openWithLayout(nullptr, "no-such-layout");
        ASSERT_NE(ed.theFrame(), nullptr);
        EXPECT_EQ(ed.theFrame()->getViewSize(), CRect(0, 0, 992, 702));
        EXPECT_EQ(ed.numControls(), 0);
        EXPECT_TRUE(ed.isOpened());
        ed.setDefaultSize(500, 300);
        ed.resizeFrame();
        ERect* r = nullptr;
        ed.getRect(&r);
        EXPECT_EQ(r->right, 500);
        // Set back before closing, because a closed editor answers getRect from the default size:
        // 992 by 702 again, not 500 by 300.
        ed.setDefaultSize(992, 702);
        ed.close();
        ed.getRect(&r);
        EXPECT_EQ(r->right, 992);
        EXPECT_EQ(r->bottom, 702);
        EXPECT_EQ(ed.getControl(0), nullptr);
        ed.setParameter(7, 1.0f); // no frame: nothing
    }
    TestEditor ed;
    ed.openText("<ui><Flag tag=kLbTagA/><Box><Flag tag=kLbTagA/><Composite tag=kLbTagB/></Box><Lit tag=kLbTagC/></ui>");
    // Two controls on tag 7, the composite listed twice.
    EXPECT_EQ(ed.numControls(), 5);
    // The second argument is the index to search after: -1 starts at the front and finds control
    // 0, 0 finds the one inside the box at 1, and from 1 on there is no further tag 7.
    EXPECT_EQ(ed.findTag(7, -1), 0);
    EXPECT_EQ(ed.findTag(7, 0), 1);
    EXPECT_EQ(ed.findTag(7, 1), -1);
    EXPECT_EQ(ed.getTag(2), 8);
    EXPECT_EQ(ed.getTag(3), 8);
    EXPECT_EQ(ed.getTag(99), -1);
    // Both controls on the tag have to follow, not just the first one found.
    ed.setParameter(7, 0.25f);
    EXPECT_FLOAT_EQ(ed.getControl(0)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(ed.getControl(1)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(ed.getValueOfTag(7), 0.25f);
    EXPECT_FLOAT_EQ(ed.getValueOfTag(12345), -1.0f);
    ed.setParameter(8, 0.5f); // through the wrapper too
    EXPECT_FLOAT_EQ(ed.getControl(2)->getValue(), 0.5f);

    // Highlight colours by (index + 1) mod 5, remembered across a rebuild.
    const CColor expected[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255},
                               {0, 255, 0, 255}, {255, 255, 0, 255}, {0, 0, 0, 255}};
    // Index -1 gives entry 0, black, and index 4 wraps round to it, since (4 + 1) mod 5 is 0.
    for (int index = -1; index <= 4; ++index) {
        EXPECT_EQ(VGEditor::highlightColour(index), expected[index + 1]) << index;
    }
    ed.setHighlight(20, true, 1);
    auto* lit = dynamic_cast<Lit*>(ed.getControl(4));
    ASSERT_NE(lit, nullptr);
    EXPECT_TRUE(lit->highlightOn);
    EXPECT_EQ(lit->highlightColour, (CColor{0, 0, 255, 255}));
    // Switched off on the control itself, behind the editor's back. collectControls() then has to
    // put the highlight on again from what the editor remembered for tag 20.
    lit->setHighlight(false, {});
    ed.collectControls();
    EXPECT_TRUE(lit->highlightOn);
    ed.setMarker(20, true, 1);
    // A marker colours the frame from a different set: index 1 is magenta here but blue as a
    // highlight.
    EXPECT_EQ(lit->frameColour, (CColor{255, 0, 255, 255}));
    ed.close();
}

TEST(EditorBase, CachesFreedWithTheLastEditorAndRefilled) {
    // Counts destroyed bitmaps. It is declared before the editors and so outlives the bitmap it
    // watches.
    struct Watch : CDIBObserver {
        void dibDestroyed(CDIB*) override { ++gone; }
        int gone = 0;
    } watch;
    // On the heap, so the test decides when each editor goes. The counts below hold only if no
    // other editor is alive at the time.
    auto* first = new TestEditor;
    auto* second = new TestEditor;
    CDIB* bitmap = getBitmap(7);
    ASSERT_NE(bitmap, nullptr);
    bitmap->addObserver(&watch);
    EXPECT_EQ(getBitmap(7), bitmap); // cached
    delete first;
    EXPECT_EQ(watch.gone, 0);
    delete second; // the last editor frees the caches
    EXPECT_EQ(watch.gone, 1);
    TestEditor again;
    EXPECT_NE(getBitmap(7), nullptr); // filled again on use
}

TEST(EditorBase, EditorCountAndTabDeclined) {
    // Counted from a baseline, so the test does not depend on editors that may already exist.
    const int before = VGEditor::editorCount();
    {
        TestEditor a;
        TestEditor b;
        EXPECT_EQ(VGEditor::editorCount(), before + 2);
        VstKeyCode tab{};
        tab.virt = VKEY_TAB;
        // False means the key was not used, for both press and release.
        EXPECT_FALSE(a.onKeyDown(tab));
        EXPECT_FALSE(a.onKeyUp(tab));
    }
    EXPECT_EQ(VGEditor::editorCount(), before);
}

// The callback claims tag 42 left of x = 10 and nothing elsewhere. It is declared before the
// frame, which keeps a pointer to it, and so is destroyed after it.
TEST(EditorBase, FrameAsksTheCallbackAboutClicks) {
    struct Callback : iVSTFrameCallbackInterface {
        void getTagAtPoint(int x, int, int& tag) override { tag = x < 10 ? 42 : -1; }
        int message(int what, int arg) override {
            log.push_back(std::to_string(what) + ":" + std::to_string(arg));
            return what == 0;
        }
        std::vector<std::string> log;
    } cb;
    CGFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr, 0, &cb);
    CPoint inside(5, 5), outside(50, 5);
    // The callback answers 1 to message 0 with tag 42, so the frame reports the click as handled
    // and asks for no move or release events.
    EXPECT_EQ(frame.onMouseDown(inside, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    frame.onMouseDown(outside, kLButton);
    EXPECT_EQ(frame.notify(nullptr, kMsgLooseFocus), kMessageUnknown);
    EXPECT_EQ(frame.notify(nullptr, kMsgCheckIfViewContainer), kMessageNotified);
    // The log is compared whole and in order: the click at x = 50 has tag -1 and must not appear
    // as 0:-1.
    EXPECT_EQ(cb.log, (std::vector<std::string>{"0:42", "3:0"}));
}
