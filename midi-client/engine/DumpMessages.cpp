/*
 * Collects the messages of a whole tuning dump, in MIDI Tuning Standard or Waldorf form. The two
 * DumpBuffer builders do the work with a stack buffer for each message; the vector forms run the
 * same builders on a temporary DumpBuffer and copy the result out. Both builders clear the output
 * first, so a message builder that returns 0 bytes leaves no stale messages behind.
 */
#include "midi-client/engine/DumpMessages.h"

#include <memory>

#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/WaldorfMessages.h"

namespace midiclient {

void buildMtsDump(const TuningMessageInput& in, bool tet12, DumpBuffer& out) {
    out.clear();
    const int32_t kind = dumpKindForMode(in.settings.clamped().sysexMode);
    uint8_t buffer[kTuningSysexMaxBytes];
    if (kind != kTuningSingleNote) {
        if (size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer, nullptr, nullptr, tet12)) out.add(buffer, n);
        return;
    }
    // Each pass builds one message and lets buildTuningSysex move start on to the next key to
    // send, until all 128 are covered.
    int32_t start = 0;
    while (start < 128) {
        const int32_t before = start;
        if (size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer, &start, nullptr, tet12)) out.add(buffer, n);
        // Without progress in start the loop would never end.
        if (start <= before) break;
    }
}

void buildWaldorfDump(const TuningMessageInput& in, bool tet12, DumpBuffer& out) {
    out.clear();
    uint8_t buffer[kWaldorfDumpBytes];
    if (const size_t n = buildWaldorfDump(in, buffer, sizeof buffer, tet12)) out.add(buffer, n);
}

std::vector<SysexMessage> buildMtsDumpMessages(const TuningMessageInput& in, bool tet12) {
    // On the heap, as a DumpBuffer holds over 4 KB.
    auto dump = std::make_unique<DumpBuffer>();
    buildMtsDump(in, tet12, *dump);
    return dump->toVector();
}

std::vector<SysexMessage> buildWaldorfDumpMessages(const TuningMessageInput& in, bool tet12) {
    auto dump = std::make_unique<DumpBuffer>();
    buildWaldorfDump(in, tet12, *dump);
    return dump->toVector();
}

std::vector<uint8_t> concatenateMessages(const std::vector<SysexMessage>& messages) {
    std::vector<uint8_t> bytes;
    for (const auto& m : messages) bytes.insert(bytes.end(), m.begin(), m.end());
    return bytes;
}

} // namespace midiclient
