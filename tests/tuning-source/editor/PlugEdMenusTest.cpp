// The editor's popup menus on a headless editor: a fresh set after every
// open, none left after a close, and the best approximations of the snap
// menu made with the engine's snap settings.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <cmath>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/SnapToRatio.h"
#include "tuning-source/model/TagNumbers.h"

using namespace zirade;
using plugedtest::EditedPlug;
using VSTGUI::COptionMenu;

namespace {

// The module of these tests embeds no layout, so an open builds no views:
// this editor builds an empty layout after the open, which runs the post-build step.
class LaidOutEditor : public PlugEd {
public:
    using PlugEd::PlugEd;
    bool open(void* parent) override {
        PlugEd::open(parent);
        static const char kLayout[] = "<vstgui></vstgui>";
        buildFromXml(kLayout, sizeof kLayout - 1);
        return true;
    }
};

int entries(EditorMenus& menus, int tag) {
    COptionMenu* m = menus.staticMenu(tag);
    return m ? int(m->getNbEntries()) : -1;
}

} // namespace

TEST(PlugEdMenus, EveryOpenMakesAFreshSetAndACloseDropsIt) {
    EditedPlug<LaidOutEditor> p;
    EditorMenus& menus = p.editor->menus();
    const int table = guiTag("kTableMenu"), graph = guiTag("kGraphMenu"), snap = guiTag("kGUISnapMenu");
    for (int cycle = 0; cycle < 50; ++cycle) {
        p.openHeadless();
        ASSERT_NE(p.editor->getFrame(), nullptr);
        for (int tag : EditorMenus::staticMenuTags()) {
            COptionMenu* m = menus.staticMenu(tag);
            ASSERT_NE(m, nullptr) << "tag " << tag << " cycle " << cycle;
            EXPECT_FALSE(m->isVisible()) << tag;
            EXPECT_EQ(m->getFrame(), p.editor->getFrame()) << tag;
        }
        // What the builders added while the editor was open before is gone.
        EXPECT_EQ(entries(menus, table), 0) << cycle;
        EXPECT_EQ(entries(menus, graph), 2) << cycle;
        EXPECT_EQ(entries(menus, snap), 1) << cycle;
        menus.buildTableMenu(-1);
        menus.addBestApproximationsMenu(Ratio(1.2599, 1.0), true);
        menus.buildScaleMidiMenu(menus.staticMenu(guiTag("kScaleListMenu"))->getSubMenu(0)->getSubMenu(0), false);
        EXPECT_GT(entries(menus, table), 0);
        p.editor->close();
        for (int tag : EditorMenus::staticMenuTags()) EXPECT_EQ(menus.staticMenu(tag), nullptr) << tag;
    }
}

TEST(PlugEdMenus, BestApproximationsAreTheSearchOfTheEngineSnapSettings) {
    struct Case {
        int primeLimit;          // "Snap Prime Limit", an index into the prime table
        double errorNum, errorDen; // "Snap Max Error" as a ratio
        double tenney;           // "Snap Max Tenney Height", 0 none
        double value;
        bool respectPeriod;
    };
    const Case cases[] = {
        {5, 1.029302236643492, 1.0, 0.0, 1.2599, true},  // the defaults: 13-limit, 50 cents
        {4, 1.0116, 1.0, 0.0, 1.2599, false},            // 5-limit, about 20 cents
        {5, 1.029302236643492, 1.0, 10.0, 1.41421, true}, // Tenney height 10
        {3, 1.06, 1.0, 0.0, 1.1, true},                  // 3-limit, about 100 cents
    };
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    EditedPlug<LaidOutEditor> p;
    p.openHeadless();
    EditorMenus& menus = p.editor->menus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        prefs.setItem("Snap Prime Limit", jsonCreateNumber(c.primeLimit));
        JsonNode* error = jsonCreateObject();
        jsonAddItemToObject(error, "num", jsonCreateNumber(c.errorNum));
        jsonAddItemToObject(error, "den", jsonCreateNumber(c.errorDen));
        prefs.setItem("Snap Max Error", error);
        prefs.setItem("Snap Max Tenney Height", jsonCreateNumber(c.tenney));
        p.plug->applyPreferences();

        // Cents of the default measure; the scale's 2/1 period allowed as a factor.
        const LIMConvert cents;
        const double maxError = std::log(c.errorNum / c.errorDen) * 1200.0 / std::log(2.0);
        const std::vector<RatioApproximation> want = findRatioApproximations(
            c.value, c.primeLimit, maxError, c.tenney, 0, cents, {}, c.respectPeriod ? Ratio(2, 1) : Ratio(-1, 1));
        EXPECT_FALSE(want.empty()) << c.primeLimit << " " << maxError;

        menus.addBestApproximationsMenu(Ratio(c.value, 1.0), c.respectPeriod);
        COptionMenu* snap = menus.staticMenu(guiTag("kGUISnapMenu"));
        if (want.empty() || snap->getNbEntries() != 2) {
            ADD_FAILURE() << "entries " << snap->getNbEntries();
            continue;
        }
        EXPECT_STREQ(snap->getEntry(0), "Snap to ratio");
        EXPECT_STREQ(snap->getEntry(1), "Best approximations");
        COptionMenu* approx = snap->getSubMenu(1);
        ASSERT_NE(approx, nullptr);
        EXPECT_EQ(approx->getTag(), guiTag("kSnapMenuApprox"));
        ASSERT_EQ(approx->getNbEntries(), long(want.size()));
        const MenuValues* values = valuesOf(approx);
        ASSERT_NE(values, nullptr);
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(approx->getEntry(long(i)), want[i].toString()) << i;
            const MenuEntryValue* v = values->entryValue(long(i));
            ASSERT_NE(v, nullptr) << i;
            EXPECT_EQ(v->num, want[i].num) << i;
            EXPECT_EQ(v->den, want[i].den) << i;
        }
    }
    // A ratio with no approximation leaves "Snap to ratio" alone.
    menus.addBestApproximationsMenu(Ratio(3, 2), true);
    EXPECT_EQ(entries(menus, guiTag("kGUISnapMenu")), 1);
    // The defaults again for the tests after this one.
    prefs.setItem("Snap Prime Limit", jsonCreateNumber(5));
    JsonNode* error = jsonCreateObject();
    jsonAddItemToObject(error, "num", jsonCreateNumber(kMacroDefaultSnapError));
    jsonAddItemToObject(error, "den", jsonCreateNumber(1));
    prefs.setItem("Snap Max Error", error);
    prefs.setItem("Snap Max Tenney Height", jsonCreateNumber(0));
    p.editor->close();
}
