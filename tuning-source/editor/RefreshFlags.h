// The editor's nine refresh requests. Any thread raises one (compare and swap
// 0 -> 1); only the idle work clears it and does the work, so any number of
// requests between two ticks cost one refresh.
#pragma once

#include "Libraries/Framework/AtomicFlag.h"

namespace zirade {

struct RefreshFlags {
    AtomicFlag tableCellsDirty;
    AtomicFlag tableRowsReset;
    AtomicFlag tableRowsResetKeepScroll;
    AtomicFlag tableRowsRefresh;
    AtomicFlag creatorCellsDirty;
    AtomicFlag exportLocationsDirty;
    AtomicFlag macroControlsDirty;
    AtomicFlag tuningAdjustDirty;
    AtomicFlag graphUpdatePending;
};

} // namespace zirade
