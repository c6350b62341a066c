// Scale files beside the ScaleDefinition members: the linear keyboard map and
// the caption of import alerts.
#pragma once

#include "tuning-source/model/ScaleDefinition.h"

#include <string>

namespace zirade {

inline constexpr const char* kScaleFileAlertCaption = "QuexSound Sorvane";

// A .kbm file with map size 0 (a linear mapping over the scale).
bool writeLinearKbmFile(const ScaleDefinition& def, const std::string& path);
// The .kbm written beside a chosen .scl path: the extension of the file-name
// part replaced by ".kbm", added when there is none, in the same folder.
std::string kbmCompanionPath(const std::string& sclPath);

} // namespace zirade
