/*
 * Reads timed MIDI messages from a text file and plays them through the VST3 adapter block by
 * block, collecting what the host would receive. Input messages become VST3 events or parameter
 * changes at their offset within a block, while grid messages go straight to the engine's MIDI
 * output between blocks. Output events are turned back into bytes with offsets counted from the
 * start of the run. Both input lists must be sorted by offset, which readMidiEvents ensures,
 * because driveMidi walks each of them once.
 */
#include "tools/sorvane-probe/EngineMidi.h"

#include "Libraries/Adapter/VST3Wrap.h"
#include "tests/host/lib/HostObjects.h"
#include "tuning-source/engine/Plug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace probe {

namespace {

// Samples per process call; it also sets how late a grid message can be sent after its own offset.
constexpr int32 kBlock = 256;

// Length of a channel message by its status; 0 for system messages.
size_t channelMessageLength(uint8_t status) {
    // The low four bits are the channel, so 0x93 is looked up as 0x90.
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: return 3;
    default: return 0;
    }
}

// Gives the offset in samples: at a rate of 48000, "10ms" becomes 480 and "0.5s" 24000, while a
// bare number is taken as samples already.
bool parseOffset(const std::string& word, double rate, int64_t& offset) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    // Written as a negated comparison so that NaN is refused along with negative numbers.
    if (end == word.c_str() || !(v >= 0.0)) return false;
    const std::string suffix(end);
    double samples;
    if (suffix.empty()) samples = v;
    else if (suffix == "s") samples = v * rate;
    else if (suffix == "ms") samples = v * rate / 1000.0;
    else return false;
    // Keeps llround within int64_t and turns away infinity.
    if (samples > 1e12) return false;
    offset = static_cast<int64_t>(std::llround(samples));
    return true;
}

// The host's message back as bytes; empty when it carries none.
std::vector<uint8_t> bytesOf(const Event& e) {
    // Undoes the division by 127 made on input: velocity 100 goes in as 100 / 127 and comes back
    // as 100. The clamp keeps values outside 0 to 1 from spilling into the status bit.
    auto seven = [](float v) { return static_cast<uint8_t>(std::clamp<long>(std::lround(v * 127.0), 0, 127)); };
    switch (e.type) {
    case Event::kNoteOnEvent:
        return {static_cast<uint8_t>(0x90 | (e.noteOn.channel & 15)), static_cast<uint8_t>(e.noteOn.pitch & 0x7F),
                seven(e.noteOn.velocity)};
    case Event::kNoteOffEvent:
        return {static_cast<uint8_t>(0x80 | (e.noteOff.channel & 15)), static_cast<uint8_t>(e.noteOff.pitch & 0x7F),
                seven(e.noteOff.velocity)};
    case Event::kPolyPressureEvent:
        return {static_cast<uint8_t>(0xA0 | (e.polyPressure.channel & 15)),
                static_cast<uint8_t>(e.polyPressure.pitch & 0x7F), seven(e.polyPressure.pressure)};
    case Event::kDataEvent:
        if (!e.data.bytes) return {};
        // Copied, so the result does not depend on how long the event's own buffer lives.
        return std::vector<uint8_t>(e.data.bytes, e.data.bytes + e.data.size);
    case Event::kLegacyMIDICCOutEvent: {
        const auto& c = e.midiCCOut;
        const uint8_t ch = static_cast<uint8_t>(c.channel & 15);
        const uint8_t v = static_cast<uint8_t>(c.value & 0x7F), v2 = static_cast<uint8_t>(c.value2 & 0x7F);
        // Numbers below 128 are ordinary controllers. Aftertouch, pitch bend and program change
        // have numbers above that range and need their own status bytes.
        if (c.controlNumber < 128) return {static_cast<uint8_t>(0xB0 | ch), c.controlNumber, v};
        if (c.controlNumber == kAfterTouch) return {static_cast<uint8_t>(0xD0 | ch), v};
        if (c.controlNumber == kPitchBend) return {static_cast<uint8_t>(0xE0 | ch), v, v2};
        if (c.controlNumber == kCtrlProgramChange) return {static_cast<uint8_t>(0xC0 | ch), v};
        return {};
    }
    default: return {};
    }
}

} // namespace

// Messages are appended to events, and the final sort covers whatever the list held before. On
// failure the messages of earlier lines stay in it, unsorted.
bool readMidiEvents(const std::string& path, double rate, std::vector<TimedMessage>& events, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read the file";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The counter also advances on blank and comment lines, so that the error names the real
        // line of the file.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        TimedMessage m{};
        bool ok = parseOffset(word, rate, m.offset);
        while (ok && words >> word) {
            char* end = nullptr;
            const unsigned long b = std::strtoul(word.c_str(), &end, 16);
            // The length limit refuses forms strtoul would accept, such as 0x90. A bad byte is
            // still stored below, but the line is refused before the message is used.
            ok = end != word.c_str() && !*end && word.size() <= 2 && b <= 0xFF;
            m.bytes.push_back(static_cast<uint8_t>(b));
        }
        if (ok && !m.bytes.empty()) {
            const uint8_t s = m.bytes[0];
            // A SysEx message must run from F0 to F7. Other messages need a channel status and its
            // exact length: "90 3C 64" passes, while "3C 64" and a lone F8 do not.
            if (s == 0xF0) ok = m.bytes.back() == 0xF7;
            else ok = s >= 0x80 && channelMessageLength(s) == m.bytes.size();
            // Bytes after the status must be below 0x80; the closing F7 of a SysEx message is left
            // out of the test.
            for (size_t i = 1; ok && i < m.bytes.size() - (s == 0xF0 ? 1 : 0); ++i) ok = m.bytes[i] < 0x80;
        }
        if (!ok || m.bytes.empty()) {
            error = path + ":" + std::to_string(number) + ": expected OFFSET[s|ms] and one whole message in hex";
            return false;
        }
        events.push_back(std::move(m));
    }
    // Stable, so messages with the same offset keep their order in the file.
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMessage& a, const TimedMessage& b) { return a.offset < b.offset; });
    return true;
}

