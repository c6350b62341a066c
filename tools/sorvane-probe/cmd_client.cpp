// client SCRIPT --block N --rate HZ [--offline] [--tick-base MS]: runs the MIDI
// client engine over a script and prints what it hands to the host, block by
// block in the host's order (stable by offset), as "OFFSET HEX..." lines.
// Script lines (OFFSET in samples, or with suffix s / ms; '#' comments):
//   OFFSET HEX...            an incoming MIDI or sysex message
//   OFFSET set NAME=VALUE    plain parameter value (enum name, "k" optional)
//   OFFSET tune FILE         128 frequencies published by an in-process master
//   OFFSET name TEXT | dump | nomaster | panic N
// Actions apply at the start of the block holding their offset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "libsorvane/loader/SorvaneLoader.h"
#include "midi-client/engine/ClientEngine.h"
#include "platform/vst2/VstTimeInfo.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"

namespace {

// Position is the parameter index: parameterIndex returns the slot where a name matches, and that
// number goes straight into ProbeOwner::values. Names must therefore keep the engine's parameter
// order, and a short list would leave null pointers that the string comparison cannot take.
const char* const kNames[midiclient::kNumParams] = {
    "Bypass", "RetuningMethod", "VoiceMode", "RetuneType", "ForceMono", "NotePriority", "GlideTriggerMode",
    "GlideTime", "GlideCurve", "GlideScaling", "PBUpRange", "PBDownRange", "InstPBUpRange", "InstPBDownRange",
    "ChanLo", "ChanHi", "PBThrottle", "MPEZone", "MPEReceive", "VSTDetuneTranspose", "SysexMode", "SysexDeviceID1",
    "SysexDeviceID2", "SysexDeviceID3", "TuningBankNum", "TuningProgNum", "SysexRealTime", "ScaleOctByteFormat",
    "SendDump", "SysexPB", "AutoSendSysex", "SysexThrottle", "SingleLimit", "SysexChecksum", "CopyChanData",
    "ContinuousRetune", "MPEVoices", "WaldorfModel"};

// Drops a leading k only before a capital, so "kGlideTime" and "GlideTime" find the same slot. The
// match is case-sensitive; -1 means unknown, which the set action turns into an error.
int parameterIndex(std::string name) {
    if (name.size() > 1 && name[0] == 'k' && std::isupper(static_cast<unsigned char>(name[1]))) name.erase(0, 1);
    for (int i = 0; i < midiclient::kNumParams; ++i)
        if (name == kNames[i]) return i;
    return -1;
}

// One script line, holding either an action with its argument or the bytes of a message. An empty
// action is what the block loop tests to tell the two apart.
struct Line {
    int64_t offset;
    std::string action; // empty: a message
    std::string argument;
    std::vector<uint8_t> bytes;
};

// strtod stops at the first character that is not part of the number, and the rest is taken as the
// suffix. At 48000 Hz "10ms" gives 480 and "1.5s" gives 72000. Times are rounded, while a bare
// sample count is truncated; another suffix throws.
int64_t parseOffset(const std::string& t, double rate) {
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    const std::string suffix = end ? end : "";
    if (suffix == "s") return static_cast<int64_t>(std::llround(v * rate));
    if (suffix == "ms") return static_cast<int64_t>(std::llround(v * rate / 1000.0));
    if (!suffix.empty()) throw std::runtime_error("bad offset '" + t + "'");
    return static_cast<int64_t>(v);
}

// A word may hold several bytes: "F07E" gives F0 and 7E, the same as "F0 7E". An odd number of
// digits throws, and a word starting with # ends the message. The result may be empty, which the
// caller treats as no line.
std::vector<uint8_t> parseHex(std::istringstream& in) {
    std::vector<uint8_t> out;
    std::string tok;
    while (in >> tok) {
        if (tok[0] == '#') break;
        if (tok.size() % 2) throw std::runtime_error("bad hex '" + tok + "'");
        for (size_t i = 0; i < tok.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(tok.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Plays the tuning master inside the probe's own process, calling the library through entry points
// looked up by name. Construction throws if the library cannot be opened, so handle is set in
// every finished object.
class Master {
public:
    Master() {
        handle = SorvaneLoader::openFirst();
        if (!handle) throw std::runtime_error("the tuning library cannot be opened");
    }
    // The cast is unchecked: F must be the exact signature of the named function, or the call has
    // undefined behaviour. A missing symbol throws before anything is called.
    template <typename F>
    F get(const char* name) {
        void* s = SorvaneLoader::symbol(handle, name);
        if (!s) throw std::runtime_error(std::string("missing entry point ") + name);
        return reinterpret_cast<F>(s);
    }
    void registerMaster() { get<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr); }
    // Reads the tuning from hz, for which both callers pass 128 doubles. Registering first on each
    // call lets a tune line after nomaster bring the master back.
    void tune(const double* hz) {
        registerMaster();
        get<void (*)(const double*)>("Sorvane_SetNoteTunings")(hz);
    }

private:
    void* handle = nullptr;
};

// Stands in for the plug-in around the engine: it answers parameter and time queries from its own
// fields and turns events meant for the host into text. runClient moves blockStart and time
// forward before each block, then prints and empties out after it.
class ProbeOwner : public midiclient::ClientEngineOwner {
public:
    float values[midiclient::kNumParams];
    // Null until runClient has built the engine, because the engine's constructor needs this owner
    // first. setParameterPlain checks for that.
    midiclient::ClientEngine* engine = nullptr;
    VstTimeInfo time{};
    int64_t blockStart = 0;
    std::vector<std::pair<int64_t, std::string>> out;

    ProbeOwner() {
        for (int i = 0; i < midiclient::kNumParams; ++i) values[i] = midiclient::kParameterRanges[i].defaultValue;
    }
    float parameterPlain(int index) override { return values[index]; }
    // Stores the value before notifying, so an engine that reads it back through parameterPlain
    // gets the new one.
    void setParameterPlain(int index, float plain) override {
        values[index] = plain;
        if (engine) engine->parametersChanged();
    }
    const VstTimeInfo* hostTimeInfo() override { return &time; }
    void addAlert(const std::string&, const std::string& text) override { std::fprintf(stderr, "alert: %s\n", text.c_str()); }
    void sendEventsToHost(VstEvents* events) override {
        for (int i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i];
            char buf[64];
            std::string text;
            if (e->type == kVstMidiType) {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                // midiData holds plain char, which may be signed: without the mask 0x90 would
                // print as FFFFFF90. Three bytes are printed whatever the message, so a program
                // change shows a trailing third byte.
                std::snprintf(buf, sizeof buf, "%02X %02X %02X", m->midiData[0] & 0xFF, m->midiData[1] & 0xFF,
                              m->midiData[2] & 0xFF);
                text = buf;
            } else if (e->type == kVstTunedNoteType) {
                const auto* n = reinterpret_cast<const VstTunedNoteEvent*>(e);
                // Rebuilds a note status from the flag and the low four channel bits: note-on with
                // channel 2 gives 92, note-off 82. The float velocity is scaled by 127 and
                // rounded, so 0.5 becomes 64 and prints as 40.
                const int status = ((n->flags & kVstTunedNoteOn) ? 0x90 : 0x80) | (n->channel & 15);
                std::snprintf(buf, sizeof buf, "%02X %02X %02X", status, n->pitch & 0x7F,
                              static_cast<int>(std::lround(n->velocity * 127.f)));
                text = buf;
                if (n->tuning != 0.f) {
                    // The detune goes after a #, so parseHex would skip it if the output were used
                    // as a script.
                    std::snprintf(buf, sizeof buf, " # tuning=%.4g", n->tuning);
                    text += buf;
                }
            } else if (e->type == kVstSysExType) {
                const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
                for (int b = 0; b < s->dumpBytes; ++b) {
                    std::snprintf(buf, sizeof buf, b ? " %02X" : "%02X", s->sysexDump[b] & 0xFF);
                    text += buf;
                }
            } else {
                continue;
            }
            // Makes the offset absolute: deltaFrames 5 in the block starting at 128 is stored as
            // 133.
            out.emplace_back(blockStart + e->deltaFrames, text);
        }
    }
};

int64_t gBlockStart = 0;
double gRate = 48000.0;
uint32_t gTickBase = 0;
// Milliseconds derived from the block position instead of a system clock, so runs do not depend on
// machine speed and time stands still within a block. At 48000 Hz the block at 64 gives 1 after
// truncation. The unsigned sum wraps, so a tick base near 2^32 takes the engine through the wrap.
uint32_t probeTicks() { return gTickBase + static_cast<uint32_t>(gBlockStart * 1000 / static_cast<int64_t>(gRate)); }
double probeSeconds() { return static_cast<double>(gBlockStart) / gRate; }

// Only the child returns from here, with false; the parent waits and leaves through
// exitAfterChild. The child recognises itself by SORVANE_PROBE_CLIENT_CHILD, without which it
// would start children endlessly.
bool reexecWithEnvironment(const std::vector<std::string>& args) {
    if (std::getenv("SORVANE_PROBE_CLIENT_CHILD")) return false;
    const bool ownSegment = !std::getenv("SORVANE_SHM_NAME");
    const std::string shm = "/sorvane-probe-client-" + std::to_string(getpid());
    // The process id in the name keeps parallel runs apart. A segment name already set by the
    // caller is kept, and such a segment is not unlinked afterwards.
    if (ownSegment) setenv("SORVANE_SHM_NAME", shm.c_str(), 1);
    if (!std::getenv("SORVANE_LIBRARY_DIR")) setenv("SORVANE_LIBRARY_DIR", SORVANE_PROBE_LIBRARY_DIR, 1);
    setenv("SORVANE_PROBE_CLIENT_CHILD", "1", 1);
    std::vector<std::string> all = {"sorvane-probe", "client"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into the strings of all, which must not change or go away before execv.
    // The closing null ends the list.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execv("/proc/self/exe", argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers and stream
        // flushes copied from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (ownSegment) shm_unlink(shm.c_str());
    probe::exitAfterChild(status);
}

int runClient(const std::vector<std::string>& args) {
    std::string script;
    int64_t block = 64;
    bool offline = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--block" && i + 1 < args.size()) block = std::stoll(args[++i]);
        else if (args[i] == "--rate" && i + 1 < args.size()) gRate = std::stod(args[++i]);
        else if (args[i] == "--offline") offline = true;
        else if (args[i] == "--tick-base" && i + 1 < args.size()) gTickBase = static_cast<uint32_t>(std::stoull(args[++i]));
        else if (script.empty()) script = args[i];
        else throw std::runtime_error("unexpected argument " + args[i]);
    }
    if (script.empty() || block <= 0 || !(gRate > 0)) throw std::runtime_error("usage: client SCRIPT --block N --rate HZ");
    // Arguments are checked before this call, so a bad one fails without starting a child. The
    // child parses them again, and everything below runs in the child alone.
    reexecWithEnvironment(args);

    std::ifstream file(script);
    if (!file) throw std::runtime_error("cannot open " + script);
    const std::string folder = script.find('/') == std::string::npos ? "." : script.substr(0, script.rfind('/'));
    std::vector<Line> lines;
    std::string text;
    while (std::getline(file, text)) {
        std::istringstream in(text);
        std::string first;
        if (!(in >> first) || first[0] == '#') continue;
        Line l{parseOffset(first, gRate), "", "", {}};
        std::string word;
        const auto pos = in.tellg();
        // An action is recognised by a first letter that is not a hex digit. "dump" starts with d
        // and needs its own test, as would a new action starting with a to f.
        if (in >> word && !std::isxdigit(static_cast<unsigned char>(word[0])) ? true : (word == "dump")) {
            l.action = word;
            std::getline(in, l.argument);
            const auto hash = l.argument.find('#');
            if (hash != std::string::npos) l.argument.erase(hash);
            // For a blank argument the first search gives npos and erases everything; in the next
            // line npos + 1 wraps to 0, so the string stays empty.
            l.argument.erase(0, l.argument.find_first_not_of(" \t"));
            l.argument.erase(l.argument.find_last_not_of(" \t") + 1);
        } else {
            // Clears the end-of-line state that a one-word message leaves and returns to before
            // that word, so parseHex reads the message from its first byte.
            in.clear();
            in.seekg(pos);
            l.bytes = parseHex(in);
            if (l.bytes.empty()) continue;
        }
        lines.push_back(l);
    }
    // Stable, so lines with equal offsets keep their order in the script.
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.offset < b.offset; });

    Master master;
    double tet[128];
    // Twelve-tone equal temperament with key 69 at 440 Hz; key 60 gets about 261.63. It is
    // published before the engine is built, so a master with a tuning is already there.
    for (int k = 0; k < 128; ++k) tet[k] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
    master.tune(tet);

    ProbeOwner owner;
    owner.time.sampleRate = gRate;
    midiclient::LibraryClient* client = midiclient::makeLibraryClient();
    midiclient::ClientEngine engine(owner, client, {&probeTicks, &probeSeconds}, nullptr);
    owner.engine = &engine;
    engine.setOfflineProcessing(offline);

    const int64_t last = lines.empty() ? 0 : lines.back().offset;
    size_t next = 0;
    // Runs exactly one block beyond the one holding the last line, giving output that comes a
    // block late a chance to print. With last = 100 and blocks of 64 the starts are 0, 64 and 128.
    for (int64_t start = 0; start <= last + block; start += block) {
        gBlockStart = start;
        owner.blockStart = start;
        owner.time.samplePos = static_cast<double>(start);
        std::vector<VstMidiEvent> midi;
        std::vector<VstMidiSysexEvent> sysex;
        std::vector<std::vector<uint8_t>> sysexBytes;
        // Messages of both kinds sit in separate vectors; this list of kind and index keeps the
        // order in which the script interleaves them.
        std::vector<std::pair<int, size_t>> order; // 0 midi, 1 sysex
        // Actions take effect inside this loop, while messages are only collected and reach the
        // engine after it. A set at offset 50 therefore acts before a note at offset 10 of the
        // same block.
        for (; next < lines.size() && lines[next].offset < start + block; ++next) {
            const Line& l = lines[next];
            if (l.action.empty()) {
                if (l.bytes[0] == 0xF0) {
                    sysexBytes.push_back(l.bytes);
                    VstMidiSysexEvent s{};
                    s.type = kVstSysExType;
                    s.byteSize = sizeof s;
                    s.deltaFrames = static_cast<int32_t>(l.offset - start);
                    s.dumpBytes = static_cast<int32_t>(l.bytes.size());
                    sysex.push_back(s);
                    order.emplace_back(1, sysex.size() - 1);
                } else {
                    VstMidiEvent m{};
                    m.type = kVstMidiType;
                    m.byteSize = sizeof m;
                    m.deltaFrames = static_cast<int32_t>(l.offset - start);
                    m.flags = kVstMidiEventIsRealtime;
                    // Copies at most three bytes into a zeroed event, so a two-byte message such
                    // as C0 05 leaves the third at 0.
                    for (size_t b = 0; b < l.bytes.size() && b < 3; ++b) m.midiData[b] = static_cast<char>(l.bytes[b]);
                    midi.push_back(m);
                    order.emplace_back(0, midi.size() - 1);
                }
                continue;
            }
            if (l.action == "set") {
                const auto eq = l.argument.find('=');
                // A missing = yields -1 and is reported like an unknown name, so substr(eq + 1)
                // below runs only with a real position.
                const int index = eq == std::string::npos ? -1 : parameterIndex(l.argument.substr(0, eq));
                if (index < 0) throw std::runtime_error("unknown parameter in 'set " + l.argument + "'");
                owner.setParameterPlain(index, std::stof(l.argument.substr(eq + 1)));
            } else if (l.action == "tune") {
                // A relative tuning path is resolved against the script's folder, not the working
                // directory.
                std::ifstream t(l.argument[0] == '/' ? l.argument : folder + "/" + l.argument);
                if (!t) throw std::runtime_error("cannot open tuning " + l.argument);
                double hz[128];
                std::string word;
                for (int k = 0; k < 128; ++k) {
                    if (!(t >> word)) throw std::runtime_error("tuning " + l.argument + " holds fewer than 128 values");
                    hz[k] = std::strtod(word.c_str(), nullptr);
                }
                master.tune(hz);
            } else if (l.action == "name") {
                master.get<void (*)(const char*)>("Sorvane_SetScaleName")(l.argument.c_str());
            } else if (l.action == "dump") {
                master.get<void (*)()>("Sorvane_SendDump")();
            } else if (l.action == "nomaster") {
                master.get<void (*)()>("Sorvane_DeregisterMaster")();
            } else if (l.action == "panic") {
                engine.requestPanic(std::stoi(l.argument));
            } else {
                throw std::runtime_error("unknown action '" + l.action + "'");
            }
        }
        if (!order.empty()) {
            std::vector<VstEvent*> pointers;
            for (auto& [kind, i] : order) {
                // Addresses are taken only now, when nothing more is appended: an earlier
                // push_back could have moved the elements and left these pointers dangling.
                if (kind == 1) sysex[i].sysexDump = reinterpret_cast<char*>(sysexBytes[i].data());
                pointers.push_back(kind == 0 ? reinterpret_cast<VstEvent*>(&midi[i]) : reinterpret_cast<VstEvent*>(&sysex[i]));
            }
            // VstEvents ends in an array of pointers whose length varies, so the block is sized
            // for the struct plus one pointer per event. Storage, events and sysex bytes live
            // until the end of this loop pass, past both engine calls.
            std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
            auto* events = reinterpret_cast<VstEvents*>(storage.data());
            events->numEvents = static_cast<int32_t>(pointers.size());
            for (size_t i = 0; i < pointers.size(); ++i) eventArray(events)[i] = pointers[i];
            engine.processEvents(events);
        }
        engine.processBlock(static_cast<int32_t>(block));
        // The adapter hands a block's output on sorted by offset, keeping the order of equal offsets.
        std::stable_sort(owner.out.begin(), owner.out.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [offset, line] : owner.out) std::printf("%lld %s\n", static_cast<long long>(offset), line.c_str());
        owner.out.clear();
    }
    midiclient::freeLibraryClient(client);
    return 0;
}

} // namespace

// The name must stay equal to the "client" that reexecWithEnvironment passes on, since the child
// is started with that word as its command.
SORVANE_PROBE_COMMAND("client", "SCRIPT --block N --rate HZ [--offline] [--tick-base MS]", runClient);
