// The export-location table: format cells from the preference, the clicks
// that ask the editor to add or remove a location, and the row limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nTableInsert.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/ExportLocationTable.h"

using namespace zirade;
using namespace VSTGUI;

namespace export_locations {

// Drives a real export-location table inside a headless frame and observes it from two sides: the
// values of its format cells, and the tag and value pairs it sends to its listener. The listener
// stands in for the editor and only records, so a click never changes the stored locations here.
// The locations live in the global preferences, which every test fills through setLocations and
// TearDown empties again.
struct Listener : CControlListener {
    std::vector<std::pair<long, float>> got;
    void valueChanged(CControl* c) override { got.emplace_back(c->getTag(), c->getValue()); }
};

class ExportLocationTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = new ExportLocationTable(CRect(0, 0, 360, 300), frame, 772, &editor, nullptr,
                                        getFont("Montserrat-Bold"));
        table->addNamedValueColumn(0, 0, 232, 80000, false, 0xffcccccc, 0, true);
        table->addMenuColumn(1, 232, 64, 80100, "TUN\nSCL\nSCL+KBM", 0xffcccccc, 1, true);
        table->addTextColumn(2, 296, 64, 0xffcccccc, 1, "X", true);
        // From here the frame owns the table, so TearDown releases only the frame.
        frame->addView(table);
    }
    void TearDown() override {
        QuexGlobalPreferences::instance().setItem("ExportLocations", jsonCreateArray());
        // The lock lives in the frame, so it must be released first. Once unlocked, hold no longer
        // touches the frame when the fixture itself is destroyed.
        hold.unlock();
        frame->forget();
    }
    void setLocations(const char* json, int rows) {
        // The preference goes in before the rebuild, which has to find the new formats. The row
        // count is passed separately and is not taken from the JSON.
        QuexGlobalPreferences::instance().setItem("ExportLocations", jsonParse(json));
        table->setRowCount(rows);
        table->requestRebuild(false, true);
    }
    // Finds the menu cell by its tag, 80100 plus the row index, so row 2 is looked up as 80102. A
    // missing row or cell gives -1, which no format used here equals.
    float formatOf(int row) const {
        for (nTableRow* r : table->getRows())
            if (r && r->getRowIndex() == row)
                for (CView* v : r->getChildren())
                    if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() == 80100 + row) return c->getValue();
        return -1;
    }

    Plug plug{nullptr}; // loads the preferences
    CFrame* frame = new CFrame(CRect(0, 0, 400, 400), nullptr, nullptr);
    std::unique_lock<ViewLock> hold{frame->viewLock()};
    Listener editor;
    ExportLocationTable* table = nullptr;
};

TEST_F(ExportLocationTableTest, FormatCellsFollowThePreference) {
    // The third location spells its keys differently and must still yield 1, so key case does not
    // matter.
    setLocations(R"([{"path":"/a","format":2},{"path":"/b"},{"PATH":"/c","Format":1}])", 3);
    EXPECT_EQ(formatOf(0), 2.0f);
    // Taken as a reference rather than a fixed number: after the second rebuild row 1 must still
    // show it, whatever its neighbours' formats are.
    const float untouched = formatOf(1);
    EXPECT_EQ(formatOf(2), 1.0f) << "a location without a format leaves its cell and the next is still set";
    setLocations(R"([{"path":"/a","format":0},{"path":"/b"},{"path":"/c","format":2}])", 3);
    EXPECT_EQ(formatOf(0), 0.0f);
    EXPECT_EQ(formatOf(1), untouched);
    EXPECT_EQ(formatOf(2), 2.0f);
}

TEST_F(ExportLocationTableTest, ClicksAddAndRemoveThroughTheEditor) {
    setLocations(R"([{"path":"/a","format":0},{"path":"/b","format":1}])", 2);
    const float rowY = 22.0f + 11.0f; // the middle of row 1
    struct Case {
        float x;
        // The remove column spans x 296 to 360, so 296 and 359 hit it while 295 falls in the menu
        // column. The reported value is the row index, 1.
        std::vector<std::pair<long, float>> told;
    } cases[] = {{296, {{775, 1.0f}}}, {359, {{775, 1.0f}}}, {295, {}}, {100, {}}};
    for (const Case& c : cases) {
        editor.got.clear();
        CPoint p(c.x, rowY);
        table->onMouseDown(p, kLButton);
        table->onMouseUp(p, kLButton);
        std::vector<std::pair<long, float>> removes;
        // Keeps only add and remove requests, so other reports caused by the click do not matter.
        for (const auto& g : editor.got)
            if (g.first == 775 || g.first == 774) removes.push_back(g);
        EXPECT_EQ(removes, c.told) << c.x;
    }
    // The insert row under the last location.
    editor.got.clear();
    ASSERT_NE(table->getInsertMarker(), nullptr);
    const CRect marker = table->getInsertMarker()->getViewSize();
    ASSERT_GT(marker.getHeight(), 0);
    CPoint insert((marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2);
    // The press alone sends the request, and its result says no move or release is wanted, so none
    // follows.
    EXPECT_EQ(table->onMouseDown(insert, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(editor.got, (std::vector<std::pair<long, float>>{{774, 0.0f}}));
}

TEST_F(ExportLocationTableTest, AtMostAHundredRows) {
    std::string many = "[";
    // The comma is left out before the first entry to keep the array valid. 101 is the smallest
    // count over the limit.
    for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + R"({"path":"/x","format":1})";
    many += "]";
    setLocations(many.c_str(), 101);
    EXPECT_EQ(table->getRowCount(), 100);
}

} // namespace export_locations
