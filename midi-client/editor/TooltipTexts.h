// The tooltip text of each of the client's controls, some depending on the
// retuning method and the voice mode. Constant texts; any thread.
#pragma once

#include <cstdint>

namespace midiclient {

// method: plain kRetuningMethod; voiceMode: plain kVoiceMode. "" for a tag
// without a text.
const char* tooltipText(int32_t tag, int method, int voiceMode);

} // namespace midiclient
