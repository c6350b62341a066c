/*
 * Turns the text typed into a settings field into an edit of the scale, a macro, a generator or
 * the preferences. Pure parsers in the inner namespace clamp or refuse the text first; a table
 * then picks the handler by tag. A handler reads what it needs under the scale's or macro list's
 * lock, releases it, and then either writes at once or queues a log entry. Values written directly
 * are mostly read back after clamping and echoed as a normalized parameter, so the controls show
 * what was kept. Snapshots for undo have to be taken before the edit they reverse.
 */
#include "tuning-source/editor/dispatch/TypedSettings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/EntryTemplates.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/RatioText.h"
#include "tuning-source/editor/dispatch/DispatchMath.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/MacroPageRules.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/BlackKey.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade {

namespace typed {

namespace {

constexpr double kTwoPow20 = 1048576.0;
// Lower end of a comma as a single number; it keeps the value strictly above 1, the ratio at which
// a comma would have no size.
constexpr double kMinComma = 1.000001;

// The tolerance is 2^-52, scaled by the magnitude for values beyond 1. Only the distance down to
// the floor counts, so 81.0 passes and 80.5 does not. NaN fails the comparison and is not whole.
bool isWhole(double v) { return std::fabs(v - std::floor(v)) <= 0x1p-52 * std::max(1.0, std::fabs(v)); }

// parseNumber of at most 31 characters.
double numberOf(std::string_view text) {
    // The copy also supplies the terminating zero that a string_view does not guarantee and
    // parseNumber needs.
    const std::string cut(text.substr(0, 31));
    return parseNumber(cut.c_str());
}

} // namespace

// Reads the leading decimal integer and ignores what follows: "12 keys" gives 12, and a text
// without leading digits gives 0. Callers clamp that 0 to their own minimum.
int wholeNumber(std::string_view text) {
    const std::string s(text.substr(0, 64));
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    // strtoll already saturates to the long long range on overflow, so the clamp before the
    // narrowing cast turns any oversized number into INT_MIN or INT_MAX.
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Reads a key as a note name or as a number; -1 means no key. With octaveStart -1, "C#4" gives 0 +
// (4 + 1) * 12 + 1 = 61; with octaveStart 0 it gives 49. A flat on the lowest C also comes out as
// -1 and so counts as no key.
int noteKey(std::string_view text, int octaveStart, bool hex) {
    if (text.empty()) return -1;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (std::isalpha(first)) {
        // Semitones above C, indexed from the letter A, because octaves change at C: A is 9, B is
        // 11, C is 0.
        static constexpr int kPitch[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
        const char letter = char(std::toupper(first));
        std::size_t i = 1;
        char accidental = 0;
        // Whatever single character stands between letter and octave is taken here and judged
        // below, so "Cx4" is refused rather than read as C4.
        if (i < text.size() && !std::isdigit(static_cast<unsigned char>(text[i]))) accidental = text[i++];
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
        if (letter < 'A' || letter > 'G') return -1;
        if (accidental != 0 && accidental != '#' && accidental != 'b') return -1;
        // Limits the octave to the eleven that start at octaveStart, so a huge number cannot
        // overflow the multiplication by 12.
        const int octave = std::clamp(wholeNumber(text.substr(i)), octaveStart, octaveStart + 10);
        return kPitch[letter - 'A'] + (octave - octaveStart) * 12 + (accidental == '#' ? 1 : accidental == 'b' ? -1 : 0);
    }
    if (std::isdigit(first)) {
        long long n = 0;
        // Hex digits are read only when the text starts with a decimal digit, since a leading
        // letter was taken as a note name above. "3C" is 60 in hex and 3 in decimal, while "C3" is
        // a note in both.
        if (hex) {
            const std::string s(text.substr(0, 16));
            n = std::strtoll(s.c_str(), nullptr, 16);
        } else {
            n = wholeNumber(text);
        }
        return int(std::clamp<long long>(n, 0, 127));
    }
    return -1;
}

// Reads a comma as a ratio above 1, or as a single number over 1. "81/80" stays 81 over 80,
// "80:81" is swapped to the same, and "80/81" is refused because it lies below 1.
std::optional<CommaRatio> customComma(std::string_view text) {
    std::size_t cut = text.find('/');
    // The colon is looked for only when there is no slash; the assignment inside the condition
    // moves the cut to it.
    const bool colon = cut == std::string_view::npos && (cut = text.find(':')) != std::string_view::npos;
    if (cut == std::string_view::npos) {
        // NaN is tested apart because std::clamp would pass it through: its comparisons with the
        // bounds are both false.
        const double n = parseNumber(std::string(text.substr(0, 31)).c_str());
        return CommaRatio{std::isnan(n) ? kMinComma : std::clamp(n, kMinComma, kTwoPow20), 1.0};
    }
    // A part before the separator longer than a number is not a ratio.
    if (cut > 31) return std::nullopt;
    double num = numberOf(text.substr(0, cut));
    double den = numberOf(text.substr(cut + 1));
    // A zero after the separator counts as 1, so "3/0" is read as 3/1 and nothing below divides by
    // zero.
    if (den == 0) den = 1;
    if (colon) std::swap(num, den);
    // Written as a negated comparison so that a NaN part is refused as well.
    if (!(num > den) || !std::isfinite(num) || !std::isfinite(den) || den <= 0) return std::nullopt;
    // Whole parts are kept as a fraction so the comma stays exact. Other parts collapse to their
    // quotient over 1: "3/1.5" becomes 2/1.
    if (isWhole(num) && isWhole(den)) {
        if (num / den > kTwoPow20) return CommaRatio{kTwoPow20, 1.0};
        return CommaRatio{num, den};
    }
    return CommaRatio{std::clamp(num / den, kMinComma, kTwoPow20), 1.0};
}

// Collects the positive numbers of a list separated by white space, dropping zero and negative
// ones: "7 0 -3 12" gives 7 and 12. Reading ends at the first thing that is not a number, so
// "7,12" gives only 7.
std::vector<int> modeList(std::string_view text) {
    std::vector<int> kept;
    const std::string s(text);
    const char* p = s.c_str();
    while (*p) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no number; without this exit the loop would never
        // advance.
        if (end == p) break;
        if (v > 0 && v <= INT_MAX) kept.push_back(int(v));
        p = end;
    }
    return kept;
}

// NaN is handled before the clamp, which would return it unchanged, and gets the lowest frequency.
// The result is therefore finite and above 0 for every input.
double clampFrequency(double hz) { return std::isnan(hz) ? 0.001 : std::clamp(hz, 0.001, 21999.999); }

// Clamps before the cast, because converting a double outside the int range is undefined. The cast
// drops the fraction towards zero: 3.9 gives 3 and -3.9 gives -3.
int clampBound(double v) { return std::isnan(v) ? 0 : int(std::clamp(v, -2048.0, 2048.0)); }

// Converts decibels to a linear amplitude from 0 to 1: -20 gives 0.1, and anything above 0 dB
// gives 1. NaN is turned into minus infinity so that it takes the silent branch along with values
// below -200.
double volumeAmplitude(double db) {
    const double x = std::isnan(db) ? -INFINITY : std::min(db, 0.0);
    return x >= -200.0 ? std::pow(10.0, x / 20.0) : 0.0;
}

} // namespace typed

namespace {

constexpr double kSmallestSnapError = 1.000005776243187;
// Generator parameter cells: 100000 + 1000 g + p.
constexpr int kGeneratorCells = 100000;
// The selected macro's number modulo this gives its place in its own list: 150 becomes 4.
constexpr int kMacrosPerList = 146;

// A slash or colon marks the text as a ratio, even while the fields display another measure.
bool hasSeparator(const std::string& text) { return text.find_first_of("/:") != std::string::npos; }

} // namespace

// Both ends of the range are inclusive. The lookup takes the first row that matches, so order
// decides if two ranges ever overlap.
struct TypedSettings::Row {
    int first, last;
    void (TypedSettings::*handle)(int tag, const std::string& text);
};

// One row per tag or tag range.
const TypedSettings::Row TypedSettings::kRows[] = {
    {kSynthVolume, kSynthVolume, &TypedSettings::synthVolume},
    {kMacroParam0, kNumParams - 1, &TypedSettings::macroParameter},
    {tags::kScaleName, tags::kScaleName, &TypedSettings::scaleText},
    {tags::kScaleInfo, tags::kScaleInfo, &TypedSettings::scaleText},
    {tags::kScale0Name, tags::kScale0Name + 127, &TypedSettings::scaleText},
    {tags::kSteps, tags::kSteps, &TypedSettings::steps},
    {tags::kMapSize, tags::kMapSize, &TypedSettings::mapSize},
    {tags::kMapStartKey, tags::kMapStartKey, &TypedSettings::noteText},
    {tags::kRefKey, tags::kRefKey, &TypedSettings::noteText},
    {guiTag("kRefFreq"), guiTag("kRefFreq"), &TypedSettings::frequency},
    {tags::kTonicFreq, tags::kTonicFreq, &TypedSettings::frequency},
    {guiTag("kScaleInfoPeriodLog"), guiTag("kScaleInfoPeriodLog"), &TypedSettings::periodInUnits},
    {guiTag("kMacroStepListAmt"), guiTag("kMacroStepListAmt"), &TypedSettings::stepListValue},
    {guiTag("kMacroDiscreteListVal"), guiTag("kMacroDiscreteListVal"), &TypedSettings::stepListValue},
    {guiTag("kMacroRefFreqRange"), guiTag("kMacroRefFreqRange"), &TypedSettings::macroRatio},
    {guiTag("kMacroRefFreqStep"), guiTag("kMacroRefFreqStep"), &TypedSettings::macroRatio},
    {guiTag("kMacroPAdjRange"), guiTag("kMacroPAdjRange"), &TypedSettings::macroRatio},
    {guiTag("kMacroScaleMorphShift"), guiTag("kMacroScaleMorphShift"), &TypedSettings::macroRatio},
    {guiTag("kMacroRandomRange"), guiTag("kMacroRandomRange"), &TypedSettings::macroRatio},
    {guiTag("kMacroExpandRange"), guiTag("kMacroCollapseRange"), &TypedSettings::macroRatio},
    {guiTag("kMacroSnapError"), guiTag("kMacroSnapError"), &TypedSettings::macroRatio},
    {guiTag("kMacroRefFreqRangeHzUp"), guiTag("kMacroRefFreqRangeHzDn"), &TypedSettings::rangeInHz},
    {guiTag("kMacroSnapPrimeLimit"), guiTag("kMacroSnapPrimeLimit"), &TypedSettings::snapSetting},
    {guiTag("kMacroSnapTenneyHeight"), guiTag("kMacroSnapCompoundLimit"), &TypedSettings::snapSetting},
    {guiTag("kMacroSnapPrimeTableMinExp"), guiTag("kMacroSnapPrimeTableMaxExp"), &TypedSettings::primeBound},
    {guiTag("kSetupPrimeTableMinExp"), guiTag("kSetupPrimeTableMaxExp"), &TypedSettings::primeBound},
    {tags::kExportTableLocation, tags::kExportTableLocation + 99, &TypedSettings::exportLocation},
    {tags::kScaleCreatorMode, tags::kScaleCreatorMode, &TypedSettings::creatorMode},
    {guiTag("kCustomCommaRatio"), guiTag("kCustomCommaRatio"), &TypedSettings::customCommaText},
    {kGeneratorCells, kGeneratorCells + 899999, &TypedSettings::generatorCell},
};

// The four callbacks are the handlers' ways out: one hands an entry to the editor, one queues it
// in the edit log, one sends a tag's cached value again, and one requests a snap of a macro. They
// capture the editor by reference, so it has to outlive this object.
TypedSettings::TypedSettings(PlugEd& editor)
    : notify([&editor](EDLEntryPtr e) { editor.postEntry(std::move(e)); }),
      post([&editor](EDLEntryPtr e) { editor.engine().edits().pushEntry(std::move(e)); }),
      resend([&editor](int tag) { editor.setParameter(tag, editor.cachedValue(tag)); }),
      snapNotice([&editor](int scale, int macro) { editor.engine().edits().queueSnapRequest(false, scale, macro, -1, false); }),
      ed_(editor) {}

bool TypedSettings::apply(int tag, const std::string& text) {
    for (const Row& row : kRows)
        if (tag >= row.first && tag <= row.last) {
            (this->*row.handle)(tag, text);
            // True says that the tag belongs here, not that the text was accepted: a handler may
            // have refused it and changed nothing.
            return true;
        }
    return false;
}

// Handlers that write through writeNow call this after it has returned, so the parameter goes out
// when the write is over.
void TypedSettings::echo(int tag, double normalized) { ed_.engine().params().setParameterAutomated(tag, float(normalized)); }

// The name cells hold one tag per scale, so the distance from the first gives the scale index; the
// other two tags mean the scale being edited.
void TypedSettings::scaleText(int tag, const std::string& text) {
    const int scale = scaleIndex();
    if (tag == tags::kScaleInfo) post(std::make_unique<ScaleDescriptionEDLEntry>(scale, text));
    else post(std::make_unique<ScaleNameEDLEntry>(tag == tags::kScaleName ? scale : tag - tags::kScale0Name, text));
}

int TypedSettings::scaleIndex() const {
    // A value text opens its gesture first; without one, the active scale.
    const int gesture = ed_.gestures().currentScale();
    return gesture >= 0 ? gesture : ed_.engine().scaleReads().getActiveScaleIndex();
}

// Applies the entry before returning, unlike post, so callers can compare the state before and
// after. RefKeyEDLEntry and MapEDLEntry are built with a last argument of 1 when they come here
// and 0 when they go to notify or post.
void TypedSettings::applyNow(EDLEntryPtr entry) {
    // Under the log's mutex, as the worker applies entries: an entry may look
    // at the one queued after it.
    ed_.engine().edits().applyNow(entry);
}

// Copies the whole key mapping together with its tonic key, size, reference key and frequency, for
// a later undo. It has to run before the edit, needs an active scale, and takes the scale's lock
// itself, which is why callers leave their own locked block first.
EDLEntryPtr TypedSettings::mapSnapshot() {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    auto locked = s.lock();
    auto snapshot = std::make_unique<KeyboardMenuEDLEntry>(KeyboardMenuEDLEntry::kMap, scaleIndex(), -1,
                                                           locked->getTonicKey(), locked->getMapSize(),
                                                           locked->getRefKey(), -1, locked->getRefFreq());
    const auto& mapping = locked->getMapping();
    snapshot->mapping.assign(mapping.begin(), mapping.end());
    snapshot->update = 0;
    return snapshot;
}

// Runs after the edit. A snapshot already carries the old reference key, so it is posted alone;
// without one, an entry is needed only if the edit moved the reference key.
void TypedSettings::postMapUndo(EDLEntryPtr snapshot, int oldRefKey) {
    if (snapshot) {
        post(std::move(snapshot));
        return;
    }
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (s && s.lock()->getRefKey() != oldRefKey)
        post(std::make_unique<RefKeyEDLEntry>(scaleIndex(), oldRefKey, 0));
}

// Resizes the key mapping and keeps its start key.
void TypedSettings::mapSize(int, const std::string& text) {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!s) return;
    const int scale = scaleIndex();
    bool autoMapped = false;
    int oldRefKey = 0, oldSize = 0, start = 0;
    {
        // Everything is read in one locked block, so the values belong together, and the lock is
        // gone before anything is posted or applied.
        auto locked = s.lock();
        autoMapped = locked->hasScaleCache() && locked->getAutoMappingTag() != -1;
        oldRefKey = locked->getRefKey();
        oldSize = locked->getMapSize();
        start = locked->getTonicKey();
    }
    // A typed size switches a generator's automatic mapping off.
    if (autoMapped)
        post(std::make_unique<KeyboardMenuEDLEntry>(KeyboardMenuEDLEntry::kSetAutoMap, scale, -1, -1, -1, -1, 0, -1.0));
    // A text without a number reads as 0 and so becomes a mapping of one key.
    const int n = std::clamp(typed::wholeNumber(text), 1, 128);
    // Only shrinking drops mapped keys that undo must bring back: going from 12 to 7 takes a
    // snapshot, going from 7 to 12 does not.
    EDLEntryPtr snapshot = n < oldSize ? mapSnapshot() : nullptr;
    applyNow(std::make_unique<MapEDLEntry>(scale, n, start, 1));
    postMapUndo(std::move(snapshot), oldRefKey);
}

