// The engine as its editor sees it: a small context that hands out the parts
// the editor and the views use. The processing object makes one and keeps it
// for its lifetime; each part states its own thread rule.
#pragma once

#include "tuning-source/engine/common/EditPort.h"
#include "tuning-source/engine/common/EngineReadouts.h"
#include "tuning-source/engine/common/ParameterPort.h"
#include "tuning-source/engine/common/ScaleReads.h"
#include "tuning-source/engine/common/SnapPreferences.h"

namespace zirade {

class EngineFace {
public:
    virtual ~EngineFace() = default;

    virtual ScaleReads& scaleReads() = 0;
    virtual EditPort& edits() = 0;
    virtual ParameterPort& params() = 0;
    virtual SnapPreferences& snapPreferences() = 0;
    virtual EngineReadouts& readouts() = 0;

    // The same parts for a reader that holds the face as const.
    const ScaleReads& scaleReads() const { return const_cast<EngineFace*>(this)->scaleReads(); }
    const SnapPreferences& snapPreferences() const { return const_cast<EngineFace*>(this)->snapPreferences(); }
    const EngineReadouts& readouts() const { return const_cast<EngineFace*>(this)->readouts(); }
};

} // namespace zirade
