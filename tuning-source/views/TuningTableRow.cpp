/*
 * Builds and refreshes one row of the tuning table and draws a disc on it while its step sounds.
 * Building or updating looks up the step shown at the row's index, lets the base class make its
 * cells, then swaps in the step label and tuning text cells, tags them by step and fills them from
 * the active scale. Selection only recolours the step label. Drawing paints the base row first and
 * the disc over it, from an image kept between draws.
 */
#include "tuning-source/views/TuningTableRow.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/TableColumn.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/TuningTable.h"
#include "tuning-source/views/TuningTableSteps.h"

using namespace VSTGUI;

namespace zirade {

namespace {

constexpr long kMacroAdjustmentTag = 582;
constexpr long kKeyCellBase = tags::kTonicKey;

// The key column is left out: its cells keep the class the base row made, and take a row number
// rather than a scale value.
bool isTuningColumn(const TableColumn& c) {
    return c.kind == 4 && (c.tagBase == kRatioCellBase || c.tagBase == kLogCellBase || c.tagBase == kFreqCellBase ||
                           c.tagBase == kIntervalCellBase || c.tagBase == kMacroAdjustmentTag);
}

// (f - 0.001) / 21999.999: a reference frequency as a control value.
float normalisedFrequency(double f) { return float((f - 0.001) / 21999.999); }

// The STEP cell, recoloured with its row's selection as the table's labels are.
class StepCell : public StepLabel {
public:
    using StepLabel::StepLabel;
    void setColour(uint32_t c) {
        // Selection and refresh both set the colour, so an unchanged one must not cause a redraw.
        if (c == colour) return;
        colour = c;
        setDirty(true);
    }
};

// The disc's colour (198, 175, 139); the disc renderer takes red in the lowest byte.
constexpr uint32_t kSoundingDisc = 0xFF8BAFC6u;

// A missing preference counts as coarse, as does any text other than exactly "Fine".
bool fineByDefault() {
    const std::optional<std::string> v = QuexGlobalPreferences::instance().getString("Default Tuning Adjust");
    return v && *v == "Fine";
}

} // namespace

TuningTableRow::TuningTableRow(const CRect& size, CFrame* frame, CControlListener* listener, iWidgetEditor* editor,
                               TuningTable* t, const TTFont* font, float rowHeight, float cellGap, int rowIndex)
    : nTableRow(size, frame, -1, listener, editor, t, font, rowHeight, cellGap, rowIndex), tuningTable(t) {}

TuningTableRow::~TuningTableRow() {
    if (disc) disc->forget();
}

bool TuningTableRow::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "TuningTableRow") == 0) || nTableRow::isTypeOf(type);
}

// With a size of 12, step 7 gives "7", or "7*" when edited, and step 12 gives "PERIOD" or
// "PERIOD*". Step 0 returns before the star is added, so the tonic never shows one.
std::string TuningTableRow::stepLabelText(int step, int size, bool edited) {
    if (step == 0) return "TONIC";
    std::string text = step == size ? "PERIOD" : std::to_string(step);
    if (edited) text += "*";
    return text;
}

// Rounded up to whole pixels: a scale of 1.25 gives 7.5, so 8. The result serves to notice that
// the kept image no longer fits.
int TuningTableRow::soundingDiscPixels(float scale) { return int(std::ceil(6.0f * scale)); }

// A square of 6.5 units centred slightly below the middle: a row at top 100 with height 20 has its
// middle at 110 and the disc from 107.5 to 114.
CRect TuningTableRow::soundingDiscRect(const CRect& row, float rowHeight) {
    const CCoord middle = row.top + rowHeight / 2;
    return CRect(row.left + 9, middle - 2.5, row.left + 15.5, middle + 4);
}