// Sets the number of steps in the scale, from 1 to 2048, with the same snapshot-then-apply order
// as the map size.
void TypedSettings::steps(int, const std::string& text) {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!s) return;
    const int scale = scaleIndex();
    const int n = std::clamp(typed::wholeNumber(text), 1, 2048);
    int oldRefKey = 0;
    bool cut = false;
    {
        auto locked = s.lock();
        oldRefKey = locked->getRefKey();
        // Looks for a key mapped to a step that the new count removes. With n = 7 the steps left
        // are 0 to 6, so a key on step 9 sets cut and the mapping is saved first.
        for (int i = 0; i < locked->getMapSize() && !cut; ++i) cut = locked->mappedStep(i) >= n;
    }
    EDLEntryPtr snapshot = cut ? mapSnapshot() : nullptr;
    applyNow(std::make_unique<StepsEDLEntry>(scale, n, 1));
    postMapUndo(std::move(snapshot), oldRefKey);
}

// Serves both the reference key and the key where the mapping starts. The reference key may
// continue into the second half, which moves the mapping as well.
void TypedSettings::noteText(int tag, const std::string& text) {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!s) return;
    const int scale = scaleIndex();
    const bool refKey = tag == tags::kRefKey;
    // Note format 2 makes plain numbers hexadecimal; the editor's octave offset is the lowest
    // octave a name can have.
    const int key = typed::noteKey(text, ed_.octaveOffset(), ed_.engine().snapPreferences().getNoteFormat() == 2);
    int currentRef = 0, size = 0, start = 0, autoTag = -1;
    bool generated = false, linked = false, mapped = false;
    {
        auto locked = s.lock();
        currentRef = locked->getRefKey();
        size = locked->getMapSize();
        start = locked->getTonicKey();
        generated = locked->hasScaleCache();
        autoTag = locked->getAutoMappingTag();
        linked = locked->isTonicLinked();
        // The range is checked first, so only a key from 0 to 127 is looked up in the mapping.
        mapped = key >= 0 && key <= 127 && locked->indexOfMappedKey(key) >= 0;
    }
    // No key: the controls show the unchanged values again.
    if (key < 0) {
        if (refKey) notify(std::make_unique<RefKeyEDLEntry>(scale, currentRef, 0));
        else notify(std::make_unique<MapEDLEntry>(scale, size, start, 0));
        return;
    }
    if (refKey) {
        // A reference key outside the mapping is only notified, not applied here, and the mapping
        // stays where it is.
        if (!mapped) {
            notify(std::make_unique<RefKeyEDLEntry>(scale, key, 0));
            return;
        }
        applyNow(std::make_unique<RefKeyEDLEntry>(scale, key, 1));
        // With a linked tonic the same key goes on to become the start of the mapping; otherwise
        // the reference key is the whole edit.
        if (!linked) return;
    }
    // An automatic white- or black-key mapping keeps its colour.
    if (generated && autoTag >= int(kAutoMapMenuWhite) &&
        isBlackKey(key) != (autoTag >= int(kAutoMapMenuBlack))) {
        // A tag at or above the black menu entry means a black-key mapping, one between the two a
        // white-key mapping. Typing C# for a white mapping therefore ends here, with the entry
        // notified but not applied.
        notify(std::make_unique<MapEDLEntry>(scale, size, key, 0));
        return;
    }
    applyNow(std::make_unique<MapEDLEntry>(scale, size, key, 1));
}

