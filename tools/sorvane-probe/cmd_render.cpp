// render STATE --notes "KEY:VEL@START-END,..." [--param TITLE=VALUE]... [--rate HZ]
//        [--block N] [--seconds S] -o OUT.wav
// Loads the tuning source's bundle as a host does, loads the state, applies
// the parameters as automation in a first block, then plays the notes (times
// in seconds) through the real process path and writes a 16-bit stereo WAV.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Notes given in seconds become sample-accurate events for a VST 3 plug-in, whose output is
// collected in memory and written as one WAV file. runRender checks the arguments, loads the
// plug-in, sets its state, queues the parameter changes, then activates it and processes block by
// block. State comes before parameters, so that the parameters override it. Once the plug-in is
// initialised, errors are kept in status instead of returning, so the shutdown at the end is
// reached.
struct Note {
    int key;
    int velocity;
    double start;
    double end;
};

// Takes items such as "60:100@0-1.5": key 60, velocity 100, from 0 to 1.5 seconds. A trailing
// comma is accepted, but an empty item between commas or an empty list fails. On failure, notes
// may already hold the items before the bad one.
bool parseNotes(const std::string& text, std::vector<Note>& notes) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(pos, comma - pos);
        Note n{};
        // The extra %c catches text after the end time: a clean item converts exactly 4 fields,
        // while "60:100@0-1x" converts 5 and is refused. The negated comparisons on the times also
        // turn away NaN.
        char tail = 0;
        if (std::sscanf(item.c_str(), "%d:%d@%lf-%lf%c", &n.key, &n.velocity, &n.start, &n.end, &tail) != 4 ||
            n.key < 0 || n.key > 127 || n.velocity < 1 || n.velocity > 127 || !(n.start >= 0.0) || !(n.end > n.start))
            return false;
        notes.push_back(n);
        pos = comma + 1;
    }
    return !notes.empty();
}

// Stops at the terminator or after 128 units, whichever comes first. Characters outside ASCII
// become '?', so a --param title must be typed with '?' in their place.
std::string ascii(const String128 text) {
    std::string out;
    for (int i = 0; i < 128 && text[i]; ++i) out += text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return out;
}

// Bytes go out low first, as WAV requires, whatever the byte order of the machine.
void put16(std::ofstream& out, uint16_t v) { out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8)); }
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xffff));
    put16(out, static_cast<uint16_t>(v >> 16));
}

bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, int rate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    const uint32_t frames = static_cast<uint32_t>(left.size());
    // Two channels of 2 bytes make 4 bytes a frame: one second at 48000 Hz is 192000 bytes.
    const uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    // The size field leaves out its own 8 leading bytes, so of the 44-byte header 36 are counted.
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, static_cast<uint32_t>(rate));
    put32(out, static_cast<uint32_t>(rate) * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    // Clamping first keeps the result within int16_t. With the factor 32767 both ends are
    // symmetric: 1.0 gives 32767 and -1.0 gives -32767, while 0.5 gives 16383.5, which lround
    // takes to 16384.
    auto sample = [](float x) {
        const double v = std::clamp(static_cast<double>(x), -1.0, 1.0) * 32767.0;
        return static_cast<uint16_t>(static_cast<int16_t>(std::lround(v)));
    };
    for (uint32_t i = 0; i < frames; ++i) {
        put16(out, sample(left[i]));
        put16(out, sample(right[i]));
    }
    return static_cast<bool>(out);
}

