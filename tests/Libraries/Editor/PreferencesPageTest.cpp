// The preference rows and the preferences page: rows by control type, section
// layout, the about section, wheel and hit-test hand-over to tables, and the
// brackets following the scroll.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Editor/QuexPreferences.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

// Items are addressed by their position here: 0 and 1 lie on page 0, 2 to 6 on page 1. "Hidden"
// (5) and "Odd" (6) get no row but still count towards the height of page 1. The mixed case of
// "TextValue" and "SELECTOR" is deliberate input, since rows are expected for both. Inserting or
// reordering entries shifts the item numbers, tags and heights that the tests below spell out.
const char* kDefaults = R"({
  "Voices": {"value": 8, "page": 0, "datatype": 0, "values": [1, 16], "controltype": "textvalue", "inc": 1, "incfine": 1},
  "Gain": {"value": 0.5, "page": 0, "datatype": 1, "values": [0.0, 2.0], "unit": "dB", "controltype": "TextValue"},
  "Mouseover Help": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"},
  "Theme": {"value": "Dark", "page": 1, "datatype": 2, "values": ["Light", "Dark", "Blue"], "controltype": "menu"},
  "Knob Mode": {"value": "Linear", "page": 1, "datatype": 2, "values": ["Circular", "Linear"], "controltype": "SELECTOR"},
  "Hidden": {"value": 1, "page": 1, "datatype": 0, "values": [0, 1]},
  "Odd": {"value": 1, "page": 1, "datatype": 0, "values": [0, 1], "controltype": "knob"}
})";

class PrefsEd : public QuexEd {
public:
    explicit PrefsEd(GlobalPreferences* p) : QuexEd(nullptr, kTuningSourceEditor), prefs(p) {}
    GlobalPreferences* preferences() const override { return prefs; }
    // No item is on page 2, so the about section gets a fixed height here; the other pages keep
    // the base class's calculation.
    float getPreferencePageHeight(int page) override { return page == 2 ? 40.0f : QuexEd::getPreferencePageHeight(page); }
    // Records the rectangle the page hands over and adds one label with a known text, so a test
    // can check both the position and that the label lands among the page's views.
    void getAboutText(CViewContainer* page, const CRect& r) override {
        aboutRect = r;
        page->addView(new CStaticTextLabel(r, "about", nullptr, 0, 12, 0xFFFFFFFF));
    }
    // Notes the tag first and then runs the real handler, so a test sees both that the call
    // arrived and what it did to the stored preferences.
    void preferenceChanged(CControl* c) override {
        changedTag = int(c->getTag());
        QuexEd::preferenceChanged(c);
    }
    GlobalPreferences* prefs;
    CRect aboutRect;
    int changedTag = -1;
};

struct PreferencesPage : ::testing::Test {
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("sorvane_prefs_page_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // Set before the preferences object is made, so that whatever looks up the XDG
        // configuration directory from here on gets the temporary one.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        TagDictionary::instance().parse("kGUIPrefsChange=530");
        prefs = std::make_unique<GlobalPreferences>("Software\\QuexSound\\Prefs Page Test");
        prefs->initFromDefaults(kDefaults);
        ed = std::make_unique<PrefsEd>(prefs.get());
        ed->open(nullptr);
    }
    void TearDown() override {
        ed->close();
        // The editor holds a plain pointer to the preferences, so it is closed and destroyed while
        // they still exist.
        ed.reset();
        std::filesystem::remove_all(dir);
    }
    // Builds the row for item i with tag 50000 + i. The fixture keeps the reference, so callers
    // must not release the result; it is null if the item gives no row of this type.
    nQuexControlText* row(int i) {
        CView* v = ed->createPreferenceControl(i, CRect(0, 0, 392, 22), ed.get(), 50000 + i, nullptr, 187);
        owned.emplace_back(v);
        return dynamic_cast<nQuexControlText*>(v);
    }
    std::filesystem::path dir;
    std::unique_ptr<GlobalPreferences> prefs;
    std::unique_ptr<PrefsEd> ed;
    // Views are reference counted, so a smart pointer to one has to drop its reference instead of
    // deleting it.
    struct Forget {
        void operator()(CView* v) const {
            if (v) v->forget();
        }
    };
    std::vector<std::unique_ptr<CView, Forget>> owned;
};

} // namespace