void TypedSettings::frequency(int tag, const std::string& text) {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!s) return;
    const double number = parseNumber(text.c_str());
    double f = number;
    if (tag == tags::kTonicFreq) {
        // The tonic gets the typed frequency by moving the reference frequency.
        const double tonic = s.lock()->getTonicFreq();
        // Scales the reference by the change wanted in the tonic: with a reference of 440 and a
        // tonic of 264, typing 330 gives 440 * 330 / 264 = 550. A tonic of 0 would divide by zero,
        // so the number is then used as it is.
        f = tonic > 0 ? s.lock()->getRefFreq() * number / tonic : number;
    }
    // For a typed tonic the limits apply to the resulting reference frequency, not to the number
    // typed. An unreadable number ends at the lowest frequency.
    f = typed::clampFrequency(f);
    const double v = frequencyToSliderValue(f);
    ed_.engine().edits().writeNow([&] {
        if (tag == tags::kTonicFreq) s.lock()->setRefFreq(f, true);
        else s.lock()->setRefFreqNormalized(v);
    });
    // Both fields echo the reference frequency, since that is the value written in either case.
    echo(guiTag("kRefFreq"), v);
    ed_.markTableCellsDirty();
}

// Converts the typed units to a ratio with the current interval measure and makes it the scale's
// period.
void TypedSettings::periodInUnits(int, const std::string& text) {
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    std::shared_ptr<const LIMConvert> measure = ed_.engine().scaleReads().getLIMConvert();
    if (!s || !measure) return;
    const Ratio r = unitsToRatioRecord(*measure, parseNumber(text.c_str()));
    int steps = 0;
    double normalized = 0;
    ed_.engine().edits().writeNow([&] {
        auto locked = s.lock();
        locked->setPeriodRatio(r.num, r.den, true);
        // Size and period are read back under the same lock as the write, so the echo carries the
        // period the scale now holds.
        steps = locked->getSize();
        normalized = locked->periodNormalized();
    });
    // The period's tag follows the steps: in a scale of 12 steps it is kTonicRatio + 12.
    echo(tags::kTonicRatio + steps, normalized);
}

