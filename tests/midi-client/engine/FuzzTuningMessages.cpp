// Arbitrary bytes as a received message, and as the frequencies, name and
// settings of every builder: the reader never leaves its tables, every built
// message stays in its buffer with only 7-bit bytes between F0 and F7.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "midi-client/engine/LibraryClient.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/WaldorfMessages.h"

using namespace midiclient;

namespace {

// Length 0 means that no message was built and passes here; callers that require a message check
// for it themselves. A breach aborts, which the fuzzer reports as a crash.
void checkMessage(const uint8_t* m, size_t n) {
    if (n == 0) return;
    if (m[0] != 0xF0 || m[n - 1] != 0xF7) std::abort();
    for (size_t i = 1; i + 1 < n; ++i)
        if (m[i] >= 0x80) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // This binding is never loaded, so the parser runs without a library. The client is made anew
    // for each input, so none carries over.
    static LibraryBinding unbound;
    LibraryClient* client = makeLibraryClient(unbound);
    clientParseTuningMessage(client, data, size);
    freeLibraryClient(client);

    if (size < 16) return 0;
    SysexSettings s;
    int32_t fields[8];
    std::memcpy(fields, data, sizeof fields > size ? size : sizeof fields);
    // The remainder keeps its sign: these fields span -299 to 299 and the channels -39 to 39, well
    // outside the MIDI ranges on both sides.
    s.deviceId1 = fields[0] % 300;
    s.bankNum = fields[1] % 300;
    s.progNum = fields[2] % 300;
    s.singleLimit = fields[3] % 300;
    s.chanLo = fields[4] % 40;
    s.chanHi = fields[5] % 40;
    s.realTime = data[0] & 1;
    s.twoByteScaleOct = data[1] & 1;
    s.fixedChecksum = data[2] & 1;
    s.waldorfModel = data[3] & 1;
    // Raw bits serve as frequencies, so NaN, infinity and negative values occur; keys beyond the
    // input stay at 0 Hz.
    double hz[128] = {}, inv[128];
    const size_t bytes = size - 16 < sizeof hz ? size - 16 : sizeof hz;
    std::memcpy(hz, data + 16, bytes);
    for (int k = 0; k < 128; ++k) inv[k] = 1.0 / (440.0 * __builtin_pow(2.0, (k - 69) / 12.0));
    const std::string name(reinterpret_cast<const char*>(data + 16), size - 16 < 40 ? size - 16 : 40);
    const TuningMessageInput in{hz, inv, name.c_str(), s};

    uint8_t buffer[kTuningSysexMaxBytes];
    for (int32_t kind : {kTuningBulk, kTuningScaleOct, kTuningScaleOctMask}) {
        const size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer);
        // These three kinds must give a message for whatever input, so length 0 is a failure here.
        if (n == 0) std::abort();
        checkMessage(buffer, n);
    }
    // From 144 bytes up, the last 128 serve as the key mask; shorter inputs test the builder
    // without one.
    const uint8_t* mask = size >= 144 ? data + size - 128 : nullptr;
    for (int32_t start = 0; start < 128;) {
        const int32_t before = start;
        checkMessage(buffer, buildTuningSysex(in, kTuningSingleNote, buffer, sizeof buffer, &start, mask));
        // The builder moves start to where the next message begins; without progress this loop
        // would never end.
        if (start <= before) std::abort();
    }
    checkMessage(buffer, buildWaldorfDump(in, buffer, sizeof buffer));
    checkMessage(buffer, buildWaldorfKeyMessage(in, buffer, sizeof buffer, data[4], data[5] & 1));
    return 0;
}
