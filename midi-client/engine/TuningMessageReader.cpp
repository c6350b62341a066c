// The reader of received MIDI Tuning Standard messages (declared with the other
// client queries in LibraryClient.h). One pass over the bytes; all state is local.
#include <cmath>
#include <cstring>

#include "midi-client/engine/LibraryClient.h"

namespace midiclient {

namespace {

// Each form visits only the states it needs: 01 goes kProgram, kName, kData, kChecksum, while 09
// goes kChannelMask, kData.
enum ReaderState {
    kWaitStart,
    kUniversal,
    kDeviceAndTuning,
    kSubId,
    kBank,
    kProgram,
    kChannelMask,
    kName,
    kCount,
    kData,
    kChecksum,
};

double noteHz(double n) {
    return 440.0 * std::pow(2.0, (n - 69.0) / 12.0);
}

class Reader {
public:
    explicit Reader(LibraryClient& c) : client(c) {}

    // True once a message has reached its sub-id, even if its form is not applied or it breaks
    // off. Values are written as they arrive, so a message cut short leaves the notes already read
    // in place.
    bool run(const uint8_t* bytes, size_t length) {
        for (size_t i = 0; i < length; ++i) take(bytes[i]);
        return answer;
    }

private:
    void take(uint8_t b) {
        if (b == 0xF0) { // a new message, also in the middle of one
            enter(kUniversal);
            return;
        }
        if (b == 0xF7) {
            enter(kWaitStart);
            return;
        }
        // Real-time bytes such as clock may fall between the bytes of a message; they are skipped
        // without disturbing the state.
        if (b >= 0x80) return;
        switch (state) {
        case kWaitStart: break;
        case kUniversal: enter(b == 0x7E || b == 0x7F ? kDeviceAndTuning : kWaitStart); break;
        case kDeviceAndTuning:
            // The first byte, the device id, is accepted whatever it is; the second must be 08,
            // the tuning sub-id.
            if (step++ == 1) enter(b == 0x08 ? kSubId : kWaitStart);
            break;
        case kSubId: subId(b); break;
        case kBank: enter(kProgram); break;
        case kProgram:
            if (form == 0x02 || form == 0x07) {
                enter(kCount);
            } else {
                // The whole field is cleared, so a message that ends within the name leaves no
                // tail of the older one.
                std::memset(client.localName, 0, sizeof client.localName);
                enter(kName);
            }
            break;
        case kChannelMask:
            // The three mask bytes are counted but not kept: the tuning applies whichever channels
            // they name.
            if (++step == 3) enter(kData);
            break;
        case kName:
            client.localName[step++] = static_cast<char>(b);
            if (step == 16) enter(kData);
            break;
        case kCount:
            count = b;
            // A count of 0 ends the message here, because ++step could never equal it and groups
            // would be read on until F0 or F7.
            enter(count ? kData : kWaitStart);
            break;
        case kData: data(b); break;
        // The checksum is passed over, not compared; by now the notes are already stored.
        case kChecksum: enter(kWaitStart); break;
        }
    }

    // Every state counts from 0, so step and filled restart here; form and count must outlive the
    // change.
    void enter(ReaderState s) {
        state = s;
        step = 0;
        filled = 0;
    }

    void subId(uint8_t b) {
        answer = true;
        form = b;
        switch (b) {
        case 0x01:
        case 0x02: enter(kProgram); break;
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07: enter(kBank); break;
        case 0x08:
        case 0x09: enter(kChannelMask); break;
        default: enter(kWaitStart); break; // dump requests and other forms: nothing to apply
        }
    }

    // Semitone and 14-bit fraction; 7F 7F 7F means no change.
    void setNote(int key, uint8_t s, uint8_t msb, uint8_t lsb) {
        if (s == 0x7F && msb == 0x7F && lsb == 0x7F) return;
        // The fraction is in 1/16384 semitone: 45 40 00 is 69 + 8192/16384 = 69.5, about 452.9 Hz.
        client.localHz[key & 127] = noteHz(s + ((msb << 7) | lsb) / 16384.0);
    }

    void setPitchClass(int pitchClass, double semitones) {
        // The offset is taken from 12-TET, not from the value held before, so repeating a message
        // does not add up.
        for (int k = pitchClass; k < 128; k += 12) client.localHz[k] = noteHz(k + semitones);
    }

    void data(uint8_t b) {
        group[filled++] = b;
        switch (form) {
        case 0x01:
        case 0x04:
            if (filled < 3) return;
            // A bulk dump names no keys: step, the number of groups read so far, is the key.
            setNote(step, group[0], group[1], group[2]);
            filled = 0;
            if (++step == 128) enter(kChecksum);
            return;
        case 0x02:
        case 0x07:
            if (filled < 4) return;
            // Here the group's first byte names the key, and step only counts towards the
            // announced number of changes.
            setNote(group[0], group[1], group[2], group[3]);
            filled = 0;
            if (++step == count) enter(kWaitStart);
            return;
        case 0x05:
        case 0x08:
            // One byte in cents around 64: 0 is -64 cents, 127 is +63.
            setPitchClass(step, (group[0] - 64) / 100.0);
            filled = 0;
            if (++step == 12) enter(form == 0x05 ? kChecksum : kWaitStart);
            return;
        case 0x06:
        case 0x09: {
            if (filled < 2) return;
            const int v = (group[0] << 7) | group[1];
            // The halves differ by one step, so each has its own divisor and both ends reach a
            // full semitone: 0 gives -1, 8192 gives 0, 16383 gives +1.
            setPitchClass(step, (v - 8192) / (v <= 8192 ? 8192.0 : 8191.0));
            filled = 0;
            if (++step == 12) enter(form == 0x06 ? kChecksum : kWaitStart);
            return;
        }
        default: enter(kWaitStart); return;
        }
    }

    LibraryClient& client;
    ReaderState state = kWaitStart;
    uint8_t form = 0;
    int step = 0;
    int count = 0;
    uint8_t group[4] = {};
    int filled = 0;
    bool answer = false;
};

} // namespace

bool clientParseTuningMessage(LibraryClient* client, const uint8_t* bytes, size_t length) {
    if (!client) return false;
    // Set before the bytes are looked at, so a null or unrelated message raises it too.
    client->hasReceivedTuning.store(1, std::memory_order_relaxed);
    if (!bytes) return false;
    return Reader(*client).run(bytes, length);
}

} // namespace midiclient
