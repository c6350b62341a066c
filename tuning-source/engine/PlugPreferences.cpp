// The user's preferences copied into the processing object, and the global
// prime table kept in the preference "Primes".
#include "tuning-source/engine/Plug.h"

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/macros/Macro.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace zirade {

namespace {

// Copies preference values into atomic members of the processing object and keeps the prime
// exponent table behind primesMutex_. applyPreferences is the entry point: it stores what is
// present and valid, then informs the editor and queues edit-log entries. The prime table goes
// both ways, read from the "Primes" object by loadPrimesPreference and written back by
// savePrimesPreference, which locks the mutex itself and so must be called without it.
bool equalsNoCase(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// A preference that has no value and no definition is skipped.
std::optional<bool> onOff(const GlobalPreferences& prefs, const char* name) {
    auto text = prefs.getString(name);
    if (!text) return std::nullopt;
    return equalsNoCase(*text, "On");
}

// The Hz of a "Frequency Upper Limit" choice; 0 for none.
double frequencyLimitOf(const std::string& text, double sampleRate) {
    // The result depends on the sample rate at the time of the call: at 48000, "Host Nyquist"
    // gives 24000. Other text is read as kHz, so "12.5" gives 12500, and text without a leading
    // number gives 0.
    if (equalsNoCase(text, "OFF")) return 0.0;
    if (equalsNoCase(text, "Host Nyquist")) return sampleRate / 2.0;
    return std::strtod(text.c_str(), nullptr) * 1000.0;
}

// Index i here is bit i of accidentals_ in getNoteName, so the three five-entry tables must keep
// the same order.
constexpr const char* kSharpNames[5] = {"C#", "D#", "F#", "G#", "A#"};
constexpr const char* kFlatNames[5] = {"Db", "Eb", "Gb", "Ab", "Bb"};
constexpr int kBlackPitchClasses[5] = {1, 3, 6, 8, 10};
constexpr const char* kWhiteNames[12] = {"C", "", "D", "", "E", "F", "", "G", "", "A", "", "B"};

} // namespace

void Plug::applyPreferences() {
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    if (JsonPtr primes = prefs.getValueItem("Primes")) {
        // Read into a copy: loading the preference takes its own locks.
        std::vector<PrimeExponentRange> rows = getGlobalPrimeTable();
        loadPrimesPreference(rows);
        std::lock_guard<std::mutex> lock(primesMutex_);
        globalPrimes_ = std::move(rows);
    }

    int32_t limit = 0;
    // A value outside 2 to kPrimeTableSize - 1 is ignored and the former limit stays.
    if (prefs.getInt("Snap Prime Limit", limit) && limit > 1 && limit < kPrimeTableSize) snapPrimeLimit_.store(limit);
    if (JsonPtr error = prefs.getValueItem("Snap Max Error")) {
        const JsonNode* num = jsonGetObjectItem(error.get(), "num");
        const JsonNode* den = jsonGetObjectItem(error.get(), "den");
        if (num && den && den->valueDouble != 0.0) {
            Ratio r;
            clampMacroInterval(r, num->valueDouble, den->valueDouble);
            snapMaxErrorNum_.store(r.num);
            snapMaxErrorDen_.store(r.den);
        }
    }
    double tenney = 0.0;
    if (prefs.getDouble("Snap Max Tenney Height", tenney) && std::isfinite(tenney)) snapTenneyHeight_.store(tenney);
    int32_t compound = 0;
    if (prefs.getInt("Snap Compound Limit", compound)) snapCompoundLimit_.store(compound);

    if (auto text = prefs.getString("Frequency Upper Limit")) {
        const double hz = frequencyLimitOf(*text, getSampleRate());
        // exchange returns the former limit, so a retune is posted only when the value changed.
        if (hz != frequencyLimit_.exchange(hz)) postTuningUpdate();
    }
    if (auto text = prefs.getString("MIDI Note Format"))
        noteFormat_.store(equalsNoCase(*text, "Hex") ? 2 : equalsNoCase(*text, "Decimal") ? 1 : 0);
    int32_t accidentals = 0;
    if (prefs.getInt("Accidental Labelling", accidentals)) accidentals_.store(accidentals);
    if (auto on = onOff(prefs, "Controller To Synth")) controllerToSynth_.store(*on);
    if (auto on = onOff(prefs, "Filter Unmapped Notes")) filterUnmapped_.store(*on);
    if (auto on = onOff(prefs, "Filter Control Notes")) filterControlNotes_.store(*on);
    if (auto on = onOff(prefs, "MIDI CC Pickup")) midiCCPickup_.store(*on);

    if (EngineEditor* editor = engineEditor_.load()) editor->applyPreferences();
    pushEntry(makeEDLEntry(EDLKind::kControlNotes, 0));
    pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kReopenAll, -1, ""));
}

