/*
 * Builds a row's cells from the table's columns, choosing the widget by column kind. Parameter
 * columns take a second step: the tag gives the parameter number, the creators give its
 * definition, and the active scale gives its value. Each build throws the old cells away and
 * starts afresh, so pointers to cells do not survive it. Ratios and floats become normalised
 * control values, while integers keep their own range.
 */
#include "tuning-source/views/ScaleCreatorTableRow.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/TableColumn.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/ScaleCreatorTable.h"
#include "tuning-source/views/ScaleCreatorTableLinkButton.h"
#include "tuning-source/views/TuningDragAmounts.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr uint32_t kDisabledGrey = 0xff808080;
constexpr int kTableTextSize = 13;

// A ratio as a control value: (log2 r / 20 + 1) / 2; an unset ratio is 1/1.
float ratioValue(const Ratio& r) {
    // Written as negated comparisons so that NaN also fails them and ends at 0.5, the value of
    // 1/1.
    if (!(r.num > 0) || !(r.den > 0) || !std::isfinite(r.num / r.den)) return 0.5f;
    // Covers 20 octaves each way and clamps beyond: 2/1 gives (1 / 20 + 1) / 2 = 0.525, and 1/2
    // gives 0.475.
    return float(std::fmin(1.0, std::fmax(0.0, (std::log2(r.num / r.den) / 20.0 + 1.0) * 0.5)));
}

} // namespace

ScaleCreatorTableRow::ScaleCreatorTableRow(const CRect& size, CFrame* frame, long tag, CControlListener* listener,
                                           iWidgetEditor* editor, views::ScaleCreatorTable* t, const TTFont* font,
                                           float rowHeight, float cellGap, int rowIndex)
    : nTableRow(size, frame, tag, listener, editor, t, font, rowHeight, cellGap, rowIndex), creatorTable(t) {
    // The base built its own cells before this row existed.
    buildCells(tag);
}

ScaleCreatorTableRow::~ScaleCreatorTableRow() { creatorTable = nullptr; }

bool ScaleCreatorTableRow::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleCreatorTableRow") == 0) || nTableRow::isTypeOf(type);
}