TEST_F(PreferencesPage, RowsFollowTheControlTypeAndTheStoredValue) {
    // Stored before any row is built and different from the default "Dark", so entry 2 in the menu
    // can only come from the stored value.
    prefs->setString("Theme", "Blue");
    struct Case {
        int item;
        // Lambdas without captures convert to this plain function pointer, which lets each case
        // bring its own check for the inner control's class.
        bool (*inner)(CView*);
        float value;
        float defaultValue;
    } cases[] = {
        {0, [](CView* v) { return dynamic_cast<CTTText*>(v) != nullptr; }, 8, 8},
        {1, [](CView* v) { return dynamic_cast<CTTText*>(v) != nullptr; }, 0.25f, 0.25f},
        {2, [](CView* v) { return dynamic_cast<CTextValueButton*>(v) != nullptr; }, 1, 1},
        // The stored "Blue" is entry 2; the definition's default stays the index of "Dark".
        {3, [](CView* v) { return dynamic_cast<nOptionMenu*>(v) != nullptr; }, 2, 2},
        {4, [](CView* v) { return dynamic_cast<QuexSelectorButtonStrip*>(v) != nullptr; }, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        nQuexControlText* r = row(c.item);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(c.inner(r->getControl()));
        auto* control = dynamic_cast<CControl*>(r->getControl());
        // Whole numbers keep their own value (8), a fractional item is scaled to its range (0.5 in
        // 0 to 2 gives 0.25), and a choice becomes the index of its text ("On" gives 1).
        EXPECT_FLOAT_EQ(control->getValue(), c.value);
        EXPECT_EQ(control->getTag(), 50000 + c.item);
    }
    auto* menu = dynamic_cast<nOptionMenu*>(row(3)->getControl());
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_STREQ(menu->getEntry(1), "Dark");
    // No control type, an unknown one, or no such item: no row.
    for (int i : {5, 6, 7, -1}) EXPECT_EQ(ed->createPreferenceControl(i, CRect(0, 0, 10, 10), ed.get(), 0, nullptr, 0), nullptr) << i;
}

// A whole-number item drags through its values in whole steps, (maximum -
// minimum + 1) of them over 400 pixels, scaled by its "dragscale".
TEST_F(PreferencesPage, WholeNumberItemsDragInStepsScaledByTheirDragScale) {
    const char* defaults = R"({
      "Prime Limit": {"value": 5, "page": 0, "datatype": 0, "values": [2, 1230], "controltype": "textvalue",
                      "dragscale": 0.1},
      "Compound": {"value": 0, "page": 0, "datatype": 0, "values": [0, 10], "controltype": "textvalue"},
      "Coarse": {"value": 0, "page": 0, "datatype": 0, "values": [0, 10], "controltype": "textvalue",
                 "dragscale": 3}
    })";
    // A separate set of preferences, so item numbers start again at 0 for the three entries above.
    GlobalPreferences own("Software\\QuexSound\\Prefs Drag Test");
    own.initFromDefaults(defaults);
    PrefsEd editor(&own);
    struct Case {
        int item;
        float pixels; // dragged up
        // Worked through for item 0: 400 / 1229 is about 0.325 pixels a step, 40 pixels at 0.1
        // count as 4, and 4 / 0.325 is 12.3, so 5 + 12 = 17. Item 1 has no "dragscale" and behaves
        // as with 1: 30 / 36.4 is 0.82 and still gives 0, so part steps are dropped, not rounded.
        float value;
    } cases[] = {
        // 1229 values: a step per 0.33 pixels, at a tenth of the pixels: 40 pixels give 12 steps.
        {0, 40, 17},
        // 11 values: a step per 36.4 pixels.
        {1, 40, 1},
        {1, 30, 0},
        // Three times as sensitive: 40 pixels give 3 steps.
        {2, 40, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " up " + std::to_string(c.pixels));
        std::unique_ptr<CView, Forget> row(
            editor.createPreferenceControl(c.item, CRect(0, 0, 392, 22), &editor, 50000 + c.item, nullptr, 187));
        auto* r = dynamic_cast<nQuexControlText*>(row.get());
        ASSERT_NE(r, nullptr);
        auto* t = dynamic_cast<CTTText*>(r->getControl());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getStep(), 1.0f);
        CPoint p(300, 10);
        ASSERT_EQ(t->onMouseDown(p, kLButton), kMouseEventHandled);
        // The y axis points down, so a smaller y is a drag upwards, which raises the value.
        p = CPoint(300, 10 - c.pixels);
        t->onMouseMoved(p, kLButton);
        t->onMouseUp(p, kLButton);
        EXPECT_FLOAT_EQ(t->getValue(), c.value);
    }
}

