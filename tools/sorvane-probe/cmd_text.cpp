// text STATE TAG... [--precision N] [--compact] [--editor KEY=VALUE]... [--held K,K,...]:
// loads a state as `engine` does and prints "TAG<tab>TEXT" per tag, the text
// of the parameter or editor tag, or "<none>" when the row wrote nothing.
// --editor gives the rows an editor with these settings (valueDisplay,
// intervalDisplay, selectedMacro, macroListRow, stepListRow, discreteListRow,
// discreteListActiveRow, primeTableRow, tuningTableRows, tuningTableRow,
// tuningTableStep, graphTooltipStep, graphTooltipRefStep, uiGraphDisplay,
// uiCreatorDisplay, midiConvertSrcScale, midiConvertDestScale,
// macroAdjustmentDisplayDifference, octaveOffset, harmonicIndex, harmonicStep,
// harmonicNum, harmonicDen, harmonicNegative); without one the rows see no editor.
// --held analyses the chord of these held keys after the editor is given.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"
#include "platform/os/NumberText.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "tools/sorvane-probe/ProbeEnvironment.h"
#include "tuning-source/engine/Plug.h"

namespace {

// An editor without a window. Its getters answer from the KEY=VALUE map and use a fallback for a
// key that was not given, while the calls that would change or store editor state do nothing.
class SettingsEditor : public zirade::EngineEditor {
public:
    explicit SettingsEditor(std::map<std::string, double> settings) : settings_(std::move(settings)) {}
    bool isClosed() const override { return false; }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return get("octaveOffset", -2); }
    int valueDisplay() const override { return get("valueDisplay", 0); }
    int intervalDisplay() const override { return get("intervalDisplay", 0); }
    int uiGraphDisplay() const override { return get("uiGraphDisplay", 0); }
    int uiCreatorDisplay() const override { return get("uiCreatorDisplay", 0); }
    int midiConvertSrcScale() const override { return get("midiConvertSrcScale", -1); }
    int midiConvertDestScale() const override { return get("midiConvertDestScale", -1); }
    bool macroAdjustmentDisplayDifference() const override { return get("macroAdjustmentDisplayDifference", 0) != 0; }
    int selectedMacro() const override { return get("selectedMacro", -1); }
    int macroListSelectedRow() const override { return get("macroListRow", -1); }
    int stepListSelectedRow() const override { return get("stepListRow", -1); }
    int discreteListSelectedRow() const override { return get("discreteListRow", -1); }
    int discreteListActiveRow() const override { return get("discreteListActiveRow", -1); }
    // The table argument is ignored: one setting answers for every prime table.
    int primeTableSelectedRow(int) const override { return get("primeTableRow", -1); }
    // The reference step has a key of its own, so the two tooltip steps can be set apart.
    int graphTooltipStep(bool reference) const override {
        return get(reference ? "graphTooltipRefStep" : "graphTooltipStep", -1);
    }
    // Without settings this gives the ratio 1/1 at step -1, with index 0 and not negative.
    HoveredHarmonic hoveredHarmonic() const override {
        HoveredHarmonic h;
        h.index = get("harmonicIndex", 0);
        h.step = get("harmonicStep", -1);
        h.num = value("harmonicNum", 1);
        h.den = value("harmonicDen", 1);
        h.negative = get("harmonicNegative", 0) != 0;
        return h;
    }
    int tuningTableRowCount() const override { return get("tuningTableRows", 0); }
    int tuningTableSelectedRow() const override { return get("tuningTableRow", -1); }
    int tuningTableSelectedStep() const override { return get("tuningTableStep", -1); }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}

private:
    // Looks the key up with find, since operator[] would insert missing keys and cannot be used in
    // a const method.
    double value(const char* key, double fallback) const {
        auto it = settings_.find(key);
        return it == settings_.end() ? fallback : it->second;
    }
    // The map holds doubles, and a plain cast of one outside the int range is undefined, so the
    // conversion goes through saturatingInt.
    int get(const char* key, int fallback) const { return sorvane::numtext::saturatingInt(value(key, fallback)); }
    std::map<std::string, double> settings_;
};

// Waits until the edits that follow a loaded state have been worked off. One wait is not trusted
// to be enough: after the first, a short pause lets further edits arrive, and two more waits cover
// them. Any wait that runs out of its ten seconds makes the result false.
bool settleText(zirade::Plug& plug) {
    for (int round = 0; round < 3; ++round) {
        if (!plug.waitForEditLog(std::chrono::seconds(10))) return false;
        if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: sorvane-probe text STATE TAG... [--precision N] [--compact] [--editor KEY=VALUE]... "
                         "[--held K,K,...]\n");
    return 2;
}

