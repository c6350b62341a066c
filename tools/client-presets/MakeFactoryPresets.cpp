// Writes the MIDI client's factory presets, one per retuning method, into a
// folder: each file holds the processing object's preset state with that
// method (and what its synthesizers need) set, named after the preset with the extension ".MIDIClientPreset".
// Run at build time into the bundle's "Factory Presets/".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Utils/FileUtils.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/plug/Plug.h"
#include "platform/midi/MidiPort.h"
#include "platform/vst2/AEffect.h"

namespace {

intptr_t quietHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Setting {
    int parameter;
    float plain;
};

struct FactoryPreset {
    const char* name;
    int method;
    std::vector<Setting> more; // beside the method
};

// A General MIDI synthesizer bends by 2 semitones: notes further than that
// from their key need the note moved too ("Note + PB").
const FactoryPreset kPresets[] = {
    {"MIDI PB (General MIDI)", midiclient::kMethodMidiPB,
     {{midiclient::kInstPBUpRange, 2}, {midiclient::kInstPBDownRange, 2}, {midiclient::kRetuneType, 1}}},
    {"MTS Sysex", midiclient::kMethodMts, {}},
    {"VST Detune", midiclient::kMethodVstDetune, {}},
    {"Yamaha FB-01", midiclient::kMethodFb01, {}},
    {"Waldorf", midiclient::kMethodWaldorf, {}},
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_client_presets FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    if (folder.empty() || folder.back() != '/') folder += '/';
    if (!createFolder(folder.c_str())) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    for (const FactoryPreset& p : kPresets) {
        // No hardware port: nothing is ever sent from here.
        midiclient::Plug plug(&quietHost, nullptr, [] { return std::unique_ptr<sorvane::midi::MidiOutPort>(); });
        plug.setParameter(midiclient::kRetuningMethod,
                          plug.valueToNormalized(midiclient::kRetuningMethod, float(p.method)));
        for (const Setting& s : p.more) plug.setParameter(s.parameter, plug.valueToNormalized(s.parameter, s.plain));
        std::vector<char> name(p.name, p.name + std::strlen(p.name) + 1);
        plug.setProgramName(name.data());
        const std::vector<char> bytes = plug.buildChunk(true);
        const std::string path = folder + p.name + ".MIDIClientPreset";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (bytes.empty() || !out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
