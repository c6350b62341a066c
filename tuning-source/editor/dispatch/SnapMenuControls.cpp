// The snap menu of a ratio control ("Snap to ratio") and its best
// approximations: the macro ratio setting, the period or the ratio generator
// parameter whose menu is open becomes the ratio found or chosen.
#include "tuning-source/editor/dispatch/ScalePageControls.h"

#include <cmath>
#include <optional>

#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/SnapToRatio.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade {

using S = ScalePageControls;

namespace {

constexpr int kGeneratorCells = 100000, kGeneratorMenus = 1000000;

// The group and index of a ratio generator parameter's cell tag; nothing for
// any other tag.
std::optional<std::pair<int, int>> ratioGeneratorParam(EngineFace& engine, int tag) {
    // A cell tag is 100000 + 1000 * c + p, so 102003 gives c = 2 and p = 3. The bounds on c and p
    // are checked before the table is read, because a tag in the range need not belong to an
    // existing parameter.
    if (tag < kGeneratorCells || tag >= kGeneratorMenus) return std::nullopt;
    const int c = (tag - kGeneratorCells) / 1000, p = (tag - kGeneratorCells) % 1000;
    ScaleCreators* creators = (&engine.readouts().getScaleCreators());
    if (!creators || c >= creators->creatorCount() || p >= creators->numParams(c)) return std::nullopt;
    const int group = creators->paramGroup(c, p), index = creators->paramIndexInGroup(c, p);
    if (creators->tableEntry(group, index).kind != kCreatorParamRatio) return std::nullopt;
    return std::make_pair(group, index);
}

} // namespace

// Both menus end in the same post: the approximation menu takes its ratio from the entry's text,
// "Snap to ratio" computes one from the current value. The target is the control whose menu was
// opened, and a target of no known kind posts nothing.
void S::snapMenu(Call& call) {
    const bool approximation = call.tag == guiTag("kSnapMenuApprox");
    Ratio chosen;
    if (approximation) {
        auto* m = dynamic_cast<VSTGUI::COptionMenu*>(call.control);
        const long position = long(call.x);
        const char* title = m && position >= 0 && position < m->getNbEntries() ? m->getEntry(position) : nullptr;
        if (!title || !title[0]) return;
        chosen = parseRatio(title);
    } else if (int(call.x) != 0) {
        return; // "Snap to ratio" is the menu's one entry
    }
    const int target = ed_.menus().snapTargetTag();
    const bool period = target == guiTag("kScaleInfoPeriod");
    const bool macro = !period && isMacroIntervalTag(target, true);
    // The order matters: the generator lookup only runs for a tag that is neither the period nor a
    // macro interval.
    const auto generator = period || macro ? std::nullopt : ratioGeneratorParam(engine(), target);
    if (!period && !macro && !generator) return;

    ScaleRef scale = engine().scaleReads().getActiveScale();
    const int selected = ed_.selectedMacro();
    std::optional<Ratio> current;
    Ratio extra(-1.0, 1.0);
    if (generator) {
        // The generator's own value, as the current scale stores it.
        ScaleRef own = engine().scaleReads().getScale(currentScale());
        // The current scale may not exist, in which case the active one supplies the value. The
        // lock on it ends with this block, before the active scale is locked below, as both can be
        // the same scale.
        if (!own) own = scale;
        auto g = own.lock();
        current = g->creatorParamValue(generator->first, generator->second).ratio;
    }
    {
        auto s = scale.lock();
        if (period) {
            current = Ratio(s->periodNum(), s->periodDen());
        } else {
            // Whole periods may come as a factor of their own.
            if (s->isPeriodIntegral()) {
                extra = Ratio(s->periodNum(), s->periodDen());
                extra.reduce();
            }
        }
    }
    if (macro) {
        // Without a selected macro there is no row to read or to write.
        if (selected < 0) return;
        current = engine().readouts().getMacroInterval(selected, target, currentScale());
    }
    if (!current) return;
    if (!approximation) {
        if (current->isIntegral()) return;
        if (period) extra = Ratio(-1.0, 0.0);
        std::shared_ptr<const LIMConvert> convert = engine().scaleReads().getLIMConvert();
        const Ratio maxError = engine().snapPreferences().getSnapMaxError();
        // The allowed error is stored as a ratio but compared in the scale's units: 1.01 with 1200
        // units to a 2/1 period gives ln 1.01 * 1200 / ln 2, about 17.2 units.
        const double maxErrorUnits = std::log(maxError.value()) * convert->unitsPerPeriod /
                                     std::log(convert->periodNum / convert->periodDen);
        PrimeRows rows;
        if (!engine().snapPreferences().isPrimeTableDefault()) rows = PrimeRows(engine().snapPreferences().getGlobalPrimeTable());
        double num = current->num, den = current->den;
        // num and den go in as the current value and come back as the snapped one; an unchanged
        // result leaves without posting.
        if (snapToRatio(current->value(), engine().snapPreferences().getSnapPrimeLimit(), maxErrorUnits, engine().snapPreferences().getSnapTenneyHeight(),
                        int(engine().snapPreferences().getSnapCompoundLimit()), *convert, num, den, rows, extra, true,
                        5000) == SnapResult::Unchanged)
            return;
        chosen = Ratio(num, den);
    }
    // The parts are compared, not the value, so 2/1 chosen over a stored 4/2 still posts an edit.
    if (chosen.num == current->num && chosen.den == current->den) return;
    if (macro) {
        const int kRows = 146;
        // A selection from 146 up carries the current scale, a lower one -1; the row is the
        // remainder. So 150 posts row 4 with the scale and 4 posts row 4 with -1.
        const int listScale = selected >= kRows ? currentScale() : -1;
        post(makeMacroIntervalParamEDLEntry(listScale, selected % kRows, target, chosen.num, chosen.den));
    } else if (generator) {
        // The settle entry goes ahead of generator and period edits; a macro edit is posted
        // without one.
        postSettle();
        post(std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kParamChange, currentScale(), target,
                                                    chosen.num, chosen.den, 1));
    } else {
        postSettle();
        post(std::make_unique<PeriodEDLEntry>(currentScale(), chosen.num, chosen.den, 1));
    }
}

} // namespace zirade
