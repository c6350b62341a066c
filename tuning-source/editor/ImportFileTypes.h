// The file types the import dialogs offer, in the order the dialogs list
// them, as file-selector records: the tuning source's scale, TUN, Scala scale
// and keyboard map, MIDI and MIDI SysEx. Built once; read-only (any thread).
#pragma once

#include "platform/vst2/VstStructs.h"

#include <array>

namespace zirade {

inline constexpr int kImportFileTypeCount = 6;
// The first five are taken as drops; SysEx is only ever written.
inline constexpr int kDroppableFileTypeCount = 5;

const std::array<VstFileType, kImportFileTypeCount>& importFileTypes();

} // namespace zirade
