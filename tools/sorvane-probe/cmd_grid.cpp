// grid --model NAME --script FILE
// A headless tuning source with a grid controller of model NAME on an
// in-memory MIDI system and an editor double that keeps the three grid port
// names. The script's lines, one a line ("#" comments):
//   ports in|out "A|B"    the system's ports of one direction, in index order
//   plug | unplug | renumber
//   rename "A" "B"        a port gets another name (ALSA numbers)
//   in HEX...             a message from the device on the grid input
//   entry TYPE [HEX...]   a grid controller entry, as the engine posts them
//   model NAME            the model setup entry
//   select in|out|midiout INDEX NAME   the editor's port menu chose a port
//   pref NAME=VALUE       a preference
//   bypass on|off
//   tick MS               the clock moves on
//   error next-open|next-name|next-warning|next-constructor
//   scale FILE            a state (path from the script's folder) is loaded
//   print layout          the pad table (rows 7..0; N* period start, Nx
//                         unplayable, -x no key, chord rows "c"), the lowest
//                         note, steps, modes, bank, selection, offsets
//   print chords          the active scale's chord memories with keys, the clipboard
// Prints, a line per event: "grid-out: HEX", "wait: MS", "midi-out: HEX",
// "host: HEX", "engine: HEX", "alert: CAPTION | TEXT", "notice: no MIDI
// system" once when a model found none (the editor's strip says so), and
// "editor: select ROLE INDEX NAME" when the grid has the editor's menu select
// a port; "> LINE"
// before each line's events, the model's removal at the end. Exit 0; 2 when the script cannot be read or a line is wrong.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Utils/Alerts.h"
#include "platform/midi/PortNameMatch.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"
#include "tools/sorvane-probe/replay/RecordingEditor.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/Scale.h"

namespace {

using namespace zirade;
using Bytes = std::vector<uint8_t>;

const char* const kGridUsage = "--model NAME --script FILE   drive a grid controller over an in-memory MIDI system";

std::string hex(const Bytes& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

// What happened, in order: the grid output's sender thread writes in parallel
// with the engine, so its lines (grid-out, wait) follow the others of a step.
struct EventLog {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<std::string> gridLines;
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    void addGrid(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        gridLines.push_back(line);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out = std::exchange(lines, {});
        out.insert(out.end(), gridLines.begin(), gridLines.end());
        gridLines.clear();
        return out;
    }
};

thread_local bool sendingMidiOut = false;

class GridProbePlug : public Plug {
public:
    explicit GridProbePlug(EventLog& log) : Plug(nullptr, nullptr, DeferWorkerStart{}), log_(log) { startEngineWorker(); }
    ~GridProbePlug() override { stopEngine(); }
    void sendGridMessage(const Bytes& message) override {
        if (launchpad() && launchpad()->isMidiOutOpen()) {
            log_.add("midi-out: " + hex(message));
            sendingMidiOut = true;
            Plug::sendGridMessage(message);
            sendingMidiOut = false;
        } else {
            log_.add("host: " + hex(message));
            Plug::sendGridMessage(message);
        }
    }
    void feedGridMessage(const Bytes& message) override {
        log_.add("engine: " + hex(message));
        Plug::feedGridMessage(message);
    }

private:
    EventLog& log_;
};

// The editor's port menus: the names shown, and a select-by-name that posts
// the port selection as the menu's listener does.
class PortMenuEditor : public RecordingEditor {
public:
    PortMenuEditor(Plug& plug, sorvane::test::FakeMidiSystem& midi, EventLog& log)
        : RecordingEditor(plug), plug_(plug), midi_(midi), log_(log) {
        names_[0] = names_[1] = "NONE";
        names_[2] = "HOST";
    }
    std::string gridPortName(int type) const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return type >= 0 && type <= 2 ? names_[type] : std::string();
    }
    bool requestGridPortByName(int type, const std::string& name) override {
        if (type < 0 || type > 2) return false;
        const int index = sorvane::midi::matchPortName(midi_.portNames(type == 0), name);
        const std::string shown = index >= 0 ? name : (type == 2 ? "HOST" : "NONE");
        show(type, shown);
        static const char* const roles[] = {"in", "out", "midiout"};
        log_.add(std::string("editor: select ") + roles[type] + " " + std::to_string(index) + " " + shown);
        plug_.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kGridIn + type, index, shown));
        return true;
    }
    void show(int type, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        names_[type] = name;
    }

private:
    Plug& plug_;
    sorvane::test::FakeMidiSystem& midi_;
    EventLog& log_;
    mutable std::mutex mutex_;
    std::string names_[3];
};

// Words of a line; "quoted text" is one word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            out.push_back(line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            const size_t end = line.find(' ', i);
            out.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end == std::string::npos ? line.size() : end;
        }
    }
    return out;
}

