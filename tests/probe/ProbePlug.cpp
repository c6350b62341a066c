/*
 * Provides a small plug-in on top of the shared base class and logs incoming MIDI, track names and
 * the outcome of state loads. A note takes two steps: processEvents stores a copy twelve semitones
 * higher in echo, and the next process call hands that list to the host before it touches the
 * samples. The constructor opens the log only if an environment variable gives a path; without
 * one, log returns at once. The definitions table and the Param enum must keep the same order,
 * because the enum values serve as parameter indexes.
 */
#include "tests/probe/ProbePlug.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/vst2/AEffect.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Framework/TagDictionary.h"

namespace {

PlugParameter param(const char* name, const char* unit, float value, float lo, float hi, int32_t law, int32_t group) {
    PlugParameter p{};
    // The struct starts zeroed and one byte less than the field is copied, so a longer text is cut
    // and still ends in a zero.
    std::strncpy(p.name, name, sizeof p.name - 1);
    std::strncpy(p.unit, unit, sizeof p.unit - 1);
    p.value = value;
    p.min = lo;
    p.max = hi;
    p.law = law;
    p.group = group;
    return p;
}

// The table is built on the first call and lasts until the program ends, so the pointer passed to
// the base class does not dangle.
const PlugParameter* probeDefinitions() {
    static const PlugParameter table[ProbePlug::kParamCount] = {
        param("Gain", "dB", 0.f, -60.f, 12.f, 0, 1),
        param("Cutoff", "Hz", 1000.f, 20.f, 20000.f, 1, 1),
        param("Steps", "", 2.f, 0.f, 4.f, 4, 2),
        param("Curve", "", 0.f, -100.f, 100.f, 8, 2),
        param("Mix", "%", 100.f, 0.f, 100.f, 2, 0),
        param("Bypass", "On/Off", 0.f, 0.f, 1.f, 6, 0),
    };
    return table;
}

// The names under which the state keeps each parameter.
// Parameters, then the framework's GUI tags.
constexpr const char* kParameterTags =
    "kGain=0, kCutoff, kSteps, kCurve, kMix, kBypass, "
    "kGUIMode=500, kGUIUndo, kGUIRedo, kGUIPresetMenu, kGUIPresetName, kGUIMIDILearn";

// The bytes must be unsigned: 0x90 >> 4 is then 9, a valid index into digits. The bytes 0x90 0x3C
// 0x64 give "90 3C 64", and a count of zero gives an empty string.
std::string hex(const unsigned char* bytes, int32_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int32_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

ProbePlug::ProbePlug(audioMasterCallback audioMaster)
    : PlugBaseJSON(audioMaster, probeDefinitions(), kParamCount, kProgramCount, vstFourCC('X', 'q', 'v', 'p')) {
    TagDictionary::instance().parse(kParameterTags);
    addGroup("Tone");
    addGroup("Shape");
    const char* names[kProgramCount] = {"Init", "Bright", "Dark"};
    for (int32_t p = 0; p < kProgramCount; ++p) setProgramNameAt(p, names[p]);
    // Program values are stored normalized, so the plain 8000 Hz is converted first. Program 0
    // gets no override here.
    programs[1].values[kCutoff].store(valueToNormalized(kCutoff, 8000.f));
    programs[2].values[kCutoff].store(valueToNormalized(kCutoff, 200.f));
    programs[2].values[kGain].store(valueToNormalized(kGain, -12.f));
    // Append mode keeps the lines of earlier runs. An unset or empty variable leaves logFile null.
    if (const char* path = std::getenv("SORVANE_PROBE_LOG"); path && *path) logFile = std::fopen(path, "a");
    IdleTimer::addInstance(this);
    // Called last, so the editor meets an object whose groups, programs and log are already set
    // up.
    if (editorFactory) editorFactory(this); // registers itself with this object
}

ProbePlug::~ProbePlug() {
    // Undoes the constructor's addInstance while the members still exist.
    IdleTimer::removeInstance(this);
    if (logFile) std::fclose(logFile);
}

void (*ProbePlug::editorFactory)(ProbePlug*) = nullptr;

PlugBase* createEffectInstance(audioMasterCallback audioMaster) { return new ProbePlug(audioMaster); }

int32_t ProbePlug::canDo(char* text) {
    if (!text) return 0;
    for (const char* yes : {"receiveVstMidiEvent", "receiveVstEvents", "sendVstEvents", "sendVstMidiEvent"})
        if (std::strcmp(text, yes) == 0) return 1;
    return 0;
}

intptr_t ProbePlug::vendorSpecific(int32_t selector, intptr_t value, void*, float) {
    if (selector != vstFourCC('B', 'R', 'T', 'L')) return 0;
    return value == vstFourCC('p', 'i', 't', 'c') || value == vstFourCC('a', 'f', 't', 't') ||
           value == vstFourCC('c', 't', 'r', 'l');
}

bool ProbePlug::getProductString(char* text) {
    std::strcpy(text, "Sorvane Probe");
    return true;
}

void ProbePlug::log(const std::string& line) {
    if (!logFile) return;
    // One lock spans text, newline and flush, so lines from different threads cannot mix.
    std::lock_guard<std::mutex> lock(logMutex);
    std::fputs(line.c_str(), logFile);
    std::fputc('\n', logFile);
    std::fflush(logFile);
}

void ProbePlug::setTrackName(const char* name) { log(std::string("track ") + name); }

int32_t ProbePlug::processEvents(VstEvents* events) {
    if (!events) return 0;
    // A nonzero reserved field marks the list as coming from the user interface; such events are
    // logged but not echoed.
    const bool fromAudio = events->reserved == 0;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        VstEvent* e = eventArray(events)[i];
        if (!e) continue;
        if (e->type == kVstMidiType) {
            auto* m = reinterpret_cast<VstMidiEvent*>(e);
            const auto* bytes = reinterpret_cast<const unsigned char*>(m->midiData);
            std::ostringstream line;
            line << "midi " << hex(bytes, 3) << " delta=" << m->deltaFrames << " detune=" << int(m->detune)
                 << (fromAudio ? " audio" : " ui");
            log(line.str());
            // The mask drops the channel, so 0x93 counts as 0x90. Note-offs are echoed as well, so
            // that a raised note also ends. Note 115 becomes 127, the highest allowed; 116 and
            // above get no echo.
            const int status = bytes[0] & 0xF0;
            if (fromAudio && (status == 0x80 || status == 0x90) && bytes[1] + 12 <= 127) {
                // Works on a copy, which leaves the host's own event unchanged.
                VstMidiEvent up = *m;
                up.midiData[1] = static_cast<char>(bytes[1] + 12);
                echo.add(reinterpret_cast<VstEvent*>(&up));
            }
        } else if (e->type == kVstSysExType) {
            auto* s = reinterpret_cast<VstMidiSysexEvent*>(e);
            log("sysex " + hex(reinterpret_cast<const unsigned char*>(s->sysexDump), s->dumpBytes));
        }
    }
    return 1;
}

void ProbePlug::sendEcho() {
    if (echo.getCount() == 0) return;
    sendVstEventsToHost(echo.getEvents());
    // Without this the same notes would go out again with the next block.
    echo.clear();
}

void ProbePlug::processBlock(float** inputs, float** outputs, int32_t frames, double) {
    sendEcho();
    const bool bypass = getParameterPlain(kBypass) >= 0.5f;
    // Decibels become a factor: -12 dB gives 10^(-0.6), about 0.25, and 0 dB gives 1.
    const float gain = bypass ? 1.f : std::pow(10.f, getParameterPlain(kGain) / 20.f);
    for (int c = 0; c < 2; ++c) {
        // A missing output channel is skipped, while a missing input channel gives silence.
        if (!outputs[c]) continue;
        for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c] ? inputs[c][i] * gain : 0.f;
    }
}

void ProbePlug::processBlockDouble(double** inputs, double** outputs, int32_t frames, double) {
    sendEcho();
    for (int c = 0; c < 2; ++c) {
        if (!outputs[c]) continue;
        for (int32_t i = 0; i < frames; ++i) outputs[c][i] = inputs[c] ? inputs[c][i] : 0.0;
    }
}

int32_t ProbePlug::setChunk(void* data, int32_t byteSize, bool isPreset) {
    // The base class does the loading; its result is logged and returned unchanged.
    const int32_t applied = PlugBaseJSON::setChunk(data, byteSize, isPreset);
    log(applied ? "state loaded" : "state refused");
    return applied;
}
