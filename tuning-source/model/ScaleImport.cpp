// Importing a .scl (with its .kbm) or .tun file into a Scale.
#include "tuning-source/model/Scale.h"

namespace zirade {

// The definition's import reads, repairs the map and computes the key
// frequencies once; here only the scale's own tables follow from it.
bool Scale::importScaleFile(const std::string& path) {
    if (!scaleDef.importFile(path))
        return false;
    macros.clear(true);
    autoMappingTag_ = -1;
    autoMappingNumOctaves_ = 0;
    mappingFrozen_ = false;
    tonicLinked_ = false;
    sourcePath_ = path;
    sortMode_ = kSortStep;
    sortUp_ = false;
    refresh(kRefreshMappedKeys | kRefreshGraph | kRefreshStepTable | kRefreshSortOrder);
    saved_ = scaleDef;
    setTuningFlag(false);
    setMappingFlag(false);
    return true;
}

} // namespace zirade