void TypedSettings::macroParameter(int tag, const std::string& text) {
    double v = typed::wholeNumber(text);
    const MacroListRef listRef = ed_.currentMacroListRef(-1);
    {
        LockedMacros held = listRef.lock();
        Macros& list = *held;
        // Transpose and reference-frequency step macros centre on 64.
        const int index = (tag - kMacroParam0) % 146;
        // The typed number is relative to the centre for these macros, so "-3" is stored as 61 and
        // "0" as 64.
        if (index < list.count() && list.at(index) && list.at(index)->isStepKind()) v += 64;
    }
    echo(tag, ed_.engine().params().valueToNormalized(tag, float(v)));
}

void TypedSettings::macroRatio(int tag, const std::string& text) {
    const int macro = ed_.viewSettings().selectedMacro.load();
    // No result means there is no interval behind this tag to edit, and the text is dropped.
    std::optional<Ratio> p = ed_.engine().readouts().getMacroInterval(macro, tag, scaleIndex());
    if (!p) return;
    const bool snapError = tag == guiTag("kMacroSnapError");
    // Display 0 reads ratios, and so does any text with a separator. A plain number is read as
    // units only in display 1; in other displays it is ignored.
    if (ed_.viewSettings().valueDisplay.load() != 0 && !hasSeparator(text)) {
        if (ed_.viewSettings().valueDisplay.load() != 1) return;
        std::shared_ptr<const LIMConvert> measure = ed_.engine().scaleReads().getLIMConvert();
        if (!measure) return;
        double units = parseNumber(text.c_str());
        if (snapError) units = std::clamp(units, 0.01, 1200.0);
        *p = ratioFromDouble(measure->unitsToRatio(units));
    } else {
        double num = 1, den = 1;
        parseRatioText(text.c_str(), num, den, ed_.engine().scaleReads().getActiveScale());
        p->set(num, den);
        if (snapError) {
            if (p->value() < kSmallestSnapError) *p = Ratio(kSmallestSnapError, 1.0);
            else if (p->value() > 2.0) *p = Ratio(2.0, 1.0);
        }
    }
    // Stored through the setting's clamping setter, as a drag stores it; the
    // gesture around the text posts the undo step.
    const int scale = scaleIndex();
    if (ed_.currentMacroExists(scale)) {
        ed_.engine().edits().writeNow([&] {
            const MacroListRef listRef = ed_.currentMacroListRef(scale);
            // Fetched before the list is locked below, as it would otherwise ask for a lock this
            // thread already holds.
            Macro* m = ed_.currentMacro(scale); // takes the list's lock itself
            LockedMacros held = listRef.lock();
            if (Ratio* stored = m->intervalForTag(tag)) {
                // An unset or non-finite ratio leaves the stored one untouched. Either way p is
                // then replaced by the stored interval, so the echo shows what the macro holds.
                if (p->isSet() && std::isfinite(p->value())) clampMacroInterval(*stored, p->num, p->den);
                *p = *stored;
            }
        });
    }
    // A changed error alters what the macro snaps to, so a new snap is requested once the value is
    // stored.
    if (snapError) {
        snapSelectedMacro();
        // The error's controls show it on the cents law.
        echo(tag, macroIntervalToNormalised(*p));
        return;
    }
    echo(tag, p->toNormalized());
}