// Output is appended to hostMidi. A refused setup returns before the adapter is activated, so
// there is nothing to shut down on that path.
bool driveMidi(VST3Wrap& wrap, const std::vector<TimedMessage>& midi, const std::vector<TimedMessage>& grid,
               std::vector<TimedMessage>& hostMidi, std::string& error) {
    auto* plug = static_cast<zirade::Plug*>(wrap.getPlug());
    // Offsets are samples at this rate, so lists given in s or ms must have been read with the
    // same one.
    const double rate = 48000.0;
    ProcessSetup setup{kRealtime, kSample32, kBlock, rate};
    if (wrap.setupProcessing(setup) != kResultOk) {
        error = "the adapter refused the processing setup";
        return false;
    }
    wrap.setActive(true);
    wrap.setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, kBlock, rate);
    buffers.context().sampleRate = rate;
    int64_t last = 0;
    // The last entry of a sorted list has its largest offset. With both lists empty, last stays 0
    // and two blocks still run.
    for (const auto* list : {&midi, &grid})
        if (!list->empty()) last = std::max(last, list->back().offset);
    // One block past the last event: its block's entry is posted at the next.
    const int64_t blocks = last / kBlock + 2;
    size_t nextMidi = 0, nextGrid = 0;
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t start = b * kBlock, end = start + kBlock;
        // Sent while the previous block ran: the host hears it in this one.
        while (nextGrid < grid.size() && grid[nextGrid].offset < start) {
            // Held for one message at a time and let go before wrap.process is called.
            std::lock_guard<std::mutex> lock(plug->mutex());
            plug->sendMidiOut(grid[nextGrid++].bytes);
        }
        buffers.clearEventsAndChanges();
        auto& in = buffers.inputEvents();
        auto& changes = buffers.inputChanges();
        // Takes the offsets below end, so each message falls in the block that contains it: 600
        // lands in block 2, which starts at 512, at sample 88.
        for (; nextMidi < midi.size() && midi[nextMidi].offset < end; ++nextMidi) {
            const TimedMessage& m = midi[nextMidi];
            const int32 at = static_cast<int32>(m.offset - start);
            const uint8_t s = m.bytes[0];
            const int16 ch = s & 15;
            Event e{};
            e.sampleOffset = at;
            ParamID id = 0;
            double value = 0;
            bool mapped = false;
            switch (s & 0xF0) {
            case 0x90:
                e.type = Event::kNoteOnEvent;
                // The last field is the note ID; -1 means none, so notes are matched by channel
                // and pitch.
                e.noteOn = {ch, m.bytes[1], 0.f, m.bytes[2] / 127.f, 0, -1};
                in.addEvent(e);
                break;
            case 0x80:
                e.type = Event::kNoteOffEvent;
                e.noteOff = {ch, m.bytes[1], m.bytes[2] / 127.f, -1, 0.f};
                in.addEvent(e);
                break;
            case 0xA0:
                e.type = Event::kPolyPressureEvent;
                e.polyPressure = {ch, m.bytes[1], m.bytes[2] / 127.f, -1};
                in.addEvent(e);
                break;
            case 0xB0:
                // VST3 has no input event for controllers, so the adapter is asked which parameter
                // stands for this one. Without an assignment the message is dropped.
                mapped = wrap.getMidiControllerAssignment(0, ch, m.bytes[1], id) == kResultOk;
                value = mapped ? wrap.plainParamToNormalized(id, m.bytes[2]) : 0;
                break;
            case 0xC0:
                mapped = wrap.getMidiControllerAssignment(0, ch, kCtrlProgramChange, id) == kResultOk;
                value = mapped ? wrap.plainParamToNormalized(id, m.bytes[1]) : 0;
                break;
            case 0xD0:
                mapped = wrap.getMidiControllerAssignment(0, ch, kAfterTouch, id) == kResultOk;
                value = mapped ? wrap.plainParamToNormalized(id, m.bytes[1]) : 0;
                break;
            case 0xE0:
                mapped = wrap.getMidiControllerAssignment(0, ch, kPitchBend, id) == kResultOk;
                // The low seven bits come first: bytes 00 40 give 0 | (64 << 7) = 8192, the centre
                // of the bend range.
                value = mapped ? wrap.plainParamToNormalized(id, m.bytes[1] | (m.bytes[2] << 7)) : 0;
                break;
            default:
                e.type = Event::kDataEvent;
                e.data.type = DataEvent::kMidiSysEx;
                e.data.size = static_cast<uint32>(m.bytes.size());
                // Points into the midi list without a copy, so the list must stay unchanged until
                // process has returned.
                e.data.bytes = m.bytes.data();
                in.addEvent(e);
                break;
            }
            if (mapped) changes.add(id, at, value);
        }
        wrap.process(buffers.data(kBlock));
        for (const Event& e : buffers.outputEvents().events) {
            std::vector<uint8_t> bytes = bytesOf(e);
            // Event offsets count from the start of the block, so start is added: sample 10 of
            // block 3 becomes 778. Events without a byte form are skipped.
            if (!bytes.empty()) hostMidi.push_back({start + e.sampleOffset, std::move(bytes)});
        }
    }
    // Shuts down in the reverse order of the start: processing first, then the active state.
    wrap.setProcessing(false);
    wrap.setActive(false);
    return true;
}

} // namespace probe