std::vector<std::string> splitBar(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, '|'))
        if (!part.empty()) out.push_back(part);
    return out;
}

bool parseHex(const std::vector<std::string>& w, size_t from, Bytes& bytes) {
    for (size_t i = from; i < w.size(); ++i) {
        char* end = nullptr;
        const long v = std::strtol(w[i].c_str(), &end, 16);
        if (!end || *end || v < 0 || v > 255) return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

void printLayout(Plug& plug) {
    LaunchpadControl* g = plug.launchpad();
    if (!g) {
        std::printf("layout: no grid\n");
        return;
    }
    const bool page = g->isNoteSetPage() && !g->isThruMode();
    for (int row = 7; row >= 0; --row) {
        std::string line = "layout: row " + std::to_string(row) + ":";
        for (int col = 0; col < 8; ++col) {
            const int pad = row * 8 + col;
            const int note = g->padNote(pad);
            const int kind = g->padKind(pad);
            std::string cell = page && row < 3 ? "c" : note < 0 ? "-" : std::to_string(note);
            if (!(page && row < 3)) cell += kind == 1 ? "*" : kind == -1 ? "x" : "";
            if ((g->heldPads() >> pad) & 1u) cell += "!";
            line += " " + cell;
        }
        std::printf("%s\n", line.c_str());
    }
    std::string offsets;
    for (int o : g->noteOffsets()) offsets += " " + std::to_string(o);
    std::printf("layout: lowest %d, steps %d %d, thru %s, select %s, chord page %s, bank %d, selected %u, offsets%s\n",
                g->lowestNote(), g->padIntervalAcross(), g->padIntervalUp(), g->isThruMode() ? "on" : "off",
                g->isSelectMode() ? "on" : "off", g->isNoteSetPage() ? "on" : "off", g->currentBank(), g->selectedSlots(),
                offsets.empty() ? " none" : offsets.c_str());
}

void printChords(Plug& plug) {
    ScaleRef active = plug.getActiveScale();
    if (active) {
        auto s = active.lock();
        for (int slot = 0; slot < 24; ++slot) {
            const auto& keys = s->chordMemorySlot(slot / 8, slot % 8);
            if (keys.empty()) continue;
            std::string line = "chords: bank " + std::to_string(slot / 8) + " slot " + std::to_string(slot % 8) + ":";
            for (uint8_t k : keys) line += " " + std::to_string(k);
            std::printf("%s\n", line.c_str());
        }
    }
    if (LaunchpadControl* g = plug.launchpad()) {
        std::string clip;
        for (uint8_t k : g->clipboard()) clip += " " + std::to_string(k);
        std::printf("chords: clipboard%s\n", clip.empty() ? " empty" : clip.c_str());
    }
}

int run(const std::vector<std::string>& args) {
    std::string model, scriptPath;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--model") model = args[i + 1];
        else if (args[i] == "--script") scriptPath = args[i + 1];
    }
    if (model.empty() || scriptPath.empty() || args.size() % 2) {
        std::fprintf(stderr, "usage: sorvane-probe grid %s\n", kGridUsage);
        return 2;
    }
    std::ifstream script(scriptPath);
    if (!script) {
        std::fprintf(stderr, "sorvane-probe grid: cannot read %s\n", scriptPath.c_str());
        return 2;
    }
    if (!probe::prepareEnvironment("grid", args)) return 1;

    // Shared with the sender's wait hook: a sender may end after this run.
    const auto sharedLog = std::make_shared<EventLog>();
    EventLog& log = *sharedLog;
    sorvane::test::FakeMidiSystem midi;
    std::atomic<uint32_t> tick{1000000};
    midi.setSendObserver([&](const std::string&, const Bytes& bytes) {
        if (!sendingMidiOut) log.addGrid("grid-out: " + hex(bytes));
    });
    auto& prefs = QuexGlobalPreferences::instance();
    for (const char* k : {"Grid Controller In", "Grid Controller Out"}) prefs.setString(k, "NONE");
    prefs.setString("Grid Controller MIDI Out", "HOST");
    Alerts::instance().setPresenter([&](const std::string& caption, const std::string& text) {
        log.add("alert: " + caption + " | " + text);
    });

    GridProbePlug plug(log);
    GridHost::MidiSystem system;
    system.makeIn = [&] { return midi.makeInPort(); };
    system.makeOut = [&] { return midi.makeOutPort(); };
    system.tick = [&] { return tick.load(); };
    system.wait = [sharedLog](int ms) { sharedLog->addGrid("wait: " + std::to_string(ms)); };
    plug.gridHost().setMidiSystem(system);
    auto editorOwner = std::make_unique<PortMenuEditor>(plug, midi, log);
    PortMenuEditor* editor = editorOwner.get();
    plug.attachEditor(std::move(editorOwner));

    // Settles the engine and the grid's sender, then prints what happened.
    bool toldMissing = false;
    auto settle = [&] {
        for (int round = 0; round < 4; ++round) {
            plug.waitForEditLog(std::chrono::seconds(5));
            if (LaunchpadControl* g = plug.launchpad()) g->flushGridOutput();
        }
        Alerts::instance().showPending();
        if (!toldMissing && plug.gridHost().midiSystemMissing()) {
            toldMissing = true;
            log.add("notice: no MIDI system");
        }
        for (const std::string& l : log.take()) std::printf("%s\n", l.c_str());
    };
    auto setModel = [&](const std::string& name) {
        prefs.setString("Grid Controller Model", name.c_str());
        plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, name));
    };
    setModel(model);
    std::printf("> model %s\n", model.c_str());
    settle();

    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::printf("> %s\n", line.c_str());
        const auto w = words(line);
        const std::string& op = w[0];
        bool ok = true;
        if (op == "ports" && w.size() == 3 && (w[1] == "in" || w[1] == "out")) {
            midi.setPorts(w[1] == "in", splitBar(w[2]));
        } else if (op == "plug" && w.size() == 1) {
            midi.plug();
        } else if (op == "unplug" && w.size() == 1) {
            midi.unplug();
        } else if (op == "renumber" && w.size() == 1) {
            midi.renumber();
        } else if (op == "rename" && w.size() == 3) {
            midi.rename(w[1], w[2]);
        } else if (op == "in" && w.size() >= 2) {
            Bytes bytes;
            ok = parseHex(w, 1, bytes);
            const std::string port = editor->gridPortName(0);
            if (ok) midi.inject(port, bytes);
        } else if (op == "entry" && w.size() >= 2) {
            Bytes bytes;
            ok = parseHex(w, 2, bytes);
            auto e = makeControllerEDLEntry(std::atoi(w[1].c_str()));
            e->bytes = bytes;
            if (ok) plug.pushEntry(std::move(e));
        } else if (op == "model" && w.size() >= 2) {
            setModel(line.substr(line.find(' ') + 1));
        } else if (op == "select" && w.size() >= 4 && (w[1] == "in" || w[1] == "out" || w[1] == "midiout")) {
            const int type = w[1] == "in" ? 0 : w[1] == "out" ? 1 : 2;
            const std::string name = line.substr(line.find(w[2], line.find(w[1]) + w[1].size()) + w[2].size() + 1);
            editor->show(type, name);
            prefs.setString(type == 0 ? "Grid Controller In" : type == 1 ? "Grid Controller Out" : "Grid Controller MIDI Out",
                            name.c_str());
            plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kGridIn + type,
                                                                      std::atoi(w[2].c_str()), name));
        } else if (op == "pref" && w.size() >= 2 && line.find('=') != std::string::npos) {
            const std::string rest = line.substr(5);
            const size_t eq = rest.find('=');
            const std::string key = rest.substr(0, eq), value = rest.substr(eq + 1);
            prefs.setString(key.c_str(), value.c_str());
            // The port menus show the stored names.
            const char* const menus[] = {"Grid Controller In", "Grid Controller Out", "Grid Controller MIDI Out"};
            for (int type = 0; type < 3; ++type)
                if (key == menus[type]) editor->show(type, value);
        } else if (op == "bypass" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
            plug.setBypass(w[1] == "on");
        } else if (op == "scale" && w.size() == 2) {
            std::filesystem::path path(w[1]);
            if (path.is_relative()) path = std::filesystem::path(scriptPath).parent_path() / path;
            std::ifstream file(path, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            ok = file.good() || file.eof();
            if (ok && plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size())) == 0) {
                std::fprintf(stderr, "sorvane-probe grid: %s: the state was not applied\n", path.c_str());
                return 2;
            }
        } else if (op == "print" && w.size() == 2 && (w[1] == "layout" || w[1] == "chords")) {
            settle();
            if (w[1] == "layout") printLayout(plug);
            else printChords(plug);
        } else if (op == "tick" && w.size() == 2) {
            tick += static_cast<uint32_t>(std::atoi(w[1].c_str()));
        } else if (op == "error" && w.size() == 2) {
            if (w[1] == "next-open") midi.failNextOpen();
            else if (w[1] == "next-name") midi.failNextName();
            else if (w[1] == "next-warning") midi.warnNextOpen();
            else if (w[1] == "next-constructor") midi.failNextConstructor();
            else ok = false;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "sorvane-probe grid: line %d: cannot read `%s`\n", number, line.c_str());
            return 2;
        }
        settle();
    }
    std::printf("> model NONE\n");
    setModel("NONE");
    settle();
    GridSender::waitForLast();
    for (const std::string& l : log.take()) std::printf("%s\n", l.c_str());
    if (midi.violations() != 0) {
        for (const std::string& v : midi.violationTexts()) std::printf("violation: %s\n", v.c_str());
        return 1;
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("grid", kGridUsage, run);