TEST_F(PreferencesPage, SectionsRowsAndTheAboutSection) {
    auto page = std::unique_ptr<QuexPreferences, PreferencesPage::Forget>(
        new QuexPreferences(CRect(0, 0, 600, 200), nullptr, ed.get(), ed.get(), nullptr,
                            "TUNING\\nMOUSE &\\KEYBOARD\\nABOUT", 3));
    // Page 0 (two rows) and page 1 (five items, three of them with rows), then the about section.
    ASSERT_EQ(page->getSectionHeights().size(), 3u);
    // Two rows of 22.
    EXPECT_FLOAT_EQ(page->getSectionHeights()[0], 44);
    // Five items of 22 each, although only three of them have rows.
    EXPECT_FLOAT_EQ(page->getSectionHeights()[1], 110);
    // The fixed height from PrefsEd, not a sum of rows.
    EXPECT_FLOAT_EQ(page->getSectionHeights()[2], 40);
    std::vector<CRect> rows;
    std::vector<std::string> labels;
    for (int i = 0; i < page->getNbViews(); ++i) {
        CView* v = page->getView(i);
        if (dynamic_cast<nQuexControlText*>(v)) rows.push_back(v->getViewSize());
        else if (auto* l = dynamic_cast<CStaticTextLabel*>(v)) labels.emplace_back(l->getText());
    }
    ASSERT_EQ(rows.size(), 5u);
    // Section 0 starts at the margin; section 1 16 below it, its 3 rows centred in 5 rows' height.
    EXPECT_EQ(rows[0], CRect(160, 12, 552, 34));
    EXPECT_EQ(rows[1], CRect(160, 34, 552, 56));
    // Top margin, height of section 0 and the gap between sections: 72.
    const double s1 = 12 + 44 + 16;
    EXPECT_EQ(rows[2], CRect(160, s1 + (110 - 110) / 2, 552, s1 + 22));
    // The rows of section 1 are stacked from its top: the first at 72, the third at 116. The
    // height of the two items without rows is left below them.
    EXPECT_EQ(rows[4].top, s1 + 44);
    // A backslash followed by n separates section names, while the single backslash before
    // KEYBOARD splits one name into two labels. The last entry is the label added by PrefsEd.
    EXPECT_EQ(labels, (std::vector<std::string>{"TUNING", "MOUSE &", "KEYBOARD", "ABOUT", "about"}));
    // 72 + 110 + 16 = 198. The rectangle handed over is one row high, 22, not the section's 40.
    const double about = s1 + 110 + 16;
    EXPECT_EQ(ed->aboutRect, CRect(160, about, 552, about + 22));
}

TEST_F(PreferencesPage, ASectionOfPageOneStartsTwentyEightBelowTheTop) {
    const char* onlyPageOne = R"({
      "A": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"},
      "B": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"},
      "C": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"], "controltype": "onofftextbutton"}
    })";
    GlobalPreferences p("Software\\QuexSound\\Prefs Page One");
    p.initFromDefaults(onlyPageOne);
    PrefsEd e(&p);
    auto page = std::unique_ptr<QuexPreferences, PreferencesPage::Forget>(
        new QuexPreferences(CRect(0, 0, 600, 300), nullptr, &e, &e, nullptr, "X\\nY\\nZ", 3));
    // Page 0 has no items and gets no section, which leaves page 1 and the about section.
    ASSERT_EQ(page->getSectionHeights().size(), 2u);
    EXPECT_FLOAT_EQ(page->getSectionHeights()[0], 66);
    // The first view spans the whole section, 28 + 66 = 94, beside its three rows at 28, 50 and
    // 72.
    EXPECT_EQ(page->getView(0)->getViewSize(), CRect(16, 28, 128, 94));
    EXPECT_EQ(page->getView(1)->getViewSize(), CRect(160, 28, 552, 50));
    EXPECT_EQ(page->getView(3)->getViewSize(), CRect(160, 72, 552, 94));
}

TEST_F(PreferencesPage, RowChangesReachTheEditorThroughThePage) {
    auto page = std::unique_ptr<QuexPreferences, PreferencesPage::Forget>(
        new QuexPreferences(CRect(0, 0, 600, 200), nullptr, ed.get(), ed.get(), nullptr, "A\\nB\\nC", 3));
    // The control is not a child of the page: its tag, 50000 + item 2, and its value are enough to
    // find the preference. Value 0 is the index of "Off", which differs from the default "On", so
    // the last check proves a write.
    CControl c(CRect(), nullptr, 50002);
    c.setValue(0);
    page->valueChanged(&c);
    EXPECT_EQ(ed->changedTag, 50002);
    EXPECT_EQ(prefs->getString("Mouseover Help").value_or(""), "Off");
}