int runRender(const std::vector<std::string>& args) {
    std::string statePath, notesText, outPath;
    std::vector<std::string> params;
    double rate = 48000.0, seconds = -1.0;
    int block = 256;
    bool bad = false;
    // An option without a value fails its "more" test and drops through to bad, since the state
    // path may not begin with a dash. A second plain argument is bad too, because statePath is
    // already set.
    for (size_t i = 0; i < args.size() && !bad; ++i) {
        const bool more = i + 1 < args.size();
        if (args[i] == "--notes" && more) notesText = args[++i];
        else if (args[i] == "--param" && more) params.push_back(args[++i]);
        else if (args[i] == "--rate" && more) rate = std::atof(args[++i].c_str());
        else if (args[i] == "--block" && more) block = std::atoi(args[++i].c_str());
        else if (args[i] == "--seconds" && more) seconds = std::atof(args[++i].c_str());
        else if (args[i] == "-o" && more) outPath = args[++i];
        else if (statePath.empty() && args[i].rfind("-", 0) != 0) statePath = args[i];
        else bad = true;
    }
    std::vector<Note> notes;
    // atof and atoi return 0 for text that is no number, which the lower limits then reject; the
    // negated comparison also refuses a NaN rate.
    if (bad || statePath.empty() || outPath.empty() || !parseNotes(notesText, notes) || !(rate >= 8000.0) ||
        rate > 384000.0 || block < 1 || block > 8192) {
        std::fprintf(stderr, "usage: sorvane-probe render STATE --notes \"KEY:VEL@START-END,...\" [--param TITLE=VALUE]... "
                             "[--rate HZ] [--block N] [--seconds S] -o OUT.wav\n");
        return 2;
    }
    // A negative length means none was chosen: it becomes the latest note end plus half a second
    // for the release, so notes ending at 1.5 and 2 give 2.5 seconds.
    if (seconds < 0.0)
        for (const Note& n : notes) seconds = std::max(seconds, n.end + 0.5);

    std::ifstream in(statePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the file\n", statePath.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!probe::prepareEnvironment("render", args)) return 1;

    testhost::PluginModule module;
    if (!module.load(SORVANE_PROBE_ZIRADE_BUNDLE)) {
        std::fprintf(stderr, "cannot load the tuning source: %s\n", module.error().c_str());
        return 1;
    }
    auto classes = module.classes();
    if (classes.empty()) return 1;
    auto component = module.create<IComponent>(classes.front().info.cid);
    auto* app = new testhost::TestHostApplication("Sorvane Probe");
    if (!component || component->initialize(app) != kResultOk) {
        std::fprintf(stderr, "the tuning source did not start\n");
        return 1;
    }
    FUnknownPtr<IAudioProcessor> processor(component);
    FUnknownPtr<IEditController> controller(component);
    int status = 0;
    {
        // The stream works directly on the memory of bytes, which therefore has to outlive it.
        // release gives up the reference that came with new.
        auto* stream = new MemoryStream(bytes.data(), static_cast<TSize>(bytes.size()));
        const tresult loaded = component->setState(stream);
        stream->release();
        if (loaded != kResultOk) {
            std::fprintf(stderr, "%s: the state was not applied\n", statePath.c_str());
            status = 1;
        }
    }

    // The same buffers object serves the whole run: changes queued in it below are delivered by
    // the first process call.
    testhost::ProcessDataBuilder buffers({2}, {2}, block, rate);
    for (const std::string& p : params) {
        if (status) break;
        // The last '=' splits the argument, so a title may itself contain one: "A=B=0.5" is title
        // "A=B" with value 0.5.
        const auto eq = p.rfind('=');
        char* end = nullptr;
        const double plain = eq == std::string::npos ? 0.0 : std::strtod(p.c_str() + eq + 1, &end);
        int32 found = -1;
        // The search doesn't stop at a match, so among parameters with equal titles the last one
        // is used.
        for (int32 i = 0; controller && eq != std::string::npos && i < controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            if (controller->getParameterInfo(i, info) == kResultOk && ascii(info.title) == p.substr(0, eq)) found = i;
        }
        // Without an '=' end stays null, but found is then -1 and the first test keeps *end from
        // being evaluated. The other two refuse an empty value and trailing text.
        if (found < 0 || end == p.c_str() + eq + 1 || *end) {
            std::fprintf(stderr, "--param %s: expected TITLE=VALUE with the title of a parameter and a number\n", p.c_str());
            status = 1;
            break;
        }
        ParameterInfo info{};
        controller->getParameterInfo(found, info);
        // Automation carries normalized values, so the plain number is converted by the
        // controller; the change sits at sample 0 of the block.
        buffers.inputChanges().add(info.id, 0, controller->plainParamToNormalized(info.id, plain));
    }

    std::vector<float> left, right;
    if (!status) {
        // The order matters in VST 3: setupProcessing while inactive, then setActive, then
        // setProcessing, and only then process.
        ProcessSetup setup{kRealtime, kSample32, block, rate};
        processor->setupProcessing(setup);
        component->setActive(true);
        processor->setProcessing(true);
        ProcessContext& ctx = buffers.context();
        ctx.sampleRate = rate;
        ctx.tempo = 120.0;
        ctx.timeSigNumerator = 4;
        ctx.timeSigDenominator = 4;
        ctx.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid;
        // A first block carries the automation; the engine applies the load and the
        // parameters on its worker before the timeline starts.
        processor->process(buffers.data(block));
        // This is real time, not rendered time. The output of the block just processed is not
        // kept, so the WAV begins with position 0 below.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        const int64 total = static_cast<int64>(std::llround(seconds * rate));
        for (int64 pos = 0; pos < total; pos += block) {
            // The last block may be shorter: 2.5 seconds at 48000 Hz are 120000 samples, or 468
            // blocks of 256 and one of 192.
            const int32 n = static_cast<int32>(std::min<int64>(block, total - pos));
            // Without this, the automation and the events of the previous block would be sent
            // again.
            buffers.clearEventsAndChanges();
            for (const Note& note : notes) {
                // Times become absolute samples, and the half-open test puts an event into exactly
                // one block, with its offset counted from the block start. A start of 0.01 s at
                // 48000 Hz is sample 480, sent in the block at 256 with offset 224. Events at or
                // beyond total are not sent, so a short --seconds can cut a note off before its
                // note-off.
                const int64 on = std::llround(note.start * rate), off = std::llround(note.end * rate);
                if (on >= pos && on < pos + n)
                    buffers.inputEvents().addNoteOn(static_cast<int32>(on - pos), 0, static_cast<int16>(note.key),
                                                    static_cast<float>(note.velocity) / 127.f);
                if (off >= pos && off < pos + n)
                    buffers.inputEvents().addNoteOff(static_cast<int32>(off - pos), 0, static_cast<int16>(note.key));
            }
            ctx.projectTimeSamples = pos;
            // Musical time counts quarter notes. The factor 2 is 120 beats a minute over 60
            // seconds and must change together with ctx.tempo.
            ctx.projectTimeMusic = static_cast<double>(pos) / rate * 2.0;
            processor->process(buffers.data(n));
            // Only the first n samples belong to this call, which matters for a short last block.
            left.insert(left.end(), buffers.output(0, 0), buffers.output(0, 0) + n);
            right.insert(right.end(), buffers.output(0, 1), buffers.output(0, 1) + n);
        }
        // Shutdown mirrors the start: processing stops before the component is deactivated.
        processor->setProcessing(false);
        component->setActive(false);
        if (!writeWav(outPath, left, right, static_cast<int>(std::lround(rate)))) {
            std::fprintf(stderr, "%s: cannot write the file\n", outPath.c_str());
            status = 1;
        }
    }
    // terminate runs while the interfaces are still held. They are then let go before the host
    // object given to initialize is released, and the module is destroyed last, on return.
    component->terminate();
    controller = nullptr;
    processor = nullptr;
    component = nullptr;
    app->release();
    return status;
}

} // namespace

SORVANE_PROBE_COMMAND("render",
                      "STATE --notes \"KEY:VEL@START-END,...\" [--param TITLE=VALUE]... [--rate HZ] [--block N] "
                      "[--seconds S] -o OUT.wav   notes through the tuning source's audio path",
                      runRender);