std::string Plug::getNoteName(int pitchClass) const {
    // Adding 12 lifts the negative remainder C++ gives for negative input: -1 becomes 11, which is
    // B.
    pitchClass = ((pitchClass % 12) + 12) % 12;
    const int bits = accidentals_.load();
    // With accidentals_ at 2 only bit 1 is set, so pitch class 3 is Eb and the other black keys
    // keep their sharps.
    for (int i = 0; i < 5; ++i)
        if (kBlackPitchClasses[i] == pitchClass) return (bits >> i) & 1 ? kFlatNames[i] : kSharpNames[i];
    return kWhiteNames[pitchClass];
}

Ratio Plug::getSnapMaxError() const {
    return Ratio(snapMaxErrorNum_.load(), snapMaxErrorDen_.load());
}

double Plug::getSnapMaxErrorCents() const {
    // Cents here are 1200ths of the period in force: 81/80 is about 21.5 with period 2/1 but about
    // 13.6 with 3/1.
    const double ratio = snapMaxErrorNum_.load() / snapMaxErrorDen_.load();
    const std::shared_ptr<const LIMConvert> measure = interval_.get();
    return std::log(ratio) * 1200.0 / std::log(measure->periodNum / measure->periodDen);
}

void Plug::loadPrimesPreference(std::vector<PrimeExponentRange>& table) {
    // Rows without a stored member must come out neutral, so the whole table is reset first; its
    // size stays.
    std::fill(table.begin(), table.end(), PrimeExponentRange{});
    JsonPtr primes = QuexGlobalPreferences::instance().getValueItem("Primes");
    if (jsonKind(primes.get()) != JsonObject) return;
    for (const JsonNode* m = primes->child; m; m = m->next) {
        if (!m->key || !*m->key) continue;
        long row = 0;
        const char* end = m->key + std::strlen(m->key);
        auto [p, ec] = std::from_chars(m->key, end, row);
        // The whole key must be a row number within the table: "7" is taken, while "7a", "-1" and
        // a number past the end are skipped.
        if (ec != std::errc() || p != end || row < 0 || row >= static_cast<long>(table.size())) continue;
        table[static_cast<size_t>(row)].fromJson(m);
    }
}

// Reusing the stored members in order and appending the rest leaves exactly
// the differing rows in row order, so the object is written afresh.
void Plug::savePrimesPreference() {
    const std::vector<PrimeExponentRange> rows = getGlobalPrimeTable();
    JsonNode* object = jsonCreateObject();
    const PrimeExponentRange neutral;
    // Neutral rows are left out, which works because loading resets the table before it reads the
    // members.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].differs(neutral)) jsonAddItemToObject(object, std::to_string(i).c_str(), rows[i].toJson());
    QuexGlobalPreferences::instance().setItem("Primes", object);
}

void Plug::copyPrimesFromMacro(int macro, int scale) {
    std::vector<PrimeExponentRange> rows;
    auto copyFrom = [&](Macros& list) {
        std::lock_guard<Macros> lock(list);
        if (macro < 0 || macro >= list.count()) return false;
        rows = list.at(macro)->snapPrimes;
        return true;
    };
    bool found = false;
    if (scale < 0) {
        found = copyFrom(globalMacros_);
    } else {
        ScaleRef s = getScale(scale);
        auto locked = s.lock();
        found = copyFrom(locked->macros);
    }
    if (!found) return;
    {
        std::lock_guard<std::mutex> lock(primesMutex_);
        // The macro's list may have another length; resizing pads it with neutral rows or cuts it,
        // so the global row count stays. The lock ends before savePrimesPreference, which locks
        // the same mutex again.
        rows.resize(globalPrimes_.size());
        globalPrimes_ = std::move(rows);
    }
    savePrimesPreference();
}

std::vector<PrimeExponentRange> Plug::getGlobalPrimeTable() const {
    std::lock_guard<std::mutex> lock(primesMutex_);
    return globalPrimes_;
}

int Plug::globalPrimeRowCount() const {
    std::lock_guard<std::mutex> lock(primesMutex_);
    return static_cast<int>(globalPrimes_.size());
}

bool Plug::editGlobalPrimeRows(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) {
    std::lock_guard<std::mutex> lock(primesMutex_);
    // The callback runs with primesMutex_ held, so it must not call methods that lock it, such as
    // getGlobalPrimeTable. Nothing is saved to the preference here.
    edit(globalPrimes_);
    return true;
}

bool Plug::isPrimeTableDefault() const {
    std::lock_guard<std::mutex> lock(primesMutex_);
    // Rows at or past the snap prime limit do not count, even when they were edited.
    const int rows = std::min<int>(snapPrimeLimit_.load(), static_cast<int>(globalPrimes_.size()));
    const PrimeExponentRange neutral;
    for (int i = 0; i < rows; ++i)
        if (globalPrimes_[static_cast<size_t>(i)].differs(neutral)) return false;
    return true;
}

} // namespace zirade