TEST_F(PreferencesPage, NamesFillOnlyWhatTheTextHolds) {
    // The result has as many entries as asked for: missing names become empty strings, a null text
    // gives only empty ones, and surplus names are dropped.
    EXPECT_EQ(QuexPreferences::splitNames("A\\nB", 4), (std::vector<std::string>{"A", "B", "", ""}));
    EXPECT_EQ(QuexPreferences::splitNames(nullptr, 2), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(QuexPreferences::splitNames("A\\nB\\nC", 2), (std::vector<std::string>{"A", "B"}));
}

namespace {
// A table that only counts the wheel events it is given.
class WheelTable : public nTable {
public:
    explicit WheelTable(const CRect& r)
        : nTable(r, nullptr, 900, nullptr, nullptr, nullptr, 4, false, 20, 0, 0, 0, 0) {}
    // Reports the event as handled without calling the base class, so the table itself never
    // scrolls.
    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const long&) override {
        ++wheels;
        return true;
    }
    int wheels = 0;
};
} // namespace

TEST_F(PreferencesPage, TheWheelScrollsATableUnderThePointerElseThePageAndTheBracketsFollow) {
    // A page shorter than its content: five rows and the about section in 100 px.
    auto page = std::unique_ptr<QuexPreferences, PreferencesPage::Forget>(
        new QuexPreferences(CRect(0, 0, 600, 100), nullptr, ed.get(), ed.get(), nullptr, "A\\nB\\nC", 3));
    auto* table = new WheelTable(CRect(20, 40, 140, 80));
    page->addView(table);
    // The first point lies inside the table; the second lies in the first row, which covers 160 to
    // 552 by 12 to 34.
    const CPoint overTable(60, 50), elsewhere(300, 20);
    EXPECT_EQ(page->getViewAt(overTable, true), table);
    EXPECT_NE(page->getViewAt(elsewhere, true), page.get());

    // Both overloads of onWheel, with and without an axis, must reach the table once and leave the
    // page's scroll position alone.
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        const int before = table->wheels;
        const float y = page->getScrollY();
        bool r = variant ? page->onWheel(overTable, -1.0f, 0) : page->onWheel(overTable, kMouseWheelAxisY, -1.0f, 0);
        EXPECT_TRUE(r);
        EXPECT_EQ(table->wheels, before + 1);
        EXPECT_FALSE(page->isScrollPending());
        EXPECT_FLOAT_EQ(page->getScrollY(), y);
    }

    // Checked before the removal below, which drops the page's reference to the table; the pointer
    // must not be used after that.
    EXPECT_EQ(table->wheels, 2);
    // The scroll box takes its last child as the content's end: the test's table goes.
    page->removeView(table);

    // Elsewhere the page scrolls; each drawn move reaches bracketOffset once.
    CBitmap bm(600, 100);
    CDrawContext ctx(bm);
    page->draw(&ctx); // shows the vertical bar
    ASSERT_TRUE(page->isVerticalBarShown());
    // At the right edge the point falls on the scroll bar, where the page itself is the hit, even
    // in a deep search.
    EXPECT_EQ(page->getViewAt(CPoint(595, 50), true), page.get());
    EXPECT_EQ(page->getViewAt(CPoint(595, 50), false), page.get());
    EXPECT_TRUE(page->onWheel(elsewhere, -1.0f, 0));
    // The wheel only requests the scroll; the next draw carries it out and sets the last vertical
    // move.
    ASSERT_TRUE(page->isScrollPending());
    page->draw(&ctx);
    const float moved = page->getLastVerticalMove();
    EXPECT_LT(moved, 0);
    EXPECT_FLOAT_EQ(page->getBracketOffset(), moved);
    // A draw without a new scroll must not add the same move again, or the brackets would drift
    // away from the rows.
    page->draw(&ctx);
    EXPECT_FLOAT_EQ(page->getBracketOffset(), moved);
    // The offset is a running sum, so scrolling back to the top has to cancel the first move
    // exactly.
    page->setScrollY(0.0f);
    page->draw(&ctx);
    EXPECT_FLOAT_EQ(page->getBracketOffset(), 0);
}
