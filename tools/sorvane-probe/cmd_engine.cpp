// engine STATE [--unclamped] [--meta] [--macro-tables] [--pref NAME=VALUE]... [--param TITLE=VALUE]...:
// loads a state into a headless tuning source and prints the 128 published
// key frequencies ("KEY FREQ"), or with --unclamped the engine's own table;
// --meta adds "# KEY=VALUE" lines of what the tuning library publishes;
// --macro-tables adds, after the table, "# random LIST INDEX V0 .. V2047" for
// every Randomise macro (LIST -1 the global list, else the scale's index);
// --param sets a parameter by its title to a plain value after the state, as
// host automation, in the order given.
// --midi EVENTS plays "OFFSET HEX ..." lines (tests/hosts/ardour/session.sh
// --events) through the real adapter block by block as a host delivers them;
// --grid EVENTS hands messages to the engine's grid output (sendMidiOut);
// with --grid-model NAME they are the messages of a grid controller of that
// model instead, pressed on an in-memory MIDI system whose synth port takes
// the grid's notes: "# grid-out HEX" (the device's LEDs) and "# midi-out HEX"
// (the notes) lines follow the table;
// --print-host-midi adds, after the table, "# host midi" and "OFFSET HEX ..."
// lines of what the plug-in gave the host. The table is read once the last
// event is applied.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <strings.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Framework/StateChunk.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"
#include "tools/sorvane-probe/EngineMidi.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"
#include "tuning-source/engine/Plug.h"

// The adapter's default factory; the probe's own adapters name theirs.
PlugBase* createEffectInstance(audioMasterCallback master) { return new zirade::Plug(master); }

namespace {

// NAME=VALUE by the preference's data type: integer, real, text or "num/den".
bool setPreference(const std::string& assignment) {
    const auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    const std::string name = assignment.substr(0, eq);
    const std::string value = assignment.substr(eq + 1);
    auto& prefs = QuexGlobalPreferences::instance();
    int type = 2;
    for (int i = 0; i < prefs.getNumEntries(); ++i)
        if (auto n = prefs.getEntryName(i); n && strcasecmp(n->c_str(), name.c_str()) == 0) type = prefs.getDataType(i);
    char* end = nullptr;
    switch (type) {
    case 0: {
        const long v = std::strtol(value.c_str(), &end, 10);
        if (*end) return false;
        prefs.setInt(name.c_str(), static_cast<int32_t>(v));
        return true;
    }
    case 1: {
        const double v = std::strtod(value.c_str(), &end);
        if (*end) return false;
        prefs.setDouble(name.c_str(), v);
        return true;
    }
    case 3: {
        JsonNode* ratio = jsonCreateObject();
        const auto slash = value.find('/');
        jsonAddItemToObject(ratio, "num", jsonCreateNumber(std::strtod(value.substr(0, slash).c_str(), nullptr)));
        jsonAddItemToObject(ratio, "den", jsonCreateNumber(slash == std::string::npos ? 1.0
                                                            : std::strtod(value.substr(slash + 1).c_str(), nullptr)));
        prefs.setItem(name.c_str(), ratio);
        return true;
    }
    default:
        if (JsonNode* parsed = (value.size() && value[0] == '{') ? jsonParse(value.c_str()) : nullptr) {
            prefs.setItem(name.c_str(), parsed);
        } else {
            prefs.setString(name.c_str(), value.c_str());
        }
        return true;
    }
}

template <class F>
F entry(void* library, const char* name) {
    return reinterpret_cast<F>(SorvaneLoader::symbol(library, name));
}

// Idle: every entry queued so far (and those they queue) has been applied,
// and a reset deferred to an idle tick has run.
bool settle(zirade::Plug& plug) {
    for (int round = 0; round < 3; ++round) {
        if (!plug.waitForEditLog(std::chrono::seconds(10))) {
            std::fprintf(stderr, "the edit log did not become idle\n");
            return false;
        }
        if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

int32_t findParameter(zirade::Plug& plug, const std::string& title) {
    for (int32_t i = 0; i < plug.getNumParams(); ++i) {
        char name[64] = {};
        plug.getParameterName(i, name);
        if (title == name) return i;
    }
    return -1;
}

int runEngine(const std::vector<std::string>& args) {
    std::string statePath;
    bool unclamped = false, meta = false, macroTables = false, printHostMidi = false;
    std::string midiPath, gridPath, gridModel;
    std::vector<std::string> prefs;
    std::vector<std::string> params;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--unclamped") unclamped = true;
        else if (args[i] == "--meta") meta = true;
        else if (args[i] == "--macro-tables") macroTables = true;
        else if (args[i] == "--pref" && i + 1 < args.size()) prefs.push_back(args[++i]);
        else if (args[i] == "--param" && i + 1 < args.size()) params.push_back(args[++i]);
        else if (args[i] == "--midi" && i + 1 < args.size()) midiPath = args[++i];
        else if (args[i] == "--grid" && i + 1 < args.size()) gridPath = args[++i];
        else if (args[i] == "--grid-model" && i + 1 < args.size()) gridModel = args[++i];
        else if (args[i] == "--print-host-midi") printHostMidi = true;
        else if (statePath.empty() && args[i].rfind("--", 0) != 0) statePath = args[i];
        else statePath.clear(), i = args.size();
    }
    if (statePath.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe engine STATE [--unclamped] [--meta] [--macro-tables] "
                             "[--pref NAME=VALUE]... [--param TITLE=VALUE]... [--midi EVENTS] [--grid EVENTS] "
                             "[--grid-model NAME] [--print-host-midi]\n");
        return 2;
    }
    std::vector<probe::TimedMessage> midi, grid, hostMidi;
    std::string error;
    if ((!midiPath.empty() && !probe::readMidiEvents(midiPath, 48000.0, midi, error)) ||
        (!gridPath.empty() && !probe::readMidiEvents(gridPath, 48000.0, grid, error))) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (const auto& m : grid)
        if (m.bytes.size() != 2 && m.bytes.size() != 3) {
            std::fprintf(stderr, "%s: grid messages are channel messages\n", gridPath.c_str());
            return 1;
        }
    const bool hosted = !midiPath.empty() || !gridPath.empty() || printHostMidi;
    if (!probe::prepareEnvironment("engine", args)) return 1;

    std::ifstream in(statePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read the file\n", statePath.c_str());
        return 1;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    if (bytes.empty() || !StateChunk::decode(bytes.data(), bytes.size(), text)) {
        std::fprintf(stderr, "%s: empty or damaged compressed state\n", statePath.c_str());
        return 1;
    }
    if (JsonPtr tree(jsonParse(text.c_str())); !tree) {
        std::fprintf(stderr, "%s: the state is not JSON\n", statePath.c_str());
        return 1;
    }

    // The grid's lines outlive its MIDI system, whose end drops the observer
    // that writes them.
    std::mutex gridMutex;
    std::vector<std::string> gridLines;
    sorvane::test::FakeMidiSystem gridMidi;

    // With MIDI the tuning source runs behind the real adapter, as in a host.
    testhost::TestHostApplication app("Sorvane Probe");
    Steinberg::IPtr<VST3Wrap> wrap;
    std::unique_ptr<zirade::Plug> bare;
    if (hosted) {
        sorvane::Module::setHostCalledInitDll(true);
        wrap = Steinberg::owned(new VST3Wrap(createEffectInstance));
        if (wrap->initialize(&app) != Steinberg::kResultOk) {
            std::fprintf(stderr, "the adapter did not initialise\n");
            return 1;
        }
    } else {
        bare = std::make_unique<zirade::Plug>(nullptr);
    }
    zirade::Plug& plug = bare ? *bare : *static_cast<zirade::Plug*>(wrap->getPlug());
    struct Terminate {
        Steinberg::IPtr<VST3Wrap>& wrap;
        ~Terminate() {
            if (wrap) wrap->terminate();
        }
    } terminate{wrap};
    for (const std::string& p : prefs) {
        if (!setPreference(p)) {
            std::fprintf(stderr, "--pref %s: expected NAME=VALUE of the preference's type\n", p.c_str());
            return 1;
        }
    }
    if (!prefs.empty()) plug.applyPreferences();
    if (plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size())) == 0) {
        std::fprintf(stderr, "%s: the state was not applied\n", statePath.c_str());
        return 1;
    }
    if (!settle(plug)) return 1;