void TuningTableRow::drawRect(CDrawContext* context, const CRect& updateRect) {
    nTableRow::drawRect(context, updateRect);
    auto* gl = dynamic_cast<CGLContext*>(context);
    if (!gl || isHidden() || !tuningTable) return;
    contentScale = gl->drawScale;
    if (step < 0 || !tuningTable->isStepSounding(step)) return;
    const int pixels = soundingDiscPixels(contentScale);
    // The image is kept across frames and rendered anew only when its pixel size or the context's
    // scale differs, so a sounding row doesn't render one per draw.
    if (disc && (discPixels != pixels || madeForOtherScale(disc, context))) {
        disc->forget();
        disc = nullptr;
    }
    if (!disc) {
        // Filled: frame and fill in the one colour.
        disc = renderBorderedDiscDIB(context, 6, 6, 3, kSoundingDisc, kSoundingDisc, 0);
        discPixels = pixels;
    }
    // Table coordinates: the row's rectangle is its place in the table.
    if (disc) disc->draw(context, soundingDiscRect(size, rowHeight));
}

void TuningTableRow::setSelected(bool on) {
    nTableRow::setSelected(on);
    colourStepLabel();
}

void TuningTableRow::colourStepLabel() {
    const auto cols = cellColumns();
    // A selected text colour of 0 means none is set, and the label then keeps its column's colour
    // even when selected.
    const uint32_t sel = table ? table->getSelectedTextColour() : 0;
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i)
        if (auto* label = dynamic_cast<StepCell*>(cells[i])) label->setColour(isSelected() && sel ? sel : cols[i]->colour);
}

void TuningTableRow::buildCells(long) {
    // The tuning table calls this before its own members exist (the base constructor).
    const int row = getRowIndex();
    // The display order can be shorter than the row index, so a row past its end gets step -1: no
    // tags, no disc and no values.
    step = tuningTable && row >= 0 && size_t(row) < tuningTable->rowToStep().size()
               ? tuningTable->rowToStep()[size_t(row)]
               : -1;
    nTableRow::buildCells(step >= 0 ? kRatioCellBase + step : -1);
    if (tuningTable) tuneCells();
}

void TuningTableRow::updateCells(long) {
    const int row = getRowIndex();
    // The step is looked up again because the same row can show another step after the order
    // changes.
    step = tuningTable && row >= 0 && size_t(row) < tuningTable->rowToStep().size()
               ? tuningTable->rowToStep()[size_t(row)]
               : -1;
    nTableRow::updateCells(step >= 0 ? kRatioCellBase + step : -1);
    if (tuningTable) tuneCells();
}

// Can run repeatedly on the same cells: the type checks replace a cell only the first time, while
// tags, disabled state and values are renewed on each pass.
void TuningTableRow::tuneCells() {
    if (step < 0) return;
    const auto cols = cellColumns();
    const bool fine = fineByDefault();
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        const TableColumn& c = *cols[i];
        if ((c.kind == 0 || c.kind == 1) && !dynamic_cast<StepLabel*>(cells[i])) {
            // The step number is handed over to the drawing pass, which may run on the render thread.
            auto* label = new StepCell(cells[i]->getViewSize(), "", font, c.alignment, int(widgets::smallFontSize),
                                       c.colour);
            removeView(cells[i], true);
            // The slot must point to the new view, since the later loops reach the cells through
            // it and not through the view list.
            cells[i] = label;
            addView(label);
            label->setDirty(true);
            continue;
        }
        if (isTuningColumn(c) && !dynamic_cast<CTuningTTText*>(cells[i])) {
            const bool macro = c.tagBase == kMacroAdjustmentTag;
            const bool tonicFreq = step == 0 && c.tagBase == kFreqCellBase;
            // The preference swaps the two speeds: coarse is 0.05 and fine 0.0005 by default, the
            // reverse with "Fine". The tonic's frequency and the macro column override both and
            // ignore it.
            double coarse = fine ? 0.0005 : 0.05, fineSpeed = fine ? 0.05 : 0.0005;
            if (tonicFreq) coarse = 0.1, fineSpeed = 0.001;
            if (macro) coarse = 1.0, fineSpeed = 0.1;
            const uint32_t number = macro ? 0xff808080 : 0xff8bafc6, unit = macro ? 0xff808080 : 0xff4ca0df;
            auto* text = new CTuningTTText(cells[i]->getViewSize(), listener, c.tagFor(0), editor, font, c.alignment,
                                           int(widgets::smallFontSize), number, unit, coarse, fineSpeed);
            // The ratio, frequency, interval and macro texts are cut to fit, whole in their tooltip.
            text->fitWithEllipsis = c.tagBase != kLogCellBase;
            removeView(cells[i], true);
            cells[i] = text;
            addView(text);
            text->setDirty(true);
        }
        auto* ctl = dynamic_cast<CControl*>(cells[i]);
        if (c.kind == 0 || c.kind == 1) continue;
        if (!ctl || !c.tagPerRow || c.tagBase < 0) continue;
        // Tags follow the step, not the row: step 3 has the column's base plus 3 wherever sorting
        // puts it, so an edit reaches the right step.
        ctl->setTag(c.tagBase + step);
        if (auto* d = dynamic_cast<nCanDisable*>(cells[i])) {
            // The tonic has a frequency to edit, no ratio, unit or interval of its own.
            const bool tonicFixed = step == 0 && c.tagBase != kFreqCellBase;
            d->setDisabled(c.readOnly || tonicFixed || tuningTable->isDisabled());
        }
    }
    colourStepLabel();
    refreshFromScale();
}

