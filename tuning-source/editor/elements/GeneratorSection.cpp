/*
 * Builds one page per scale generator, with a labelled control for each parameter shown outside
 * the table and, where the generator has a table layout, a table view. buildGeneratorSection
 * drives the work: for each generator it reads the drag steps, adds the table, then asks
 * buildParam for the controls and puts step arrows beside menus. Defaults from the parameter table
 * are converted to the controls' 0..1 range on the way. Tags are computed from the generator and
 * parameter index, so a tag alone tells which parameter a control belongs to.
 */
#include "tuning-source/editor/elements/GeneratorSection.h"
#include "tuning-source/editor/elements/ElementColours.h"

#include <cmath>
#include <string>
#include <strings.h>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleCreatorTable.h"

using namespace VSTGUI;
using namespace zirade::elementcolours;

namespace zirade {

namespace {


// A ratio as the 0..1 value of a ratio control: 2^((2x - 1) * 20) is the ratio.
float ratioToNormalised(const Ratio& r) {
    // A zero denominator counts as the ratio 1. The test below sends zero, negative and NaN values
    // to 0.5, which is also the position of 1/1, before log2 can see them.
    const double v = r.den != 0 ? r.num / r.den : 1.0;
    if (!(v > 0)) return 0.5f;
    // Inverse of the formula above: 3/2 has log2 0.585, so x is (0.585 / 20 + 1) / 2 = 0.5146. The
    // ends 0 and 1 stand for 2^-20 and 2^20, and ratios beyond them are clamped.
    const double x = (std::log2(v) / 20.0 + 1.0) / 2.0;
    return float(std::fmin(1.0, std::fmax(0.0, x)));
}

// Linear position of v between lo and hi, clamped: 3 in 1..5 gives 0.5. An empty or reversed range
// gives 0, which avoids dividing by zero.
float spanToNormalised(double v, double lo, double hi) {
    if (!(hi > lo)) return 0.0f;
    return float(std::fmin(1.0, std::fmax(0.0, (v - lo) / (hi - lo))));
}

void addTable(CGViewContainer* page, ScaleCreators& creators, int g, const CreatorTableLayout& t, PlugEd* editor,
              CControlListener* listener, CFrame* frame, const TTFont* font) {
    const CRect area(t.x, t.y, t.x + t.width, t.y + t.height);
    auto* container = new nTableContainer(area, frame, -1, listener, font, 25.0f, 4.0f, fromWord(kTableBand));
    // Relative to the container, not the page. Starting 25 down leaves a strip at the top of the
    // container that the table does not cover.
    const CRect below(0, 25, t.width, t.height);
    auto* table = new views::ScaleCreatorTable(below, frame, -1, listener, editor, font, t.rows, &creators, g);
    container->setTable(table);
    table->setMargins(8, 2, 8, 2);
    table->setColumnSettings(t.option);
    table->setRowCount(t.rows);
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const CreatorTableColumn& col = t.columns[c];
        // The heading and header tag lists may be shorter than the column list. A missing heading
        // becomes empty text, and a missing tag becomes -1, which makes the heading inactive.
        const char* heading = c < t.headings.size() ? t.headings[c].c_str() : "";
        const long headingTag = c < t.headerTags.size() ? t.headerTags[c] : -1;
        const bool active = headingTag != -1;
        const int pos = int(c);
        // A column bound to a parameter uses that parameter's tag as its base: generator 2,
        // parameter 3 gives 102003. A negative index means no parameter and gives -1.
        const int tagBase = col.paramIndex >= 0 ? int(generatorParamTag(g, col.paramIndex)) : -1;
        switch (col.kind) {
        case 0:
            container->addRowNumberColumnWithHeading(heading, pos, col.x, col.width, col.textColour, col.option1, 0,
                                                     active, headingTag);
            break;
        case 4:
            container->addValueColumnWithHeading(heading, pos, col.x, col.width, tagBase, false, col.textColour,
                                                 col.backColour, col.option1, true, active, headingTag);
            break;
        case 6:
            container->addToggleColumnWithHeading(heading, pos, col.x, col.width, tagBase, false, col.textColour,
                                                  col.backColour, true, active, headingTag);
            break;
        case 7:
            container->addLinkColumnWithHeading(heading, pos, col.x, col.width, tagBase, false, col.textColour,
                                                col.backColour, true, active, headingTag);
            break;
        // A column of any other kind is left out. Later columns still pass their layout index as
        // position, so the positions can have gaps.
        default:
            break;
        }
    }
    table->setRowCount(t.rows);
    table->requestRebuild(false);
    container->addView(table);
    page->addView(container);
}

// Null when the row holds another type of control, so callers test the result before setting
// values.
CTTText* innerText(nQuexControlText* row) { return dynamic_cast<CTTText*>(row->getControl()); }

// One shown parameter's control, or null for a kind and style the section does not handle.
CView* buildParam(ScaleCreators& creators, int g, int i, const CreatorParam& p, const CreatorParamDef& d,
                  const TuningDragSteps& steps, iWidgetEditor* we, CControlListener* listener, CFrame* frame,
                  const TTFont* font, bool& skipNext) {
    const CRect r(p.x, p.y, p.x + p.width, p.y + p.height);
    const long tag = generatorParamTag(g, i);
    const char* label = p.name.c_str();
    const float colon = p.labelWidth;
    const float fs = widgets::standardFontSize;
    (void)creators;

    if (d.kind == kCreatorParamFloat) {
        auto* row = new nQuexControlText(r, listener, tag, frame, we, font, label, d.unit.empty() ? 0 : 1, nullptr,
                                         false, 0, 0, colon, -1, fs);
        if (CTTText* t = innerText(row)) {
            const float v = spanToNormalised(d.def.floatValue, d.min.floatValue, d.max.floatValue);
            t->setDefaultValue(v);
            t->setValue(v);
            t->setDragSpeeds(d.step, d.fineStep);
            t->setNumberColour(kGrey);
        }
        return row;
    }
    if (d.kind == kCreatorParamRatio && p.display == kCreatorDisplayGenerator) {
        // One row edits two parameters. Because generatorParamTag rises by one per index, tag + 1
        // is the tag of the next parameter of the same generator.
        auto* row = new nQuexTuningControlText(r, listener, tag, frame, we, font, label, colon, 8, tag + 1);
        if (auto* dual = dynamic_cast<nDualCTuningTTText*>(row->getControl())) {
            const float v = ratioToNormalised(d.def.ratio);
            dual->setDefaultValues(v);
            dual->setValues(v);
            dual->setDragSpeeds(steps.plain, steps.modifier);
            if (CTTText* first = dual->getFirst()) {
                first->setDisplayMode(0);
                first->setNumberColour(kGrey);
            }
            if (CTTText* second = dual->getSecond()) {
                second->setDisplayMode(1);
                second->setNumberColour(kGrey);
            }
        }
        skipNext = true; // the dual text shows the next parameter
        return row;
    }
    if (d.kind == kCreatorParamRatio && p.display == kCreatorDisplayPanel) {
        auto* row = new nQuexTuningControlText(r, listener, tag, frame, we, font, label, colon, 5, -1);
        if (CTTText* t = innerText(row)) {
            const float v = ratioToNormalised(d.def.ratio);
            t->setDefaultValue(v);
            t->setValue(v);
            t->setDragSpeeds(steps.plain, steps.modifier);
            // Uses the two display modes of the dual text above: a ratioEntry of 2 picks the mode
            // of its second half, any other value that of its first.
            t->setDisplayMode(p.ratioEntry == 2 ? 1 : 0);
            t->setNumberColour(kGrey);
        }
        return row;
    }
    if (d.kind == kCreatorParamInt && p.display == kCreatorDisplayPanel) {
        const int lo = d.min.intValue, hi = d.max.intValue;
        // Both ends count: 1..5 has 5 values, so the step is 1/4 = 0.25 and a default of 3 sits at
        // 0.5. A range of one value gets step 0 instead of a division by zero.
        const int count = hi - lo + 1;
        const float v = spanToNormalised(d.def.intValue, lo, hi);
        const float step = count > 1 ? 1.0f / float(count - 1) : 0.0f;
        nQuexControlText* row = nullptr;
        switch (d.control) {
        case kCreatorControlValue:
            row = new nQuexControlText(r, listener, tag, frame, we, font, label, d.unit.empty() ? 0 : 1, nullptr,
                                       false, step, count, colon, -1, fs);
            break;
        case kCreatorControlItems:
            row = new nQuexControlText(r, listener, tag, frame, we, font, label, 4, nullptr, false, step, count,
                                       colon, -1, fs);
            break;
        case kCreatorControlMenu:
            // The menu button has a tag from its own range, so it can be told from the value text:
            // for generator 2, parameter 3, the text has 102003 and the button 1002003.
            row = new nQuexControlText(r, listener, tag, frame, we, font, label, 6, nullptr, false, step, count,
                                       colon, generatorMenuTag(g, i), fs);
            break;
        default:
            return nullptr;
        }
        if (CTTText* t = innerText(row)) {
            t->setDefaultValue(v);
            t->setValue(v);
            // Only the plain value style takes the drag steps of the parameter table; the item and
            // menu styles are left as constructed.
            if (d.control == kCreatorControlValue) t->setDragSpeeds(d.step, d.fineStep);
            t->setNumberColour(kGrey);
        }
        return row;
    }
    return nullptr;
}

// The step arrows of a menu parameter, at the right end of its row.
void addArrows(CGViewContainer* page, const CreatorParam& p, long tag, CControlListener* listener,
               const TTFont* font) {
    const double right = p.x + p.width, top = p.y;
    const char* texts[2] = {"<", ">"};
    for (int k = 0; k < 2; ++k) {
        // Two buttons, 14 wide, end flush with the row: with right at 200 they cover 172..186 and
        // 186..200. Both carry the same tag, so the tag does not tell the direction.
        const CRect r(right - 28 + 14 * k, top, right - 14 + 14 * k, top + 20);
        page->addView(new nTTKickButton(r, listener, tag, font, texts[k], widgets::standardFontSize, 0xFF8BAFC6,
                                        kGrey, 1));
    }
}

} // namespace

