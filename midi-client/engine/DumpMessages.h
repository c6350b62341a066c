// The messages of one whole tuning dump, as the client sends them and as
// "Export SysEx..." writes them. Any thread; the DumpBuffer forms allocate
// nothing (the audio thread's), the vector forms allocate.
#pragma once

#include <cstdint>
#include <vector>

#include "midi-client/engine/DumpBuffer.h"
#include "midi-client/engine/TuningMessageInput.h"
#include "midi-client/engine/TuningSysex.h"

namespace midiclient {

using SysexMessage = std::vector<uint8_t>;

// The largest dump: 128 single-note messages (limit 1), or messages of at most
// one single-note change at limit 127. Event lists that carry dumps are sized for it.
constexpr int32_t kMaxDumpMessages = static_cast<int32_t>(DumpBuffer::kMaxMessages);
constexpr int32_t kMaxDumpMessageBytes = static_cast<int32_t>(kTuningSysexMaxBytes);

// MIDI Tuning Standard dump of the settings' sysex mode ("Bulk+Single" gives
// the bulk form; "Single Note" as many messages as the single-note limit needs).
std::vector<SysexMessage> buildMtsDumpMessages(const TuningMessageInput& in, bool tet12 = false);
void buildMtsDump(const TuningMessageInput& in, bool tet12, DumpBuffer& out);
// One Waldorf full dump.
std::vector<SysexMessage> buildWaldorfDumpMessages(const TuningMessageInput& in, bool tet12 = false);
void buildWaldorfDump(const TuningMessageInput& in, bool tet12, DumpBuffer& out);
// The bytes of a .syx file: the messages one after the other.
std::vector<uint8_t> concatenateMessages(const std::vector<SysexMessage>& messages);

} // namespace midiclient
