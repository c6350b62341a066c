// The snap menu's "Best approximations": the engine's snap settings applied
// to one ratio, in the order the search gives them.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <cmath>

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/SnapToRatio.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

// Rebuilds everything after the menu's first entry, which stays, so repeated calls don't pile up
// sub-menus.
void EditorMenus::addBestApproximationsMenu(const Ratio& ratio, bool respectPeriod) {
    COptionMenu* menu = staticMenu(guiTag("kGUISnapMenu"));
    if (!menu) return;
    while (menu->getNbEntries() > 1) menu->removeEntry(menu->getNbEntries() - 1);
    EngineFace& engine = ed_.engine();

    // Approximations may carry whole periods as a factor of their own.
    Ratio allowed(-1.0, 1.0);
    // The factor stays at -1/1 unless it is asked for, a scale is active and that scale's period
    // is integral.
    if (respectPeriod)
        if (ScaleRef active = engine.scaleReads().getActiveScale()) {
            double num = 0, den = 0;
            bool whole = false;
            {
                // The scale's lock covers just these three reads and is released before the engine
                // is asked for anything else.
                auto s = active.lock();
                num = s->periodNum();
                den = s->periodDen();
                whole = s->isPeriodIntegral();
            }
            if (whole) allowed.set(num, den);
        }

    // Holding the shared pointer keeps the conversion alive through the search.
    std::shared_ptr<const LIMConvert> convert = engine.scaleReads().getLIMConvert();
    const Ratio maxError = engine.snapPreferences().getSnapMaxError();
    // Converts the error ratio into the measure's units: with 1200 units to a 2/1 period, an error
    // of 2^(50/1200) becomes 50.
    const double maxErrorUnits =
        std::log(maxError.value()) * convert->unitsPerPeriod / std::log(convert->periodNum / convert->periodDen);
    PrimeRows rows;
    if (!engine.snapPreferences().isPrimeTableDefault()) rows = PrimeRows(engine.snapPreferences().getGlobalPrimeTable());
    // The search gets the quotient, so 4/2 and 2/1 ask for the same approximations.
    const std::vector<RatioApproximation> found =
        findRatioApproximations(ratio.num / ratio.den, engine.snapPreferences().getSnapPrimeLimit(), maxErrorUnits,
                                engine.snapPreferences().getSnapTenneyHeight(), int(engine.snapPreferences().getSnapCompoundLimit()), *convert, rows, allowed);
    // Without results no empty sub-menu is added.
    if (found.empty()) return;
    ValueMenu* sub = newMenu(guiTag("kSnapMenuApprox"), kNoChecks);
    for (const RatioApproximation& a : found) {
        MenuEntryValue value;
        value.num = a.num;
        value.den = a.den;
        addEntry(sub, a.toString(), &value);
    }
    addSubMenu(menu, sub, "Best approximations");
}

} // namespace zirade
