#include "tuning-source/model/ScaleFiles.h"

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileWriter.h"
#include "libTun/CSCL_Import.h"
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "libTun/TunFormula.h"
#include "libTun/TunText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <limits>
#include <ostream>
#include <string_view>
#include <sys/stat.h>

namespace zirade {

namespace {

constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53
constexpr int kFileStepSlots = kStepSlots + 1;

// Whether s equals the lower-case word, ignoring ASCII letter case.
bool equalsIgnoringCase(std::string_view s, std::string_view lowerWord) {
    if (s.size() != lowerWord.size())
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

std::string_view fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// At most max bytes, never ending inside a UTF-8 sequence.
std::string_view cutUtf8(std::string_view s, size_t max) {
    if (s.size() <= max)
        return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

void alertImport(const std::string& path, const std::string& message) {
    Alerts::instance().add(kScaleFileAlertCaption, "In file (" + path + "), " + message);
}

void setStep(ScaleDefinition& d, int slot, double num, double den) {
    if (slot < 0)
        return;
    if (static_cast<size_t>(slot) >= d.steps.size())
        d.steps.resize(static_cast<size_t>(slot) + 1);
    ScaleStep& s = d.steps[static_cast<size_t>(slot)];
    s.num = num;
    s.den = den;
    s.name.clear();
    s.col = 0xffffff;
}

// Brings a file's ratio into the model's range; valid ratios only get reduced.
void normalise(double& num, double& den) {
    const double v = num / den;
    if (v >= kRatioMin && v <= kRatioMax)
        reduceRatio(num, den);
    else
        clampRatioToRange(num, den);
}

// What every import starts from: the default's fields named after the file,
// and all slots spare, 2048 of them (the 2047 of the default and the one
// both file kinds add). Done in place, and only on the slots that may have
// been written since they were last spare; the frequencies are left to the end.
void resetForImport(ScaleDefinition& d, const std::string& path) {
    d.setDefaultFields();
    d.name.assign(cutUtf8(fileNameOf(path), 127));
    d.steps.resize(kFileStepSlots);
    d.steps.makeAllSpare();
}

// Removes slot 0: the later slots move down one and a spare slot comes in at
// the end. Only the slots below the spare mark need to move.
void removeFirstSlot(ScaleDefinition& d) {
    const size_t n = std::min(d.steps.size(), d.steps.spareFrom());
    for (size_t i = 1; i < n; ++i)
        d.steps[i - 1] = std::move(d.steps[i]);
    if (n > 0)
        d.steps[n - 1] = ScaleStep();
}

// Spare slots after the scale, reduced steps and period, at least 2048 slots.
void finishSteps(ScaleDefinition& d) {
    if (d.steps.size() < static_cast<size_t>(kFileStepSlots))
        d.steps.resize(kFileStepSlots);
    if (d.octsize <= 128) {
        // Slots from spareFrom() on are spare already; the others are read
        // without marking them as written.
        const ScaleStepList& view = d.steps;
        const int end = static_cast<int>(std::min<size_t>(128, view.spareFrom()));
        for (int i = std::max(0, d.octsize - 1); i < end; ++i)
            if (!view[static_cast<size_t>(i)].isSpare())
                setStep(d, i, 1.0, 1.0);
    }
    for (int i = 0; i < d.octsize - 1; ++i)
        normalise(d.steps[static_cast<size_t>(i)].num, d.steps[static_cast<size_t>(i)].den);
    normalise(d.period.num, d.period.den);
}

// Map entries must name steps of the scale and at least one slot must be
// mapped. The reference key stays where the file puts it: an unmapped one
// sounds its octave's unison at the reference frequency.
void repairMapping(ScaleDefinition& d) {
    const int m = std::clamp(d.mapsize, 1, kNumKeys);
    d.mapsize = m;
    const int size = d.octsize;
    int mapped = 0;
    for (int s = 0; s < m; ++s) {
        if (d.mapping[s] < -1)
            d.mapping[s] = -1;
        if (d.mapping[s] >= 0)
            ++mapped;
    }
    if (mapped == 0) {
        // The last slot takes the first entry found past the map, or the unison.
        int entry = 0;
        for (int s = m; s < kNumKeys; ++s)
            if (d.mapping[s] >= 0) {
                entry = d.mapping[s];
                break;
            }
        d.mapping[m - 1] = entry;
        mapped = 1;
    }
    for (int s = 0; s < m; ++s) {
        if (d.mapping[s] < size)
            continue;
        if (mapped >= 2) {
            d.mapping[s] = -1;
            --mapped;
        } else {
            d.mapping[s] = size - 1;
        }
    }
    d.tonickey = std::clamp(d.tonickey, 0, 127);
    d.refkey = std::clamp(d.refkey, 0, 127);
    if (!(d.reffreq >= 0.001) || !std::isfinite(d.reffreq))
        d.reffreq = d.reffreq > 0.001 ? 100000.0 : 0.001;
}

// The key congruent to `note` modulo the map size that lies nearest key 60.
int keyNear60(int note, int mapSize) {
    const int base = floorMod(note, mapSize);
    int best = base;
    for (int k = base; k < kNumKeys; k += mapSize)
        if (std::abs(k - 60) < std::abs(best - 60))
            best = k;
    return best;
}

std::string kbmPathBeside(const std::string& sclPath) {
    return sclPath.substr(0, sclPath.rfind('.')) + ".kbm";
}

// Reads the .kbm of the same stem into scl. A missing file is no error; one
// that is there but cannot be opened or read is reported, and the scale is
// then imported without it.
bool readKbmBeside(TUN::CSCL_Import& scl, const std::string& sclPath) {
    // Most scales come without a map: a stat answers that more cheaply than
    // a failed open, and the name is built on the stack for it.
    const size_t stem = sclPath.rfind('.');
    char name[4096];
    if (stem == std::string::npos || stem + 5 > sizeof name)
        return false;
    std::memcpy(name, sclPath.data(), stem);
    std::memcpy(name + stem, ".kbm", 5);
    struct stat st;
    if (::stat(name, &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return false;
    const std::string kbmPath(name, stem + 4);
    TUN::CStringParser kbm(kbmPath);
    if (!kbm.isOpen()) {
        if (!kbm.missing())
            alertImport(kbmPath, "Error opening the file.");
        return false;
    }
    if (!scl.readKbm(kbm)) {
        alertImport(kbmPath, scl.errorText());
        return false;
    }
    return true;
}

// Both files are read before the definition is touched, so a failed read
// leaves it as it was.
bool importScala(ScaleDefinition& d, const std::string& path) {
    TUN::CSCL_Import scl;
    {
        TUN::CStringParser parser(path);
        if (!parser.isOpen()) {
            alertImport(path, "Error opening the file.");
            return false;
        }
        if (!scl.readScl(parser)) {
            alertImport(path, scl.errorText());
            return false;
        }
    }
    const bool haveKbm = readKbmBeside(scl, path);
    resetForImport(d, path);
    const int N = scl.noteCount;
    const auto E = [&](int k) { return std::pair<double, double>(scl.numerators[k], scl.denominators[k]); };
    d.description = scl.scaleName;
    if (!haveKbm) {
        const int size = std::min(kMaxScaleSize, N);
        d.octsize = size;
        d.mapsize = std::min(kNumKeys, N);
        for (int k = 1; k < size; ++k)
            setStep(d, k - 1, E(k).first, E(k).second);
        d.period = Ratio(E(size).first, E(size).second);
        d.tonickey = 60;
        d.refkey = 60;
        d.reffreq = kDefaultTonicFreq;
    } else {
        const int mapSize = std::clamp(scl.mapSize, 1, kNumKeys);
        d.mapsize = mapSize;
        for (int s = 0; s < mapSize; ++s)
            d.mapping[s] = scl.mapping[s];
        // A formal octave of 0 means the scale's own period.
        int D = scl.octaveDegree == 0 ? N : std::clamp(scl.octaveDegree, 0, N);
        if (D == 0)
            D = N;
        bool periodMapped = false;
        for (int s = 0; s < mapSize; ++s)
            if (d.mapping[s] == D)
                periodMapped = true;
        const int size = std::clamp(N + (periodMapped ? 1 : 0), 1, kMaxScaleSize);
        d.octsize = size;
        int slot = 0;
        for (int k = 1; k <= N && slot < size - 1; ++k) {
            if (!periodMapped && k == D)
                continue;
            setStep(d, slot++, E(k).first, E(k).second);
        }
        d.period = Ratio(E(D).first, E(D).second);
        // Without E[D] among the steps, degrees above it move down one step.
        if (!periodMapped)
            for (int s = 0; s < mapSize; ++s)
                if (d.mapping[s] > D)
                    --d.mapping[s];
        d.tonickey = scl.middleNote;
        d.refkey = scl.referenceNote;
        d.reffreq = scl.referenceFrequency;
    }
    const std::array<int32_t, kNumKeys> read = d.mapping;
    finishSteps(d);
    repairMapping(d);
    if (haveKbm) {
        // A scale's map holds steps below its size, and it has nowhere to keep
        // a period beyond them: such keys are left unmapped, and the user told.
        int unmapped = 0;
        for (int s = 0; s < d.mapsize; ++s)
            if (read[static_cast<size_t>(s)] >= d.octsize && d.mapping[static_cast<size_t>(s)] < 0)
                ++unmapped;
        if (unmapped > 0)
            alertImport(kbmPathBeside(path), TUN::intToText(unmapped) + (unmapped == 1 ? " key maps" : " keys map") +
                                                 " to a degree at or above the scale's size of " +
                                                 TUN::intToText(d.octsize) + ": left unmapped.");
    }
    d.computeFrequencies();
    return true;
}

bool isPeriodFormula(const TunFormula& f) {
    return f.reference.kind == TunOperand::kRelativeNote && f.reference.note != 0 && f.loop != 0 &&
           f.absoluteFrequency <= 0 && f.addend.kind == TunOperand::kValue && f.addend.value == 0;
}

bool isPlainAbsolute(const TunFormula& f) {
    return f.reference.kind == TunOperand::kAbsoluteNote && f.absoluteFrequency <= 0 &&
           f.addend.kind == TunOperand::kValue && f.addend.value == 0 && f.loop == 0;
}

// Steps from the file's 128 key frequencies, relative to key 0.
void conversionC(ScaleDefinition& d, const TUN::CSingleScale& tun) {
    auto F = [&](int key) { return tun.frequencies[static_cast<size_t>(tun.mappedNote(key))]; };
    const double f0 = F(0);
    d.octsize = 127;
    d.mapsize = 127;
    d.tonickey = 0;
    d.refkey = 0;
    d.reffreq = f0;
    for (int i = 0; i < kNumKeys; ++i)
        d.mapping[i] = i;
    for (int k = 1; k <= 126; ++k)
        setStep(d, k - 1, F(k) / f0, 1.0);
    d.period = Ratio(F(127) / f0, 1.0);
}

bool reproducesFile(const ScaleDefinition& d, const TUN::CSingleScale& tun) {
    for (int k = 0; k < kNumKeys; ++k) {
        const double want = tun.frequencies[static_cast<size_t>(tun.mappedNote(k))];
        if (!(std::fabs(d.frequencies[k] - want) <= 1e-9 * want))
            return false;
    }
    return true;
}

bool importAnaMark(ScaleDefinition& d, const std::string& path) {
    TUN::CStringParser parser(path);
    if (!parser.isOpen()) {
        alertImport(path, "Error opening the file.");
        return false;
    }
    TUN::CSingleScale tun;
    const int result = tun.read(parser);
    if (result <= 0 || tun.tuningKind == 0 || tun.frequencies.size() != 128) {
        alertImport(path, tun.errorText().empty() ? std::string("No tuning data found!") : tun.errorText());
        return false;
    }
    for (double f : tun.frequencies)
        if (!(f > 0) || !std::isfinite(f)) {
            alertImport(path, "No tuning data found!");
            return false;
        }
    resetForImport(d, path);
    d.description = tun.description;
    d.refkey = tun.equalBaseNote;
    d.reffreq = tun.equalBaseFrequency;

    const std::vector<TunFormula>& formulas = tun.formulas;
    // The note the step formulas refer to.
    int r = 0;
    if (tun.tuningKind == TUN::kSecFunctionalTuning && !formulas.empty()) {
        int t = -1;
        bool broken = false;
        for (const TunFormula& f : formulas) {
            if (isPeriodFormula(f))
                break;
            if (isPlainAbsolute(f) && f.reference.note != 0 && (t < 0 || t == f.reference.note)) {
                t = f.reference.note;
                continue;
            }
            broken = true;
            break;
        }
        r = (!broken && t > 0) ? t : 0;
    }

    int size = d.octsize;
    int periodCount = 0;
    int periodDistance = 0;
    int stepFormulas = 0;
    bool haveAbsolute = false;
    for (const TunFormula& f : formulas) {
        if (isPeriodFormula(f) && f.reference.note < 0 && f.reference.note >= -127) {
            size = -f.reference.note;
            periodDistance = size;
            d.period = Ratio(std::pow(2.0, f.cents / 1200.0) * f.multiplier, f.divisor);
            ++periodCount;
        } else if (f.absoluteFrequency > 0) {
            if (!haveAbsolute) {
                haveAbsolute = true;
                d.refkey = f.startNote;
                d.reffreq = std::max(0.0, f.absoluteFrequency);
            }
        } else if (f.plainRatio() != 0 && f.divisor != 0 && (r != 0 || f.reference.note == 0) &&
                   f.startNote >= 0 && f.startNote <= 127) {
            setStep(d, f.startNote, f.plainRatio(), f.divisor);
            ++stepFormulas;
        }
    }

    const int kind = tun.tuningKind;
    bool converted = true;
    if (kind == TUN::kSecTuning || kind == TUN::kSecExactTuning || periodCount == 0 || size == 128) {
        // A: notes 1..126 over note 0 as steps, note 127 as the period.
        const double s0 = d.steps[0].value();
        removeFirstSlot(d);
        d.octsize = 127;
        d.tonickey = 0;
        d.mapsize = 127;
        // Note 0 keeps its own pitch, also when the table does not start at 0 cents.
        d.reffreq *= s0;
        d.period = Ratio(d.steps[125].value() / s0, 1.0);
        for (int i = 0; i <= 125; ++i)
            setStep(d, i, d.steps[static_cast<size_t>(i)].value() / s0, 1.0);
        for (int i = 0; i < kNumKeys; ++i)
            d.mapping[i] = i;
    } else if (periodCount == 1 && periodDistance == stepFormulas + 1) {
        // B: one period of formulas over the unison note r.
        d.octsize = size;
        d.mapsize = std::min(size, kNumKeys);
        for (int i = 0; i < kNumKeys; ++i)
            d.mapping[i] = i;
        if (r != 0) {
            const ScaleStepList& all = d.steps;
            std::vector<ScaleStep> slots(all.begin(), all.begin() + size);
            int out = 0;
            for (int i = r + 1; i < size; ++i)
                setStep(d, out++, slots[static_cast<size_t>(i)].num, slots[static_cast<size_t>(i)].den);
            for (int i = 0; i < r && i < size; ++i)
                setStep(d, out++, slots[static_cast<size_t>(i)].num * d.period.num,
                        slots[static_cast<size_t>(i)].den * d.period.den);
            d.tonickey = keyNear60(r, d.mapsize);
        } else {
            if (d.steps[0].num == 1.0 && d.steps[0].den == 1.0)
                removeFirstSlot(d);
            d.tonickey = keyNear60(0, d.mapsize);
            const int w = tun.loopSize;
            const std::vector<int>& map = tun.keyboardMapping;
            bool usable = w >= 1 && w <= 127 && static_cast<int>(map.size()) >= w;
            for (int i = 0; usable && i < w; ++i)
                usable = map[static_cast<size_t>(i)] >= 0 && map[static_cast<size_t>(i)] < 2 * size;
            if (usable) {
                std::vector<int> entries(map.begin(), map.begin() + w);
                for (int& e : entries)
                    if (e >= size)
                        e %= size;
                const int first = static_cast<int>(std::min_element(entries.begin(), entries.end()) - entries.begin());
                std::rotate(entries.begin(), entries.begin() + first, entries.end());
                d.tonickey = first;
                d.mapsize = w;
                for (int i = 0; i < w; ++i)
                    d.mapping[i] = entries[static_cast<size_t>(i)];
            }
        }
    } else {
        converted = false;
    }

    auto finish = [&] {
        finishSteps(d);
        repairMapping(d);
        d.computeFrequencies();
    };
    if (converted) {
        finish();
        if (reproducesFile(d, tun))
            return true;
    }
    // C: whatever the formulas were, keep the file's 128 frequencies.
    conversionC(d, tun);
    finish();
    return true;
}

bool isInt32Value(double v) {
    return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max() &&
           v == static_cast<double>(static_cast<int32_t>(v));
}

// One line of text: line breaks and other control bytes become blanks.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return s;
}

// " 3/2" for whole parts within exact integer range, else cents.
std::string sclPitchLine(double num, double den, SclWholeOverOne big) {
    const bool whole = isIntegerValue(num) && isIntegerValue(den) && num >= 1 && den >= 1 &&
                       num <= kExactIntegerLimit && den <= kExactIntegerLimit;
    const bool centsOverOne = big == SclWholeOverOne::Cents && den == 1.0 && !isInt32Value(num);
    if (!whole || centsOverOne)
        return " " + TUN::fixedText(1200.0 * std::log2(num / den), 5) + "\n";
    return " " + TUN::intToText(static_cast<long long>(num)) + "/" + TUN::intToText(static_cast<long long>(den)) +
           "\n";
}

std::string titleLines(const std::string& title) { return "! " + oneLine(title) + "\n!\n"; }

std::string sclText(const ScaleDefinition& d, const std::string& title, SclWholeOverOne big) {
    const std::string description = oneLine(d.description);
    std::string s = titleLines(title) + (description.empty() ? std::string("-") : description) + "\n!\n " +
                    TUN::intToText(d.octsize) + "\n!\n";
    for (int k = 1; k < d.octsize; ++k) {
        const ScaleStep& st = d.steps[static_cast<size_t>(k - 1)];
        s += sclPitchLine(st.num, st.den, big);
    }
    s += sclPitchLine(d.period.num, d.period.den, big);
    return s;
}

// Six decimals at least, and every digit the value needs to read back unchanged.
std::string kbmFileFrequency(double hz) {
    const std::string shortest = TUN::shortText(hz);
    const size_t point = shortest.find('.');
    const size_t decimals = point == std::string::npos ? 0 : shortest.size() - point - 1;
    return decimals < 6 ? TUN::fixedText(hz, 6) : shortest;
}

// Whether key's map slot holds a step.
bool keyMapped(const ScaleDefinition& d, int key) {
    const int m = std::clamp(d.mapsize, 1, kNumKeys);
    return d.mapping[static_cast<size_t>(floorMod(key - d.tonickey, m))] >= 0;
}

// The key nearest `from` that accepts, looking down first; -1 when none does.
template <typename Accept>
int nearestKey(int from, Accept&& accept) {
    from = std::clamp(from, 0, kNumKeys - 1);
    for (int k = from; k >= 0; --k)
        if (accept(k))
            return k;
    for (int k = from + 1; k < kNumKeys; ++k)
        if (accept(k))
            return k;
    return -1;
}

struct FileReference {
    int key;
    double freq;
};

// The reference a .kbm states. An unmapped reference key sounds its octave's
// unison at the reference frequency, which readers of the file do not agree
// on (the keyboard-map reader moves the key down): the file names the nearest
// mapped key instead, at the frequency the scale gives that key.
FileReference kbmReference(const ScaleDefinition& d) {
    if (keyMapped(d, d.refkey))
        return {d.refkey, d.reffreq};
    const int key = nearestKey(d.refkey, [&](int k) { return keyMapped(d, k); });
    if (key < 0)
        return {d.refkey, d.reffreq};
    return {key, d.frequencies[static_cast<size_t>(key)]};
}

std::string kbmText(const ScaleDefinition& d, const std::string& title, int refkey, const std::string& freq,
                    bool linear) {
    std::string s = titleLines(title);
    s += "! Size of map:\n" + TUN::intToText(linear ? 0 : d.mapsize) + "\n";
    s += "! First MIDI note number to retune:\n0\n";
    s += "! Last MIDI note number to retune:\n127\n";
    s += "! Middle note where the first entry in the mapping is mapped to:\n" + TUN::intToText(d.tonickey) + "\n";
    s += "! Reference note for which frequency is given:\n" + TUN::intToText(refkey) + "\n";
    s += "! Frequency to tune the above note to:\n" + freq + "\n";
    s += "! Scale degree to consider as formal octave:\n" + TUN::intToText(linear ? 0 : d.octsize) + "\n";
    s += "! Mapping:\n";
    if (!linear)
        for (int i = 0; i < d.mapsize && i < kNumKeys; ++i)
            s += d.mapping[i] < 0 ? std::string("x\n") : TUN::intToText(d.mapping[i]) + "\n";
    return s;
}

std::string streamTitle(const std::string& name, const char* ext) {
    std::string t = name;
    std::replace(t.begin(), t.end(), '\\', '_');
    return t + ext;
}

// Through a temporary file renamed into place: a failure keeps the previous
// file. A path with a NUL byte would name another file: refused like an empty one.
bool writeFile(const std::string& path, const std::string& text) {
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    return writeFileReplacing(path, text);
}

} // namespace

bool ScaleDefinition::importFile(const std::string& path) {
    if (path.size() <= 3)
        return false;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view ext = std::string_view(path).substr(dot + 1);
    if (equalsIgnoringCase(ext, "scl"))
        return importScala(*this, path);
    if (equalsIgnoringCase(ext, "tun"))
        return importAnaMark(*this, path);
    return false;
}

bool ScaleDefinition::writeScl(std::ostream& out) const {
    if (!out)
        return false;
    out << sclText(*this, streamTitle(name, ".scl"), SclWholeOverOne::Cents);
    return static_cast<bool>(out);
}

bool ScaleDefinition::writeKbm(std::ostream& out) const {
    if (!out)
        return false;
    const FileReference ref = kbmReference(*this);
    out << kbmText(*this, streamTitle(name, ".kbm"), ref.key, TUN::fixedText(ref.freq, 5), false);
    return static_cast<bool>(out);
}

int ScaleDefinition::writeSclFile(const std::string& path, SclWholeOverOne big) const {
    return writeFile(path, sclText(*this, std::string(fileNameOf(path)), big)) ? 1 : 0;
}

bool ScaleDefinition::writeKbmFile(const std::string& path) const {
    const FileReference ref = kbmReference(*this);
    return writeFile(path, kbmText(*this, std::string(fileNameOf(path)), ref.key, kbmFileFrequency(ref.freq), false));
}

std::string kbmCompanionPath(const std::string& sclPath) {
    const size_t slash = sclPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = sclPath.rfind('.');
    // A dot in a folder name, or one that starts the file name, is no extension.
    const bool ext = dot != std::string::npos && dot > nameStart;
    return (ext ? sclPath.substr(0, dot) : sclPath) + ".kbm";
}

bool writeLinearKbmFile(const ScaleDefinition& def, const std::string& path) {
    return writeFile(path,
                     kbmText(def, std::string(fileNameOf(path)), def.refkey, kbmFileFrequency(def.reffreq), true));
}

void ScaleDefinition::toTun(TUN::CSingleScale& tun) const {
    tun.description = description;
    const int M = std::clamp(mapsize, 1, kNumKeys);
    const int a = floorMod(tonickey, M);
    auto stepValue = [&](int s, double& c, double& dd) {
        if (s <= 0 || s > static_cast<int>(steps.size())) {
            c = 1;
            dd = 1;
        } else {
            c = steps[static_cast<size_t>(s - 1)].num;
            dd = steps[static_cast<size_t>(s - 1)].den;
        }
    };
    double prevC = 1, prevD = 1;
    int prevS = 0;
    for (int i = 0; i < M; ++i) {
        if (i == a) {
            prevC = 1;
            prevD = 1;
            prevS = 0;
            continue;
        }
        const int slot = floorMod(i - a, M);
        int s = mapping[slot];
        double c = 1, dd = 1;
        if (s < 0 && i == 0) {
            int found = -1;
            for (int j = slot; j >= 0 && found < 0; --j)
                if (mapping[j] >= 0)
                    found = j;
            for (int j = M - 1; j >= 0 && found < 0; --j)
                if (mapping[j] >= 0)
                    found = j;
            if (found < 0)
                continue;
            s = mapping[found];
        }
        if (s < 0) {
            c = prevC;
            dd = prevD;
            s = prevS;
        } else {
            stepValue(s, c, dd);
            if (i < a) {
                c *= period.den;
                dd *= period.num;
                reduceRatio(c, dd);
            }
        }
        prevC = c;
        prevD = dd;
        prevS = s;
        TunFormula f(i);
        f.reference = TunOperand{TunOperand::kAbsoluteNote, a, 0};
        if ((s != 0 && dd != 1) || isInt32Value(c)) {
            f.multiplier = c;
            f.divisor = dd;
        } else {
            f.cents = 1200.0 * std::log2(c / dd);
        }
        tun.applyFormula(f);
    }
    if (M < kNumKeys) {
        TunFormula p(M);
        p.reference = TunOperand{TunOperand::kRelativeNote, -M, 0};
        p.multiplier = period.num;
        p.divisor = period.den;
        p.loop = 999;
        tun.applyFormula(p);
    }
    // The formulas give every mapped key its step over note a, which holds
    // the unison: right for every key but those of slot 0 when slot 0 plays
    // another step. The frequency is stated on the nearest key they get right.
    const bool slot0Unison = mapping[0] == 0;
    auto rightByFormula = [&](int k) {
        const int slot = floorMod(k - tonickey, M);
        return mapping[static_cast<size_t>(slot)] >= 0 && (slot != 0 || slot0Unison);
    };
    TunFormula ref(std::clamp(refkey, 0, 127));
    ref.absoluteFrequency = reffreq;
    if (!rightByFormula(ref.startNote)) {
        const int key = nearestKey(ref.startNote, rightByFormula);
        if (key >= 0) {
            ref.startNote = key;
            ref.absoluteFrequency = frequencies[static_cast<size_t>(key)];
        }
    }
    ref.reference = TunOperand{TunOperand::kRelativeNote, 0, 0};
    tun.applyFormula(ref);
    // Keys the formulas miss (slot 0 playing another step, keys below the
    // first mapped key, which take its frequency rather than the period's
    // repetition) get the scale's frequency as it stands.
    for (int k = 0; k < kNumKeys; ++k) {
        const double want = frequencies[static_cast<size_t>(k)];
        if (std::fabs(tun.frequencies[static_cast<size_t>(k)] - want) <= 1e-12 * want)
            continue;
        TunFormula f(k);
        f.reference = TunOperand{TunOperand::kValue, 0, want};
        tun.applyFormula(f);
    }
}

bool ScaleDefinition::writeTun(std::ostream& out) const {
    if (!out)
        return false;
    TUN::CSingleScale tun;
    toTun(tun);
    return tun.write(out) && static_cast<bool>(out);
}

bool ScaleDefinition::writeTunFile(const std::string& path) const {
    std::ostringstream out; // the writer puts CR LF itself
    return writeTun(out) && writeFile(path, out.str());
}

} // namespace zirade