// The preference swaps the two steps, so both stay reachable with the modifier. A null preference
// takes the coarse pair, like any text other than "Fine".
TuningDragSteps tuningDragSteps(const char* preference) {
    if (preference && strcasecmp(preference, "Fine") == 0) return {0.0005, 0.05};
    return {0.05, 0.0005};
}

TuningDragSteps currentTuningDragSteps() {
    // Kept in a local so that the text outlives the pointer passed on below. An unset preference
    // is passed as null.
    const std::optional<std::string> value = QuexGlobalPreferences::instance().getString("Default Tuning Adjust");
    return tuningDragSteps(value ? value->c_str() : nullptr);
}

CGViewContainer* buildGeneratorSection(ScaleCreators& creators, PlugEd* editor, iWidgetEditor* we, const CRect& rect,
                                       CControlListener* listener, CFrame* frame, const TTFont* font) {
    auto* section = new CGViewContainer(rect, frame);
    section->setTransparency(true);
    // Pages are placed in the section's own coordinates. They all cover the same area and share
    // one tag, so the index g is what distinguishes them.
    const CRect local(0, 0, rect.getWidth(), rect.getHeight());
    for (int g = 0; g < creators.creatorCount(); ++g) {
        auto* page = new nPage(local, frame, tags::kGUIScaleCreator, g);
        const TuningDragSteps steps = currentTuningDragSteps();
        ScaleCreator* creator = creators.creator(g);
        if (const CreatorTableLayout* t = creator ? creator->tableLayout() : nullptr)
            addTable(page, creators, g, *t, editor, listener, frame, font);
        const int count = creators.numParams(g);
        for (int i = 0; i < count; ++i) {
            const CreatorParam p = creators.param(g, i);
            if (p.display == kCreatorDisplayCell) continue; // shown in the table, not as a control
            // The position, label and display style come from param; the kind, range and default
            // come from this entry, which is addressed by group and index within the group, not by
            // i.
            const CreatorParamDef d = creators.tableEntry(creators.paramGroup(g, i), creators.paramIndexInGroup(g, i));
            bool skipNext = false;
            if (CView* control = buildParam(creators, g, i, p, d, steps, we, listener, frame, font, skipNext)) {
                page->addView(control);
                if (d.kind == kCreatorParamInt && d.control == kCreatorControlMenu)
                    addArrows(page, p, generatorArrowTag(g, i), listener, font);
            }
            // The dual text already covers parameter i + 1. Without this step that parameter could
            // get a second control with the same tag.
            if (skipNext) ++i;
        }
        section->addView(page);
    }
    return section;
}

} // namespace zirade
