// Test harness of the client engine: an owner that records what reaches the
// host, a master publishing through the built library's raw entry points, and
// clocks the test moves by hand.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "midi-client/engine/ClientEngine.h"
#include "platform/vst2/VstTimeInfo.h"
#include "tests/libsorvane/support/SorvaneTestSupport.h"

namespace harness {

// Globals, because the engine's clock is handed over as plain function pointers. Nothing in this
// header resets them, so tests in one process should rely on differences, not on a start at zero.
inline std::atomic<uint32_t> gTicks{0};
inline std::atomic<int64_t> gMicros{0};
inline uint32_t ticks() { return gTicks.load(); }
inline double seconds() { return static_cast<double>(gMicros.load()) * 1e-6; }

// One recorded event, holding its own copy of the bytes. Its tuning stays 0 unless it came from a
// tuned note.
struct OutEvent {
    int32_t offset;
    std::vector<uint8_t> bytes; // status and data, or the sysex bytes
    float tuning = 0.f;
    bool sysex() const { return !bytes.empty() && bytes[0] == 0xF0; }
};

// Only the parameter values are atomic, so another thread may change settings during a block. The
// time info and the recorded output are plain and belong to the thread that runs the blocks.
class Owner : public midiclient::ClientEngineOwner {
public:
    std::atomic<float> values[midiclient::kNumParams];
    midiclient::ClientEngine* engine = nullptr;
    VstTimeInfo time{};
    std::vector<OutEvent> out;
    // -1 equals no 7-bit controller number, so bypass stays unmapped until a test picks one.
    int bypassCc = -1;

    Owner() {
        for (int i = 0; i < midiclient::kNumParams; ++i) values[i] = midiclient::kParameterRanges[i].defaultValue;
        time.sampleRate = 48000.0;
        // Room for 4096 events up front; clear() keeps it, so the list itself need not grow during
        // a block.
        out.reserve(4096);
    }
    float parameterPlain(int index) override { return values[index].load(); }
    void setParameterPlain(int index, float plain) override {
        // The value is stored before the engine is told, so an engine that reads it back on the
        // notice gets the new one.
        values[index] = plain;
        if (engine) engine->parametersChanged();
    }
    // Hands out the live struct: what a test writes to it shows at the next look, without another
    // call.
    const VstTimeInfo* hostTimeInfo() override { return &time; }
    void addAlert(const std::string&, const std::string&) override {}
    void sendEventsToHost(VstEvents* events) override {
        for (int i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i];
            // An event of a type not handled below is still recorded, with empty bytes, so it
            // counts in the output.
            OutEvent o{e->deltaFrames, {}};
            if (e->type == kVstMidiType) {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                o.bytes = {uint8_t(m->midiData[0]), uint8_t(m->midiData[1]), uint8_t(m->midiData[2])};
            } else if (e->type == kVstTunedNoteType) {
                const auto* n = reinterpret_cast<const VstTunedNoteEvent*>(e);
                // Rebuilds an ordinary note message so that tests compare both kinds alike: a
                // note-on on channel index 3 starts with 0x93, and velocity 0.5 becomes 64.
                o.bytes = {uint8_t(((n->flags & kVstTunedNoteOn) ? 0x90 : 0x80) | (n->channel & 15)), uint8_t(n->pitch),
                           uint8_t(std::lround(n->velocity * 127.f))};
                o.tuning = n->tuning;
            } else if (e->type == kVstSysExType) {
                const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
                o.bytes.assign(s->sysexDump, s->sysexDump + s->dumpBytes);
            }
            out.push_back(o);
        }
    }
    int bypassController() override { return bypassCc; }
    void handToMidiMap(const VstEvents* events) override {
        for (int i = 0; i < events->numEvents; ++i) {
            const auto* m = reinterpret_cast<const VstMidiEvent*>(eventArray(events)[i]);
            // Values from 64 up switch bypass on and 63 or less switch it off. This goes through
            // setParameterPlain, so the engine is told as for any other change.
            if (m->type == kVstMidiType && (m->midiData[0] & 0xF0) == 0xB0 && m->midiData[1] == bypassCc)
                setParameterPlain(midiclient::kBypass, (m->midiData[2] & 0x7F) >= 64 ? 1.f : 0.f);
        }
    }
    void set(int index, float plain) { setParameterPlain(index, plain); }
};