void TypedSettings::snapSelectedMacro() {
    const int macro = ed_.viewSettings().selectedMacro.load();
    // A negative number means no macro is selected.
    if (macro < 0) return;
    snapNotice(ed_.scaleOfSelectedMacro(scaleIndex()), macro % kMacrosPerList);
}

// Writes the ratio of the active row in either the step list or the discrete list of the current
// macro.
void TypedSettings::stepListValue(int tag, const std::string& text) {
    const bool discrete = tag == guiTag("kMacroDiscreteListVal");
    const int scale = scaleIndex();
    const int row = discrete ? ed_.discreteListActiveRow() : ed_.stepListActiveRow();
    // This check is what makes the indexing by row further down valid.
    if (!(discrete ? ed_.discreteEntryExists(row, scale) : ed_.stepEntryExists(row, scale))) return;
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!s) return;
    const MacroListRef listRef = ed_.currentMacroListRef(scale);
    Macro* m = ed_.currentMacro(scale);
    int step = -1;
    if (discrete) {
        LockedMacros held = listRef.lock();
        step = m->discreteStepMods[std::size_t(row)]->discreteStep;
    }
    Ratio target(1.0, 1.0);
    bool unset = false;
    const int display = ed_.viewSettings().valueDisplay.load();
    if (display != 0 && !hasSeparator(text)) {
        std::shared_ptr<const LIMConvert> measure = ed_.engine().scaleReads().getLIMConvert();
        if (display != 1 || !measure) return;
        target = ratioFromDouble(measure->unitsToRatio(parseNumber(text.c_str())));
    } else {
        double num = 1, den = 1;
        parseRatioText(text.c_str(), num, den, s);
        // The step's own ratio: the entry keeps none and the step shows through.
        if (discrete) {
            auto locked = s.lock();
            // Compares numerator and denominator separately, not the quotient, so a different
            // spelling with the same value can remain an explicit entry. A plain number read as
            // units gets no such test and is stored as a value.
            unset = step >= 0 && step < locked->getSize() && num == locked->stepNum(step) &&
                    den == locked->stepDen(step);
        }
        target.set(num, den);
    }
    double shown = target.toNormalized();
    // Picks which of the discrete entry's values is edited; anything outside 0 to 127 is refused
    // before the write.
    const int d = ed_.entryTemplates().macro.discreteValIndex;
    if (discrete && (d < 0 || d >= 128)) return;
    ed_.engine().edits().writeNow([&] {
        LockedMacros held = listRef.lock();
        if (discrete) {
            Ratio& value = m->discreteStepMods[std::size_t(row)]->values[std::size_t(d)];
            if (unset) value.clear();
            else value = target;
        } else {
            MacroStepMod& mod = *m->stepMods[std::size_t(row)];
            mod.amountNum = target.num;
            mod.amountDen = target.den;
        }
    });
    // A cleared entry shows the scale step itself, so the echo uses the step's position instead of
    // the typed one.
    if (unset) shown = s.lock()->stepNormalized(step);
    echo(tag, shown);
}

