#include "midi-client/engine/DumpMessages.h"

#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/WaldorfMessages.h"

namespace midiclient {

std::vector<SysexMessage> buildMtsDumpMessages(const TuningMessageInput& in, bool tet12) {
    std::vector<SysexMessage> messages;
    const int32_t kind = dumpKindForMode(in.settings.clamped().sysexMode);
    uint8_t buffer[kTuningSysexMaxBytes];
    if (kind != kTuningSingleNote) {
        if (size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer, nullptr, nullptr, tet12))
            messages.emplace_back(buffer, buffer + n);
        return messages;
    }
    int32_t start = 0;
    while (start < 128) {
        const int32_t before = start;
        if (size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer, &start, nullptr, tet12))
            messages.emplace_back(buffer, buffer + n);
        if (start <= before) break;
    }
    return messages;
}

std::vector<SysexMessage> buildWaldorfDumpMessages(const TuningMessageInput& in, bool tet12) {
    uint8_t buffer[kWaldorfDumpBytes];
    const size_t n = buildWaldorfDump(in, buffer, sizeof buffer, tet12);
    std::vector<SysexMessage> messages;
    if (n) messages.emplace_back(buffer, buffer + n);
    return messages;
}

std::vector<uint8_t> concatenateMessages(const std::vector<SysexMessage>& messages) {
    std::vector<uint8_t> bytes;
    for (const auto& m : messages) bytes.insert(bytes.end(), m.begin(), m.end());
    return bytes;
}

} // namespace midiclient
