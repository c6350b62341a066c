#include "tuning-source/editor/TuningTableNotices.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"

namespace zirade {

void TuningTableNotices::queueCommand(int harmonic, int step, int kind) { ed_.queueCommand(harmonic, step, kind); }

void TuningTableNotices::updateGraphTooltip() { ed_.postEntry(makeEDLEntry(EDLKind::kGraphTooltip, 0)); }

bool TuningTableNotices::showSelectedHarmonics() const { return ed_.viewSettings().showSelectedHarmonics.load(); }

bool TuningTableNotices::isStepSounding(int step) const {
    // The scale side answers for degrees 0 .. size - 1, so the period never sounds.
    return ed_.engine().scaleReads().isStepSounding(step);
}

} // namespace zirade