// Turns a shift in Hz into the ratio stored as the macro's range. At a reference of 440, "110" in
// the up field gives 550 / 440 = 1.25. In the down field it gives 330 / 440 = 0.75, inverted to
// 1.333, because one range serves both directions.
void TypedSettings::rangeInHz(int tag, const std::string& text) {
    const int scale = scaleIndex();
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    if (!ed_.currentMacroExists(scale) || !s) return;
    const double f = s.lock()->getRefFreq();
    const bool down = tag == guiTag("kMacroRefFreqRangeHzDn");
    double hz = parseNumber(text.c_str());
    // The down field shows its shift as negative Hz; "30" and "-30" both mean 30 Hz down.
    if (down) hz = -std::fabs(hz);
    double q = (hz + f) / f;
    if (down) q = 1.0 / q;
    // A shift down to 0 Hz or below has no ratio.
    if (!std::isfinite(q) || !(q > 0)) {
        resend(tag);
        return;
    }
    const Ratio r = ratioFromDouble(q);
    double normalized = 0;
    ed_.engine().edits().writeNow([&] {
        const MacroListRef listRef = ed_.currentMacroListRef(scale);
        Macro* m = ed_.currentMacro(scale);
        LockedMacros held = listRef.lock();
        clampMacroInterval(m->refFreqRange, r.num, r.den);
        normalized = m->refFreqRange.toNormalized();
    });
    // The Hz fields are views of the one range, so the echo goes to the range's own tag.
    echo(guiTag("kMacroRefFreqRange"), normalized);
}