// One block of MIDI messages (3 bytes each) and sysex messages into the engine.
class Events {
public:
    void midi(int32_t offset, uint8_t s, uint8_t d1, uint8_t d2) {
        VstMidiEvent m{};
        m.type = kVstMidiType;
        m.byteSize = sizeof m;
        m.deltaFrames = offset;
        m.flags = 1;
        m.midiData[0] = char(s);
        m.midiData[1] = char(d1);
        m.midiData[2] = char(d2);
        midis.push_back(m);
        // Keeps the kind (0 for MIDI, 1 for sysex) and an index, not a pointer, because the vector
        // may move its elements as it grows. Messages keep the order of the calls; nothing sorts
        // them by offset.
        order.push_back({0, midis.size() - 1});
    }
    void sysex(int32_t offset, std::vector<uint8_t> bytes) {
        payloads.push_back(std::move(bytes));
        VstMidiSysexEvent s{};
        s.type = kVstSysExType;
        s.byteSize = sizeof s;
        s.deltaFrames = offset;
        s.dumpBytes = int32_t(payloads.back().size());
        sysexes.push_back(s);
        order.push_back({1, sysexes.size() - 1});
    }
    // The result points into this object: it holds until the next added message, the next build()
    // or the end of the object's life. A temporary Events must therefore outlive the engine call.
    VstEvents* build() {
        storage.assign(sizeof(VstEvents) + order.size() * sizeof(VstEvent*), 0);
        auto* ev = reinterpret_cast<VstEvents*>(storage.data());
        ev->numEvents = int32_t(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i].first == 0) {
                eventArray(ev)[i] = reinterpret_cast<VstEvent*>(&midis[order[i].second]);
            } else {
                // The payload address is filled in only now, when no more messages are being
                // added.
                sysexes[order[i].second].sysexDump = reinterpret_cast<char*>(payloads[order[i].second].data());
                eventArray(ev)[i] = reinterpret_cast<VstEvent*>(&sysexes[order[i].second]);
            }
        }
        return ev;
    }

private:
    std::vector<VstMidiEvent> midis;
    std::vector<VstMidiSysexEvent> sysexes;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<std::pair<int, size_t>> order;
    std::vector<char> storage;
};

inline double tet(int k) {
    return 440.0 * std::pow(2.0, (k - 69) / 12.0);
}

// A signature publication: its name and every key derive from one counter n,
// so that a copy mixing two publications shows at once.
inline double signatureCents(int n) {
    // Steps of a quarter cent, wrapping after 200: n = 7 gives 1.75 cents, n = 199 gives 49.75 and
    // n = 200 gives 0 again. Counters 200 apart share their keys and differ only in name.
    return (n % 200) * 0.25;
}
inline double signatureHz(int n, int k) {
    return tet(k) * std::pow(2.0, signatureCents(n) / 1200.0);
}
inline std::string signatureName(int n) {
    return "sig " + std::to_string(n);
}
// The counter a copy belongs to, or -1 when its name and keys (read within
// tolerance cents) do not all tell the same one.
inline int signatureOf(const char* name, const double* hz, double tolerance) {
    if (std::strncmp(name, "sig ", 4) != 0) return -1;
    const int n = std::atoi(name + 4);
    // The test is written as not within tolerance, so a NaN key fails it too. To tell neighbouring
    // counters apart, the tolerance must stay below 0.25 cents.
    for (int k = 0; k < 128; ++k)
        if (!(std::fabs(1200.0 * std::log2(hz[k] / signatureHz(n, k))) <= tolerance)) return -1;
    return n;
}

} // namespace harness