    for (const std::string& p : params) {
        const auto eq = p.rfind('=');
        char* end = nullptr;
        const float plain = eq == std::string::npos ? 0.f : std::strtof(p.c_str() + eq + 1, &end);
        const int32_t index = eq == std::string::npos ? -1 : findParameter(plug, p.substr(0, eq));
        if (index < 0 || end == p.c_str() + eq + 1 || *end) {
            std::fprintf(stderr, "--param %s: expected TITLE=VALUE with the title of a parameter and a number\n", p.c_str());
            return 1;
        }
        plug.setParameterAutomated(index, plug.valueToNormalized(index, plain));
        if (!settle(plug)) return 1;
    }

    // A grid controller on an in-memory MIDI system plays the grid events.
    if (!gridModel.empty()) {
        const std::string device = "Grid 20:0", synth = "Synth 24:0";
        gridMidi.setPorts(true, {device});
        gridMidi.setPorts(false, {device, synth});
        // The observer outlives this block (the controller's leave sequence is sent
        // later): it keeps its own copy of the port name.
        gridMidi.setSendObserver([&, synth](const std::string& port, const std::vector<uint8_t>& b) {
            std::string line = port == synth ? "# midi-out" : "# grid-out";
            char hex[4];
            for (uint8_t v : b) {
                std::snprintf(hex, sizeof hex, " %02X", v);
                line += hex;
            }
            std::lock_guard<std::mutex> lock(gridMutex);
            gridLines.push_back(line);
        });
        auto& preferences = QuexGlobalPreferences::instance();
        preferences.setString("Grid Controller In", device.c_str());
        preferences.setString("Grid Controller Out", device.c_str());
        preferences.setString("Grid Controller MIDI Out", synth.c_str());
        zirade::GridHost::MidiSystem system;
        system.makeIn = [&] { return gridMidi.makeInPort(); };
        system.makeOut = [&] { return gridMidi.makeOutPort(); };
        system.wait = [](int) {};
        plug.gridHost().setMidiSystem(system);
        auto flushGrid = [&] {
            if (!settle(plug)) return false;
            if (zirade::LaunchpadControl* g = plug.launchpad()) g->flushGridOutput();
            return settle(plug);
        };
        plug.pushEntry(std::make_unique<zirade::ControllerSetupEDLEntry>(zirade::ControllerSetupEDLEntry::kModel, -1, gridModel));
        if (!flushGrid()) return 1;
        if (!plug.launchpad()) {
            std::fprintf(stderr, "--grid-model %s: no such grid controller\n", gridModel.c_str());
            return 1;
        }
        {
            // What setting the device up drew is not printed.
            std::lock_guard<std::mutex> lock(gridMutex);
            gridLines.clear();
        }
        for (const auto& m : grid) {
            gridMidi.inject(device, m.bytes);
            if (!flushGrid()) return 1;
        }
        grid.clear();
    }