void TypedSettings::snapSetting(int tag, const std::string& text) {
    const int scale = scaleIndex();
    if (!ed_.currentMacroExists(scale)) return;
    const double number = parseNumber(text.c_str());
    double v = 0;
    const MacroListRef listRef = ed_.currentMacroListRef(scale);
    Macro* m = ed_.currentMacro(scale);
    ed_.engine().edits().writeNow([&] {
        LockedMacros held = listRef.lock();
        if (tag == guiTag("kMacroSnapPrimeLimit")) {
            // Clamps to the table's last prime before the cast, then looks up the nearest entry.
            // The macro stores the index of that prime, not the prime itself.
            const int n = std::isnan(number) ? 2 : int(std::clamp(number, 2.0, double(primeTable[kPrimeTableSize - 1])));
            v = findNearestIndex(primeTable.data(), kPrimeTableSize, n);
            m->primeLimit = int(v);
        } else if (tag == guiTag("kMacroSnapTenneyHeight")) {
            // Rounds down before clamping, so 12.7 becomes 12; an unreadable number becomes 0.
            v = std::isnan(number) ? 0 : std::clamp(std::floor(number), 0.0, 100.0);
            m->tenneyHeight = v;
        } else {
            v = std::isnan(number) ? 0 : std::clamp(std::floor(number), 0.0, 10.0);
            m->compoundLimit = int(v);
        }
    });
    // The macro's prime table shows the primes up to the new limit, as after a drag.
    if (tag == guiTag("kMacroSnapPrimeLimit"))
        if (nTable* table = ed_.primeTable<nTable>(tags::kGUIMacroPrimeTable)) {
            table->setRowCount(int(v) - 1);
            table->invalid();
        }
    snapSelectedMacro();
    echo(tag, snapParamToNormalised(tag, v));
}

void TypedSettings::primeBound(int tag, const std::string& text) {
    // Tells the two tables apart by tag order, which holds only while the setup page's tags are
    // numbered above the macro's.
    const bool macroTable = tag <= guiTag("kMacroSnapPrimeTableMaxExp");
    const int table = macroTable ? tags::kGUIMacroPrimeTable : tags::kGUISetupPrimeTable;
    const int scale = scaleIndex();
    const int row = ed_.primeTableActiveRow(table);
    if (!ed_.primeTableRowExists(table, row, scale)) return;
    const bool minimum = tag == guiTag("kMacroSnapPrimeTableMinExp") || tag == guiTag("kSetupPrimeTableMinExp");
    const int v = typed::clampBound(parseNumber(text.c_str()));
    // The rows the gesture captured at its start (the typed row and every
    // selected one) move by the typed row's change, as a drag moves them.
    std::vector<std::pair<int, double>> captured;
    const PrimeTableParamEDLEntry& start = ed_.entryTemplates().primeTable;
    // Captured rows count only if the gesture began in this table and column; otherwise the list
    // stays empty and no stale rows are passed on.
    if (start.tableTag == table && start.columnTag == tag)
        for (const auto& c : start.changes) captured.emplace_back(c.row, c.value);
    int bound = 0;
    // Shared by both tables and run inside the write. The row is checked again there, against the
    // list actually being edited; if it is out of range, nothing changes and bound stays 0.
    auto set = [&](std::vector<PrimeExponentRange>& rows) {
        if (row < 0 || row >= int(rows.size())) return;
        bound = macropage::editExponent(rows, row, v, !minimum, captured);
    };
    ed_.engine().edits().writeNow([&] {
        if (macroTable) {
            const MacroListRef listRef = ed_.currentMacroListRef(scale);
            Macro* m = ed_.currentMacro(scale);
            LockedMacros held = listRef.lock();
            set(m->snapPrimes);
        } else {
            // The setup page edits the global primes rather than those of a macro, through the
            // same function.
            ed_.engine().edits().editGlobalPrimes(set);
        }
    });
    echo(tag, snapParamToNormalised(tag, bound));
}

void TypedSettings::synthVolume(int tag, const std::string& text) {
    const double amplitude = typed::volumeAmplitude(parseNumber(text.c_str()));
    // Silence is echoed as 0 directly, without passing an amplitude of 0 through the parameter's
    // conversion.
    echo(tag, amplitude > 0 ? ed_.engine().params().valueToNormalized(tag, float(amplitude)) : 0.0);
}