// Reads the whole command line before it touches the environment or creates the plug, so a usage
// error has no side effects.
int runText(const std::vector<std::string>& args) {
    std::string statePath;
    std::vector<int32_t> tags;
    int32_t precision = -1;
    bool compact = false;
    bool withEditor = false;
    std::map<std::string, double> settings;
    std::vector<int> held;
    // The first argument without two leading dashes is the state path and later ones are tags, so
    // a tag such as -5 works after the path but not before it. An option that lacks its value
    // matches no option branch, reaches the tag branch and ends in the usage text.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasNext = i + 1 < args.size();
        if (a == "--compact") {
            compact = true;
        } else if (a == "--precision" && hasNext) {
            if (!sorvane::numtext::parseInt(args[++i].c_str(), precision)) return usage();
        } else if (a == "--editor" && hasNext) {
            const std::string& kv = args[++i];
            const auto eq = kv.find('=');
            std::size_t used = 0;
            const double v = eq == std::string::npos ? 0 : sorvane::numtext::parseDouble(std::string_view(kv).substr(eq + 1), &used);
            // The number must reach the end of the text. For "valueDisplay=2" the sign is at 12
            // and one character is used, so 12 + 1 + 1 equals the length of 14. "valueDisplay=2x"
            // has length 15 and is refused, as is an empty key.
            if (eq == std::string::npos || eq == 0 || used == 0 || eq + 1 + used != kv.size()) {
                std::fprintf(stderr, "--editor %s: expected KEY=NUMBER\n", kv.c_str());
                return 2;
            }
            // A key given twice keeps the last value.
            settings[kv.substr(0, eq)] = v;
            withEditor = true;
        } else if (a == "--held" && hasNext) {
            const char* p = args[++i].c_str();
            // Walks through a list such as "60,64,67", parsing one key and stepping over one comma
            // each round. Any other character after a key is a usage error, while a comma at the
            // very end is accepted. An empty list leaves no held keys, so no chord is analysed.
            while (*p) {
                int32_t key = 0;
                const char* end = nullptr;
                if (!sorvane::numtext::parseInt(p, key, &end)) return usage();
                held.push_back(key);
                p = *end == ',' ? end + 1 : end;
                if (*end && *end != ',') return usage();
            }
        } else if (statePath.empty() && a.rfind("--", 0) != 0) {
            statePath = a;
        } else {
            int32_t tag = 0;
            const char* end = nullptr;
            // The tag must be the whole argument, so "12a" is refused.
            if (!sorvane::numtext::parseInt(a.c_str(), tag, &end) || *end) return usage();
            tags.push_back(tag);
        }
    }
    if (statePath.empty() || tags.empty()) return usage();
    if (!probe::prepareEnvironment("text", args)) return 1;

    std::ifstream in(statePath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string json;
    // Only a failed stream with no bytes counts as unreadable. A file that opens but is empty goes
    // on to the next check and is reported as not a state.
    if (!in.good() && bytes.empty()) {
        std::fprintf(stderr, "%s: cannot read the file\n", statePath.c_str());
        return 1;
    }
    // Decoding and parsing are only a test that gives a clear message. The plug gets the original
    // bytes below and decodes them itself.
    if (bytes.empty() || !StateChunk::decode(bytes.data(), bytes.size(), json) || !JsonPtr(jsonParse(json.c_str()))) {
        std::fprintf(stderr, "%s: not a state\n", statePath.c_str());
        return 1;
    }
    zirade::Plug plug(nullptr);
    // Loading posts edits, so the texts may be read only after they have settled. A zero from
    // setChunk means that the state was refused.
    if (plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size())) == 0 || !settleText(plug)) {
        std::fprintf(stderr, "%s: the state was not applied\n", statePath.c_str());
        return 1;
    }
    // The editor comes after the state has settled, so it is not present while the load is worked
    // off.
    if (withEditor) plug.attachEditor(std::make_unique<SettingsEditor>(settings));
    if (!held.empty()) {
        // The keys must be set before the analysis, which works on them.
        plug.scaleSide().setHeldKeys(held);
        plug.scaleSide().analyseHeldChord();
    }
    for (int32_t tag : tags) {
        char text[PlugBase::kParameterTextSize];
        // Filled again for every tag, so a row that writes nothing cannot show the text of the tag
        // before it.
        std::strcpy(text, "<none>");
        plug.getParameterDisplayText(tag, text, compact, precision);
        std::printf("%d\t%s\n", tag, text);
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("text",
                      "STATE TAG... [--precision N] [--compact] [--editor KEY=VALUE]... [--held K,K,...]   "
                      "value texts of parameters and editor tags",
                      runText);
