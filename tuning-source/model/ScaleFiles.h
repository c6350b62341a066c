// Scale files beside the ScaleDefinition members: the linear keyboard map and
// the caption of import alerts.
#pragma once

#include "tuning-source/model/ScaleDefinition.h"

#include <string>

namespace zirade {

inline constexpr const char* kScaleFileAlertCaption = "QuexSound Sorvane";

// A .kbm file with map size 0 (a linear mapping over the scale).
bool writeLinearKbmFile(const ScaleDefinition& def, const std::string& path);

} // namespace zirade