// Replaces the path of one export location; the row is the tag's distance from the first. A
// missing list, row or path leaves the preferences as they are.
void TypedSettings::exportLocation(int tag, const std::string& text) {
    GlobalPreferences* prefs = ed_.preferences();
    if (!prefs) return;
    JsonPtr locations = prefs->getValueItem("ExportLocations");
    JsonNode* item = locations ? jsonGetArrayItem(locations.get(), tag - tags::kExportTableLocation) : nullptr;
    JsonNode* path = item ? jsonGetObjectItem(item, "path") : nullptr;
    if (!path) return;
    jsonReplaceItemInObject(item, "path", jsonCreateString(text.c_str()));
    // release gives up this function's ownership, so the list is not freed here after being handed
    // to the preferences.
    prefs->setItem("ExportLocations", locations.release());
}

void TypedSettings::creatorMode(int, const std::string& text) {
    const int scale = scaleIndex();
    ScaleRef s = ed_.engine().scaleReads().getActiveScale();
    auto group = std::make_unique<EDLGroupEntry>();
    // The reference key leads the group, with 69 standing in when there is no active scale. A text
    // without usable numbers still posts the group, with an empty mode list.
    group->entries.push_back(std::make_unique<RefKeyEDLEntry>(scale, s ? s.lock()->getRefKey() : 69, 0));
    auto mode = std::make_unique<CreatorModeEDLEntry>(scale);
    for (int n : typed::modeList(text)) mode->modes.push_back(n);
    group->entries.push_back(std::move(mode));
    post(std::move(group));
}

void TypedSettings::customCommaText(int tag, const std::string& text) {
    // A refused text skips the storing, but the closing steps below still run, so the entry field
    // is put away either way.
    if (const std::optional<typed::CommaRatio> comma = typed::customComma(text)) {
        GlobalPreferences* prefs = ed_.preferences();
        JsonPtr item = prefs ? prefs->getValueItem("Comma Ratio") : nullptr;
        if (item && jsonGetObjectItem(item.get(), "num") && jsonGetObjectItem(item.get(), "den")) {
            JsonNode* ratio = jsonCreateObject();
            jsonAddItemToObject(ratio, "num", jsonCreateNumber(comma->num));
            jsonAddItemToObject(ratio, "den", jsonCreateNumber(comma->den));
            prefs->setItem("Comma Ratio", ratio);
            // While commas are the measure in use, the new one takes effect at once; otherwise it
            // is only stored.
            if (ed_.viewSettings().intervalMeasure.load() == 1)
                ed_.engine().edits().setIntervalMeasure(1.0, comma->num, comma->den, "commas");
            ed_.preferencesPart().commaStored();
        }
    }
    if (CTuningTTText* custom = ed_.preferencesPart().customCommaControl()) custom->setDisabled(true);
    ed_.setParameter(tag, 0.0f);
}

// Splits the tag into generator and parameter: 103007 is parameter 7 of generator 3. Numbers
// beyond the existing generators or parameters are ignored.
void TypedSettings::generatorCell(int tag, const std::string& text) {
    const int g = (tag - kGeneratorCells) / 1000, p = (tag - kGeneratorCells) % 1000;
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    if (!creators || g >= creators->creatorCount() || p >= creators->numParams(g)) return;
    const CreatorParamDef def = creators->tableEntry(creators->paramGroup(g, p), creators->paramIndexInGroup(g, p));
    double v1 = 0, v2 = 0;
    if (def.kind == kCreatorParamInt || def.kind == kCreatorParamFloat) {
        v1 = creators->parseValueText(g, p, text.c_str());
        if (!std::isfinite(v1)) return;
        // Cuts towards zero, so 4.9 is stored as 4.
        if (def.kind == kCreatorParamInt) v1 = std::trunc(v1);
    } else if (def.kind == kCreatorParamRatio) {
        // Form 2 reads units whatever the display. Form 1 does so only in display 1 and without a
        // separator, so "3/2" stays a ratio there. Without a measure, either form falls back to
        // reading a ratio.
        const int form = creators->param(g, p).ratioEntry;
        const bool units =
            form == 2 || (form == 1 && ed_.viewSettings().valueDisplay.load() == 1 && !hasSeparator(text));
        std::shared_ptr<const LIMConvert> measure = ed_.engine().scaleReads().getLIMConvert();
        if (units && measure) {
            v1 = measure->unitsToRatio(parseNumber(text.c_str()));
            v2 = 1;
        } else {
            v1 = v2 = 1;
            parseRatioText(text.c_str(), v1, v2, ed_.engine().scaleReads().getActiveScale());
        }
        // No ratio to give: the cell shows its value again.
        if (!(v1 > 0) || !(v2 > 0) || !std::isfinite(v1 / v2)) {
            resend(tag);
            return;
        }
    }
    // Applied now; the cell's gesture posts the undo entries.
    applyNow(std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kParamChange, scaleIndex(), tag, v1, v2, 1));
}

} // namespace zirade
