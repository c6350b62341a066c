// The messages of one whole tuning dump, as the client sends them and as
// "Export SysEx..." writes them. Any thread; allocates the message bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "midi-client/engine/TuningMessageInput.h"

namespace midiclient {

using SysexMessage = std::vector<uint8_t>;

// The largest dump: 128 single-note messages (limit 1), or one message of at
// most a bulk dump's 409 bytes. Event lists that carry dumps are sized for it.
constexpr int32_t kMaxDumpMessages = 128;
constexpr int32_t kMaxDumpMessageBytes = 409;

// MIDI Tuning Standard dump of the settings' sysex mode ("Bulk+Single" gives
// the bulk form; "Single Note" as many messages as the single-note limit needs).
std::vector<SysexMessage> buildMtsDumpMessages(const TuningMessageInput& in, bool tet12 = false);
// One Waldorf full dump.
std::vector<SysexMessage> buildWaldorfDumpMessages(const TuningMessageInput& in, bool tet12 = false);
// The bytes of a .syx file: the messages one after the other.
std::vector<uint8_t> concatenateMessages(const std::vector<SysexMessage>& messages);

} // namespace midiclient