    if (hosted) {
        if (!probe::driveMidi(*wrap, midi, grid, hostMidi, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        if (!settle(plug)) return 1;
    }

    void* library = SorvaneLoader::openFirst();
    if (meta) {
        auto name = entry<const char* (*)()>(library, "Sorvane_GetScaleName");
        auto period = entry<double (*)()>(library, "Sorvane_GetPeriodRatio");
        auto u8 = [&](const char* n) {
            auto f = entry<uint8_t (*)()>(library, n);
            return f ? static_cast<int>(f()) : -1;
        };
        auto bypassed = entry<bool (*)()>(library, "Sorvane_MasterIsBypassed");
        auto filter = entry<bool (*)(uint8_t, uint8_t)>(library, "Sorvane_ShouldFilterNote");
        std::printf("# name=%s\n", name && name() ? name() : "");
        std::printf("# period=%.17g\n", period ? period() : 0.0);
        std::printf("# mapsize=%d\n# mapstart=%d\n# refkey=%d\n", u8("Sorvane_GetMapSize"),
                    u8("Sorvane_GetMapStartKey"), u8("Sorvane_GetRefKey"));
        std::printf("# bypassed=%d\n", bypassed && bypassed() ? 1 : 0);
        std::printf("# filter=");
        for (int w = 0; w < 64; ++w) {
            uint32_t word = 0;
            for (int b = 0; b < 32 && filter; ++b)
                if (filter(static_cast<uint8_t>((w % 4) * 32 + b), static_cast<uint8_t>(w / 4))) word |= 1u << b;
            std::printf("%s%08x", w ? " " : "", word);
        }
        std::printf("\n");
    }
    std::array<double, 128> table{};
    if (unclamped) {
        plug.tuning().copyCurrentTuning(table.data());
    } else if (auto get = entry<const double* (*)()>(library, "Sorvane_GetTuningTable"); get && get()) {
        std::copy(get(), get() + 128, table.begin());
    } else {
        std::fprintf(stderr, "the tuning library was not found\n");
        return 1;
    }
    for (int k = 0; k < 128; ++k) std::printf("%d %.17g\n", k, table[static_cast<size_t>(k)]);
    if (macroTables) {
        auto print = [](int list, zirade::Macros& macros) {
            for (int i = 0; i < macros.count(); ++i) {
                const zirade::Macro& m = *macros.at(i);
                if (m.type != zirade::kMacroKindRandomise) continue;
                std::printf("# random %d %d", list, i);
                for (double v : m.randomTable) std::printf(" %.17g", v);
                std::printf("\n");
            }
        };
        print(-1, plug.getGlobalMacros());
        for (int s = 0; s < plug.getNumScales(); ++s)
            if (zirade::ScaleRef scale = plug.getScale(s)) print(s, scale.get()->macros);
    }
    {
        std::lock_guard<std::mutex> lock(gridMutex);
        for (const std::string& line : gridLines) std::printf("%s\n", line.c_str());
    }
    if (!gridModel.empty()) {
        plug.pushEntry(std::make_unique<zirade::ControllerSetupEDLEntry>(zirade::ControllerSetupEDLEntry::kModel, -1, "NONE"));
        settle(plug);
        zirade::GridSender::waitForLast();
    }
    if (printHostMidi) {
        std::printf("# host midi\n");
        for (const auto& m : hostMidi) {
            std::printf("%lld", static_cast<long long>(m.offset));
            for (uint8_t b : m.bytes) std::printf(" %02X", b);
            std::printf("\n");
        }
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("engine",
                      "STATE [--unclamped] [--meta] [--macro-tables] [--pref NAME=VALUE]... [--param TITLE=VALUE]... "
                      "[--midi EVENTS] [--grid EVENTS] [--grid-model NAME] [--print-host-midi]   tuning of a loaded state, after host MIDI",
                      runEngine);
