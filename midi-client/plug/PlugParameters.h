// The client's parameter records, the enum text that names them in the state,
// and their display texts. Constant tables and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Libraries/Plugin/PlugBase.h"
#include "midi-client/engine/ClientParameters.h"

namespace midiclient {

constexpr int32_t kNumPrograms = 1;
// The tag whose display text is the chosen MIDI output port's name.
constexpr int32_t kMidiOutTag = 507;

// The 38 records, in parameter order.
const PlugParameter* parameterRecords();
// "kBypass=0, kRetuningMethod, ..., kNumParams, kNumPrograms=1, kGUIABSwitch=500, ...,
// kGUIFrame": the parameters, then the editor's GUI tags (GuiTags.h).
const char* parameterEnumText();

// The client's own text of a parameter at plain value v, written into text
// (size bytes). False when the framework's default text applies.
// alternative: device ids in hexadecimal. sysexMode: the current sysex mode,
// which decides how bank 0 reads.
bool clientParameterText(int32_t index, float v, bool alternative, int32_t sysexMode, char* text, std::size_t size);

} // namespace midiclient
