// The selected macro's destinations: the step list of a Bend macro (step sets
// with a detune amount) or the discrete list of a Switch macro (one step with
// a ratio per switch value); one class for both, told apart by the tag. Only
// destinations that touch the active scale are listed. Every change is an
// entry posted through its port. UI thread; drawing takes the table lock,
// menu choices only try it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/views/MacroEntryPort.h"
#include "tuning-source/views/TuningTableDrag.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;

namespace zirade {

class EngineFace;
class PlugEd;

class MacroStepList : public nTable, public LoggedView {
public:
    enum MenuTag : long { kRowMenu = 93000, kInsertMenu = 93001, kStepMenu = 93002, kApproxMenu = 93003 };
    static constexpr long kDiscreteListTag = 652;

    MacroStepList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
                  PlugEd* editor, const TTFont* font, EngineFace* engine);
    ~MacroStepList() override;

    const char* viewClassName() const override { return "MacroStepList"; }
    bool isTypeOf(const char* type) const override;

    // The value is the shown macro's combined index; it never hides the list.
    void setValue(float v) override;
    int setRowCount(int n) override;
    void setCurrentRow(int row) override;
    void redraw();
    void setCellValue(int row, long tag, float value) override;
    void setCellDefaultValue(int row, long tag, float value) override;
    // Rows are made again, then each value cell takes its destination's ratio.
    void rebuildRows(bool rebuildCells) override;
    nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row) override;
    // The row's cell of a column tag takes its text again.
    void refreshCell(int row, long tag);
    // The row that lists a destination; -1 when it is not listed.
    int rowOfDestination(int destination) const;
    // The destination a row lists; -1 for a row beyond them.
    int destinationOfRow(int row) const;

    // name: "MacroStepList" or "MacroDiscreteList"; {"scroll"}.
    void saveViewState(JsonNode* tree, const char* name) const;
    void loadViewState(const JsonNode* tree, const char* name);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    EngineFace* getEngine() const { return engine; }

    MacroEntryPort& port() { return *port_; }
    void setEntryPort(std::unique_ptr<MacroEntryPort> port);

    bool isDiscrete() const { return getTag() == kDiscreteListTag; }
    // The destination indices listed, in row order, and the index the insert control adds at.
    std::vector<int> listedDestinations() const;
    int insertIndex() const;
    // The destination of the row last clicked or focused (-1 none).
    int getActiveRow() const { return activeRow_; }

    // Fills a menu with "Step 1" .. "Period" of the active scale, marking the destination's items.
    void buildStepMenu(VSTGUI::COptionMenu* menu, int destination);
    void openStepMenu(int destination, const VSTGUI::CPoint& where);
    // Sets the ratio at the current value index of a discrete destination back to unset.
    void resetValue(int destination);
    int currentValueIndex() const;

    VSTGUI::COptionMenu* rowMenu() const { return rowMenu_; }
    VSTGUI::COptionMenu* stepMenu() const { return stepMenu_; }
    int menuTarget() const { return menuTarget_; }
    bool hasValuesClipboard() const { return valuesClipboard_ != nullptr; }

    void valueChanged(VSTGUI::CControl* control) override;
    void prepareRowMenu() override;
    void prepareInsertMenu() override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

private:
    // What the list reads of its macro, under the list's mutex.
    struct Shown {
        int scale = -1;  // scale argument of the entries
        int index = -1;  // list index
        int type = -1;   // effective type
        int parameter = 0;
        int sameKindBefore = 0; // macros of its type (not bypassed) before it
        std::vector<std::vector<int32_t>> steps;  // Bend: step items per destination
        std::vector<Ratio> amounts;
        std::vector<int32_t> discreteSteps;       // Switch: the step item per destination
        std::vector<std::array<Ratio, 128>> values;
    };
    std::optional<Shown> readShown() const;
    std::vector<int> listed(const Shown& shown) const;
    // The ratio a row menu acts on: the amount, or the value at the current index (the step interval when unset).
    Ratio targetRatio(const Shown& shown, int destination) const;
    void post(int action, const Shown& shown, double value, double value2, int discreteIndex = 0);

    PlugEd* owner;
    EngineFace* engine;
    std::unique_ptr<MacroEntryPort> port_;
    VSTGUI::COptionMenu* rowMenu_;
    VSTGUI::COptionMenu* insertMenu_;
    VSTGUI::COptionMenu* stepMenu_;
    std::vector<Ratio> approximations_;
    std::unique_ptr<std::array<Ratio, 128>> valuesClipboard_;
    TuningTableDragState drag_;
    int menuTarget_ = -1;
    int activeRow_ = -1;
    float pendingScroll = -1.0f;
};

} // namespace zirade