void TuningTableRow::refreshFromScale() {
    if (step < 0 || !tuningTable) return;
    EngineFace* engine = tuningTable->getEngine();
    // Used when there is no active scale: rows run from step 0 to the size, so 13 rows mean size
    // 12.
    int size = tuningTable->getRowCount() - 1;
    bool edited = false;
    float value = 0.5f, saved = 0.5f, freq = 0.f, savedFreq = 0.f;
    if (engine)
        if (ScaleRef s = engine->scaleReads().getActiveScale()) {
            // The lock ends with this block. Everything needed is copied out first, so no cell is
            // touched while the scale is held.
            auto scale = s.lock();
            size = scale->getSize();
            // Scale steps are indexed from 0 without the tonic, so step 12 reads index 11. Step 0
            // fails the test and keeps the neutral 0.5.
            if (step >= 1 && step <= size) {
                edited = !scale->isStepUnchanged(step - 1);
                value = float(scale->stepNormalized(step - 1));
                saved = float(scale->savedStepNormalized(step - 1));
            }
            // A reference of 440 becomes 439.999 / 21999.999, about 0.02.
            freq = normalisedFrequency(scale->getRefFreq());
            savedFreq = normalisedFrequency(scale->savedDefinition().reffreq);
        }
    const auto cols = cellColumns();
    // The row stays current while the cells take their values, and is set back to -1 after the
    // loop. An early return between the two would leave it set.
    tuningTable->setCurrentRow(getRowIndex());
    for (size_t i = 0; i < cols.size() && i < cells.size(); ++i) {
        const TableColumn& c = *cols[i];
        if (c.kind == 0 || c.kind == 1) {
            if (auto* l = dynamic_cast<QuexTextLabel*>(cells[i]))
                l->setPendingText(stepLabelText(step, size, edited).c_str());
            continue;
        }
        auto* ctl = dynamic_cast<CControl*>(cells[i]);
        if (!ctl) continue;
        if (c.tagBase == kKeyCellBase || c.tagBase == kMacroAdjustmentTag) {
            // Their texts come from the row the editor is told of.
            ctl->setValue(float(getRowIndex()));
            continue;
        }
        if (!isTuningColumn(c)) continue;
        const bool tonicFreq = step == 0 && c.tagBase == kFreqCellBase;
        // The saved value becomes the cell's default, so default and value differ once the step is
        // edited. The step's ratio, log, interval and frequency cells share one normalised value;
        // only the tonic's frequency cell uses the reference frequency.
        ctl->setDefaultValue(tonicFreq ? savedFreq : saved);
        ctl->setValue(tonicFreq ? freq : value);
    }
    tuningTable->setCurrentRow(-1);
}

} // namespace zirade