void ScaleCreatorTableRow::buildCells(long newTag) {
    iControl::tag = int(newTag);
    removeAll(true);
    // The views were just removed and released, so the pointers left in cells must go too.
    cells.clear();
    if (!creatorTable) return;
    const int row = getRowIndex();
    // The current row is set only while the cells are made and returns to -1 below; leaving the
    // loop early by a return would keep it set.
    creatorTable->setCurrentRow(row);
    const float h = rowHeight - cellGap;
    for (const TableColumn& c : creatorTable->getColumns()) {
        // A column without width gets no cell, nor does a parameter that yields none, so an index
        // into cells need not match the column's index.
        if (c.width <= 0) continue;
        const CRect r(c.x, 0, c.x + c.width, h);
        const long t = c.tagFor(row);
        CView* cell = nullptr;
        switch (c.kind) {
        case 0:
            // Rows count from 0 but are numbered from 1 on screen.
            cell = new QuexTextLabel(r, std::to_string(row + 1).c_str(), font, c.alignment, kTableTextSize, c.colour);
            break;
        case 3: {
            auto* text = new CNameTTText(r, listener, t, editor, font, c.alignment, kTableTextSize, c.colour, false,
                                         1.0, 0.1, 0x2e6288, 0, 0, false);
            if (c.readOnly) {
                // A read-only name is disabled against editing yet keeps the normal text colour
                // instead of looking greyed out.
                text->setDisabledColour(c.colour);
                text->setDisabled(true);
            }
            cell = text;
            break;
        }
        case 4:
            cell = parameterCell(c, r, t);
            break;
        case 5:
            cell = new nSelector(r, listener, t, editor, font, kTableTextSize, c.colour, c.alignment, 2);
            break;
        case 6: {
            const CRect in(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
            auto* bypass = new nBypassButton(in, listener, t, font, c.colour, CColor{0, 0, 0, 0}, CColor{0, 0, 0, 0},
                                             int(widgets::standardFontSize));
            bypass->setOnColour(uint32_t(c.second));
            cell = bypass;
            break;
        }
        case 7: {
            const CRect in(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
            cell = new ScaleCreatorTableLinkButton(in, listener, t, font, c.colour, uint32_t(c.second));
            break;
        }
        default:
            cell = new QuexTextLabel(r, "", font, c.alignment, kTableTextSize, c.colour);
            break;
        }
        if (cell) cells.push_back(cell);
    }
    creatorTable->setCurrentRow(-1);
    // The cells are new after every build, so the table's wheel and cursor settings are passed on
    // again.
    setCellWheelIncrement(creatorTable->getCellWheelIncrement());
    setCursorCapture(creatorTable->getCursorCapture());
    for (CView* v : cells) {
        addView(v);
        v->setDirty(true);
    }
}

CView* ScaleCreatorTableRow::parameterCell(const TableColumn& c, const CRect& r, long tag) {
    ScaleCreators* creators = creatorTable->getCreators();
    // A null result makes buildCells leave the cell out.
    if (!creators || tag < 100000) return nullptr;
    const int g = creatorTable->getGenerator();
    // Only the last three digits above 100000 count: tag 103012 gives 3012 % 1000 = 12.
    const int p = int((tag - 100000) % 1000);
    const int group = creators->paramGroup(g, p);
    const int index = creators->paramIndexInGroup(g, p);
    const CreatorParamDef def = creators->tableEntry(group, index);
    const CreatorParam param = creators->param(g, p);
    // The definition's own default stands in when there is no active scale.
    CreatorValue value = def.def;
    if (Scale* scale = creators->activeScale ? creators->activeScale() : nullptr) {
        // Held just for reading the value; the widgets are built after the scale is unlocked.
        std::lock_guard<Scale> lock(*scale);
        value = scale->creatorParamValue(group, index);
    }
    CTTText* text = nullptr;
    switch (def.kind) {
    case kCreatorParamInt: {
        // Both ends count as steps: a range of 1 to 12 gives 12 - 1 + 1 = 12.
        const int lo = def.min.intValue, hi = def.max.intValue;
        text = new CTTText(r, listener, tag, editor, font, c.alignment, kTableTextSize, c.colour, false, def.step,
                           def.fineStep, uint32_t(c.second), 1.0f, hi - lo + 1, false);
        text->setMin(float(lo));
        text->setMax(float(hi));
        text->setSteps(1.0f, hi - lo + 1, float(def.extraSetting));
        text->setDefaultValue(float(value.intValue));
        text->setValue(float(value.intValue));
        break;
    }
    case kCreatorParamFloat: {
        // The text works on the normalised value here, so no minimum or maximum is set on it as
        // for integers.
        const float v = ParameterLaws::toNormalized(def.valueLaw, def.min.floatValue, def.max.floatValue,
                                                    value.floatValue);
        text = new CTTText(r, listener, tag, editor, font, c.alignment, kTableTextSize, c.colour, false, def.step,
                           def.fineStep, uint32_t(c.second), 0, 0, false);
        text->setDefaultValue(v);
        text->setValue(v);
        break;
    }
    case kCreatorParamRatio: {
        // Drag speeds come from the current tuning settings at the time of the build; the
        // definition's step and fineStep play no part for ratios.
        const TuningDragAmounts drag = currentTuningDragAmounts();
        auto* tuning = new CTuningTTText(r, listener, tag, editor, font, c.alignment, kTableTextSize, c.colour,
                                         uint32_t(c.second), drag.coarse, drag.fine);
        // Cut to fit, whole in its mouse-over tooltip.
        tuning->fitWithEllipsis = true;
        tuning->setDisplayMode(param.ratioEntry == 2 ? 1 : 0);
        tuning->setDisabledColour(kDisabledGrey);
        const float v = ratioValue(value.ratio);
        tuning->setDefaultValue(v);
        tuning->setValue(v);
        return tuning;
    }
    default:
        return nullptr;
    }
    text->setNumberColour(c.colour);
    // As with names, a read-only number is disabled but keeps its column colour; an editable one
    // turns grey if it is disabled later.
    if (c.readOnly) {
        text->setDisabledColour(c.colour);
        text->setDisabled(true);
    } else {
        text->setDisabledColour(kDisabledGrey);
    }
    return text;
}

} // namespace zirade
