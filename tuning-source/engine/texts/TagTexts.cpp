// Parameter texts and the tag texts of the scale, the tuning table, the
// statistics, the held chord, the graphs, the menus and the lists.
#include "tuning-source/engine/texts/TagTexts.h"

#include <cmath>
#include <string>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/os/NumberText.h"
#include "tuning-source/engine/texts/TextFormat.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/engine/common/ScaleChoice.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/ScaleStats.h"

namespace zirade {

using namespace textformat;
using sorvane::numtext::formatFixed;
using sorvane::numtext::formatInt;

namespace {

std::string scaleNameOf(const ScaleRef& scale) { return scale ? scale->getName() : std::string(); }

std::string join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += separator;
        out += items[i];
    }
    return out;
}

} // namespace

std::string TagTexts::keyLabel(int key) const {
    // Keys outside 0..127 (relative note ranges, trigger bytes) have no name.
    if (key < 0 || key > 127) return formatInt(key);
    return source_.getNoteLabel(key);
}

// Parameters 0 and 1 go to the framework with the value as it came and with the caller's
// precision. The others are first turned into a plain value and then formatted with fixed
// decimals, so precision does not change them. An index outside the parameters returns with the
// buffer untouched.
void TagTexts::getParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision) {
    if (index < 0 || index >= kNumParams) return;
    if (index < 2) {
        source_.frameworkParameterText(index, value, text, compactText, precision);
        return;
    }
    const double p = source_.normalizedToValue(index, value);
    std::string out;
    switch (index) {
    case 2:
    case 3: {
        // Named for the scale this value plays, as the engine picks it.
        const int i = scaleIndexForParameter(p, source_.getNumScales());
        // The list counts from 1 for the reader, so index 0 shows as "1 : " and the scale's name.
        // A missing scale leaves the part after the colon empty.
        out = formatInt(i + 1) + " : " + scaleNameOf(source_.getScale(i));
        break;
    }
    case 4: {
        static const char* const modes[] = {"OFF", "SINE", "SAW", "SQUARE", "TRIANGLE"};
        const int t = sorvane::numtext::saturatingInt(p);
        // Both tests guard the table access: p below 5 also fails for NaN, and t must be 0 to 4 to
        // index the five names. Anything else gives an empty text.
        out = p < 5 && t >= 0 && t < 5 ? modes[t] : "";
        break;
    }
    case 5: {
        // The unit is chosen by magnitude, so a negative time uses the same steps as a positive
        // one: 2.5 reads "2.5 ms", 250 reads "250 ms", 1500 reads "1.5 s", -1500 reads "-1.5 s"
        // and 12000 reads "12 s".
        const double a = std::fabs(p);
        if (a < 10) out = formatFixed(p, 1) + " ms";
        else if (a < 1000) out = formatFixed(p, 0) + " ms";
        else if (a < 10000) out = formatFixed(p / 1000, 1) + " s";
        else out = formatFixed(p / 1000, 0) + " s";
        break;
    }
    // The value is an amplitude factor: 1 gives "0.0 dB" and 0.5 gives "-6.0 dB". Zero has its own
    // text because its logarithm is minus infinity.
    case 6: out = p == 0 ? std::string("-inf dB") : formatFixed(20 * std::log10(p), 1) + " dB"; break;
    case 7: out = p == 0 ? std::string("OFF") : formatFixed(p, 0) + "%"; break;
    default: out = macroParameterText(index, p); break;
    }
    writeText(text, out);
}

void TagTexts::getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision) {
    std::optional<std::string> out;
    if (tag >= 100000) {
        // Each scale creator owns a block of 1000 tags: 103007 is creator 3, parameter 7.
        const int c = (tag - 100000) / 1000;
        const int q = (tag - 100000) % 1000;
        ScaleCreators& creators = source_.getScaleCreators();
        // A creator beyond the list yields an empty string, which still gets written and so clears
        // the buffer, unlike nullopt.
        out = c < creators.creatorCount() ? creators.paramValueText(c, q, compactText, precision) : std::string();
    } else if (tag == tags::kScaleInfoPeriod) {
        ScaleRef s = source_.getActiveScale();
        // Borrows the ratio cell of the last table row: with 12 steps, tag 2012 reads stored step
        // 11, the period. Without an active scale, tag 2000 finds no scale either and gives
        // nullopt.
        out = tagText(2000 + (s ? s->getSize() : 0), compactText, precision);
    } else if (tag >= 0 && tag < kNumParams) {
        getParameterText(tag, source_.getParameter(tag), text, compactText, precision);
        return;
    } else {
        out = tagText(tag, compactText, precision);
        // A nullopt from tagText can mean an unknown tag or a known one with nothing to show, such
        // as a table row past the scale's size. Both go on to the macro texts, and the buffer
        // keeps its content if those give nothing either.
        if (!out) out = macroTagText(tag, compactText, precision);
    }
    if (out) writeText(text, *out);
}

// The tag ranges are tested from top to bottom and the first that matches answers, so a new range
// must not overlap an earlier one. The bool is unnamed because no text here depends on it.
std::optional<std::string> TagTexts::tagText(int32_t tag, bool, int32_t precision) {
    EngineEditor* editor = source_.engineEditor();
    // During an editor gesture or while the worker computes, the figures may not belong to the
    // current scale, so the rows that test this show "-".
    const bool busy = source_.isEditorGestureActive() || source_.isStatisticsBusy();
    std::shared_ptr<const LIMConvert> conv = source_.getLIMConvert();
    // Rows shown by value display need the editor's setting: none without one.
    auto valueDisplay = [editor] { return editor ? editor->valueDisplay() : -1; };

    // Scale information of the active scale.
    if (tag >= tags::kScaleName && tag <= tags::kScaleInfoPeriodLog && tag != tags::kMapSizeSnap) {
        ScaleRef s = source_.getActiveScale();
        if (!s) return std::nullopt;
        auto scale = s.lock();
        switch (tag) {
        case tags::kScaleName: return scale->getName();
        case tags::kScaleInfo: return scale->getDescription();
        case tags::kSteps: return formatInt(scale->getSize());
        case tags::kMapSize: return formatInt(scale->getMapSize());
        case tags::kMapStartKey: return keyLabel(scale->getTonicKey());
        case tags::kRefKey: return keyLabel(scale->getRefKey());
        case tags::kRefFreq: {
            // With a negative precision the rule picks the decimals: 440 reads "440 Hz" and
            // 261.6256 reads "261.63 Hz". With precision 3, the second reads "261.626 Hz".
            const double f = static_cast<float>(scale->getRefFreq());
            return decimals(f, precision, hundredthsRule(f)) + " Hz";
        }
        case tags::kScaleInfoPeriodLog: {
            const double u = static_cast<float>(conv->ratioToUnits(scale->periodValue()));
            return decimals(u, precision, hundredthsRule(u)) + " " + conv->unitName;
        }
        default: return std::nullopt;
        }
    }

    // Scale list.
    if ((tag >= tags::kScale0Name && tag < tags::kScale0Name + 128) ||
        (tag >= tags::kScale0Type && tag < tags::kScale0Type + 128)) {
        // One comparison tells the two ranges apart, which relies on the name tags lying below the
        // type tags.
        const bool name = tag < tags::kScale0Type;
        const int i = tag - (name ? tags::kScale0Name : tags::kScale0Type);
        // Rows past the end of the list answer a text rather than nullopt, so a row whose scale
        // has gone is overwritten and does not keep its old name.
        if (i >= source_.getNumScales()) return std::string(name ? "" : "-");
        ScaleRef s = source_.getScale(i);
        if (!s) s = source_.getDefaultScale();
        if (!s) return std::string(name ? "" : "-");
        auto scale = s.lock();
        if (name) return scale->getName();
        // The creator index is consulted after this test, so a scale without a cache reads "FREE"
        // whatever index it carries.
        if (!scale->hasScaleCache()) return std::string("FREE");
        static const char* const kinds[] = {"ET", "RANK 2", "MOS", "RANK 3", "RANK 3 PB", "HARM"};
        const int c = scale->getScaleCreatorIndex();
        return std::string(c >= 0 && c < 6 ? kinds[c] : "FREE");
    }

    // Tuning-table cells.
    if (tag >= 2000 && tag < 26000 + 3 * 3000 && !(tag >= 17000 && tag < 26000)) {
        // Each family spans 3000 tags. Tag 5007 gives family 1, row 7; the reference tag 29007 is
        // moved to 5007 and gives the same cell. Tag 32004 becomes 8004, which would be family 2,
        // row 4, and is then turned into family 3.
        const bool ref = tag >= 26000;
        const int base = ref ? tag - 24000 : tag;  // 26000 -> 2000, 29000 -> 5000, 32000 -> 8000 slot
        int family = (base - 2000) / 3000;         // 0 ratio, 1 log, 2 freq, 3 interval, 4 key
        int k = (base - 2000) % 3000;
        if (ref && family == 2) family = 3;  // 32000 is the reference interval family
        if (k > 2048) return std::nullopt;
        ScaleRef s = ref ? source_.getRefScale() : source_.getActiveScale();
        if (!s) return std::nullopt;
        switch (family) {
        case 0: {
            // Row 0 is the tonic, which the scale does not store. Row k therefore reads stored
            // step k - 1, and the row equal to the size is the period: with 12 steps, row 12 reads
            // step 11.
            if (k == 0) return std::string("1/1");
            auto scale = s.lock();
            if (k > scale->getSize()) return std::nullopt;
            if (scale->isStepIntegral(k - 1)) return ratioText(scale->stepNum(k - 1), scale->stepDen(k - 1), precision);
            return decimals(scale->stepValue(k - 1), precision, 3);
        }
        case 1: {
            if (k == 0) return std::string("0.00");
            auto scale = s.lock();
            if (k > scale->getSize()) return std::nullopt;
            return intervalText(*conv, scale->stepValue(k - 1), precision, false);
        }
        case 2: {
            const int offset = source_.sumTransposeOffsets();
            auto scale = s.lock();
            const int size = scale->getSize();
            if (size <= 0 || k > size) return std::nullopt;
            // The transposition rotates the rows through the degrees. With 12 steps, offset 3 and
            // row 10 give 13 % 12 = 1. Offset -5 and row 2 give -3, because % keeps the sign in
            // C++, and adding the size makes it 9.
            int d = (offset + k) % size;
            if (d < 0) d += size;
            double f = scale->stepFrequency(d) * source_.getGlobalRatioProduct() * source_.getPairTableProduct(d);
            // The period row wraps to the same degree as row 0, so without this factor both rows
            // would show the same frequency.
            if (k == size) f *= scale->periodValue();
            return decimals(f, precision, 2);
        }
        case 3: {
            if (k == 0) return std::string("-");
            auto scale = s.lock();
            if (k > scale->getSize()) return std::nullopt;
            const int vd = valueDisplay();
            const double vk = scale->stepValue(k - 1);
            // The first step is measured from the tonic, whose ratio is 1.
            const double vp = k >= 2 ? scale->stepValue(k - 2) : 1.0;
            if (vd == 1) return intervalText(*conv, vk / vp, precision, false);
            // Display 0 shows ratios and display 1 shows interval sizes. Other settings, including
            // the -1 that stands for no editor, give no text.
            if (vd != 0) return std::nullopt;
            const bool whole = scale->isStepIntegral(k - 1) && (k < 2 || scale->isStepIntegral(k - 2));
            if (whole) {
                const double nk = scale->stepNum(k - 1), dk = scale->stepDen(k - 1);
                const double np = k >= 2 ? scale->stepNum(k - 2) : 1.0, dp = k >= 2 ? scale->stepDen(k - 2) : 1.0;
                // Dividing nk/dk by np/dp gives nk * dp over np * dk. For 3/2 above 5/4 that is 12
                // over 10, which the divisor loop below reduces by 2 to "6/5".
                const double a = nk * dp, b = np * dk;
                // The products of two whole numbers can pass 2^64, where the conversion to an
                // integer would be undefined. Such a pair is shown as a decimal instead.
                if (fitsUnsigned64(a) && fitsUnsigned64(b) && a > 0 && b > 0) {
                    unsigned long long x = static_cast<unsigned long long>(a);
                    unsigned long long y = static_cast<unsigned long long>(b);
                    unsigned long long g = x, h = y;
                    while (h) { const unsigned long long t = g % h; g = h; h = t; }
                    return std::to_string(x / g) + "/" + std::to_string(y / g);
                }
                return decimals(a / b, precision, 3);
            }
            return decimals(vk / vp, precision, 3);
        }
        case 4: {
            if (ref) return std::nullopt;
            return keyCellText(k);
        }
        default: return std::nullopt;
        }
    }

    // Statistics.
    switch (tag) {
    case tags::kPrimeLimit:
    case tags::kMaxVariety: {
        const int v = tag == tags::kPrimeLimit ? source_.statistics().getPrimeLimit() : source_.statistics().getMaxVariety();
        // A value of -1 marks a statistic without a result.
        return v == -1 || busy ? std::string("-") : formatInt(v);
    }
    case tags::kMeanVariety: {
        const double v = source_.statistics().getMeanVariety();
        // At negative precision a whole mean shows no decimals and others show one: 3 reads "3"
        // and 2.4 reads "2.4".
        return v == -1 || busy ? std::string("-") : decimals(v, precision, tenthsRule(v));
    }
    case tags::kPropriety: {
        if (source_.isEditorGestureActive()) return std::string("-");
        static const char* const names[] = {"-", "Improper", "Proper", "Strictly Proper"};
        const int v = source_.statistics().getPropriety();
        return std::string(v >= 0 && v < 4 ? names[v] : "-");
    }
    case tags::kInterval: return heldChordText();
    default: break;
    }
    if (tag >= tags::kGenerator0 && tag < tags::kGenerator0 + 2048) {
        const Ratio r = source_.statistics().getGeneratorRatio(tag - tags::kGenerator0);
        // The sentinel is compared by value, so the ratio is tested before its numerator and
        // denominator are formatted.
        if (r.value() == -1 || busy) return std::string("-");
        const int vd = valueDisplay();
        if (vd == 0) return ratioText(r.num, r.den, precision);
        if (vd == 1) return intervalText(*conv, r.value(), precision, false);
        return std::nullopt;
    }
    if ((tag >= tags::kGenerator0Prime && tag < tags::kGenerator0Prime + 2048) ||
        (tag >= tags::kGenerator0Span && tag < tags::kGenerator0Span + 2048)) {
        // As with the scale list, this needs the prime tags to lie below the span tags.
        const bool prime = tag < tags::kGenerator0Span;
        const int i = tag - (prime ? tags::kGenerator0Prime : tags::kGenerator0Span);
        const int v = prime ? source_.statistics().getGeneratorPrime(i) : source_.statistics().getGeneratorSpan(i);
        return v < 1 || busy ? std::string("-") : formatInt(v);
    }

    // Reference scale and graphs.
    switch (tag) {
    case tags::kRefScale: {
        const int i = source_.getRefScaleIndex();
        if (i < 0) return std::string("NONE");
        // The index is widened before 1 is added, so the sum cannot overflow an int.
        return formatInt(static_cast<long long>(i) + 1) + " : " + scaleNameOf(source_.getScale(i));
    }
    case tags::kGraphTooltipStep:
    case tags::kGraphTooltipRefStep:
    case tags::kGraphTooltipHarmonicStep: {
        int step = -1;
        if (editor) {
            step = tag == tags::kGraphTooltipHarmonicStep ? editor->hoveredHarmonic().step
                                                          : editor->graphTooltipStep(tag == tags::kGraphTooltipRefStep);
        }
        // The step must be compared with the size of the scale it was taken from, or the period of
        // a reference scale of another size would be missed.
        ScaleRef s = tag == tags::kGraphTooltipRefStep ? source_.getRefScale() : source_.getActiveScale();
        const int size = s ? s->getSize() : 0;
        // This test comes before the period test because the size is 0 when there is no scale, and
        // step 0 would then match both. With 12 steps, 0 reads "TONIC", 7 reads "7" and 12 reads
        // "PERIOD".
        if (step == 0) return std::string("TONIC");
        if (step == size) return std::string("PERIOD");
        if (step >= 1) return formatInt(step);
        return std::string("-");
    }
    case tags::kGraphTooltipHarmonic: {
        if (!editor) return std::string("-");
        const EngineEditor::HoveredHarmonic h = editor->hoveredHarmonic();
        if (h.step < 0) return std::string("-");
        // The stored index counts from 0 and the text from 1, with the sign added afterwards:
        // index 4 reads "5", or "-5" on the negative side.
        return formatInt(h.negative ? -(static_cast<long long>(h.index) + 1) : static_cast<long long>(h.index) + 1);
    }
    case tags::kGraphTooltipHarmonicRatio: {
        if (!editor) return std::string("-");
        const EngineEditor::HoveredHarmonic h = editor->hoveredHarmonic();
        if (h.step < 0) return std::string("-");
        return ratioText(h.num, h.den, precision);
    }
    case tags::kGUICircleGraph: return scaleNameOf(source_.getRefScale());
    default: break;
    }

    // Menus and lists.
    switch (tag) {
    case tags::kAutoMapMenu: {
        ScaleRef s = source_.getActiveScale();
        if (!s) return std::nullopt;
        auto scale = s.lock();
        const int t = scale->getAutoMappingTag();
        if (t == -1) return std::string("OFF");
        if (t == kAutoMapMenuChromatic) return std::string("CHROMATIC CONTINUOUS");
        static const char* const keys[] = {"CHROMATIC", "WHITE", "BLACK"};
        static const char* const modes[] = {"", "RESTART", "DIVIDE", "SPREAD"};
        // The offset packs two choices: m / 4 picks the keys and m % 4 the mode. For m = 6 that is
        // 1 and 2, so two octaves read "WHITE DIVIDE 2".
        const int m = t - kAutoMapMenuChromatic;
        // Offsets 4 and 8 have no mode and offsets from 12 up have no key set, so they give no
        // text and the tables are not read out of range.
        if (m < 0 || m / 4 > 2 || m % 4 == 0) return std::nullopt;
        return std::string(keys[m / 4]) + " " + modes[m % 4] + " " + formatInt(scale->getAutoMappingNumOctaves());
    }
    case tags::kGUIScaleCreator: {
        ScaleRef s = source_.getActiveScale();
        if (!s) return std::nullopt;
        const int c = s->getScaleCreatorIndex();
        return source_.getScaleCreators().getCreatorName(c);
    }
    case tags::kScaleCreatorMode: {
        ScaleRef s = source_.getActiveScale();
        if (!s) return std::nullopt;
        std::vector<std::string> items;
        {
            // The inner block ends the lock as soon as the modes are copied, before the text is
            // joined.
            auto scale = s.lock();
            for (int32_t m : scale->scaleCreatorModes()) items.push_back(formatInt(m));
        }
        return items.empty() ? std::string("-") : join(items, " ");
    }
    case tags::kCreatorDisplayMenu:
    case tags::kGraphTypeMenu: {
        if (!editor) return std::string("-");
        const int v = tag == tags::kCreatorDisplayMenu ? editor->uiCreatorDisplay() : editor->uiGraphDisplay();
        static const char* const creatorNames[] = {"SCALE PARAMETERS", "TUNING TABLE"};
        static const char* const graphNames[] = {"LINE GRAPH", "CIRCLE GRAPH"};
        if (v < 0 || v > 1) return std::nullopt;
        return std::string(tag == tags::kCreatorDisplayMenu ? creatorNames[v] : graphNames[v]);
    }
    case tags::kGUIConvertMidiDestScaleSelectMenu:
    case tags::kGUIConvertMidiSrcScaleSelectMenu: {
        if (!editor) return std::string("-");
        const int i = tag == tags::kGUIConvertMidiDestScaleSelectMenu ? editor->midiConvertDestScale() : editor->midiConvertSrcScale();
        // The index is checked here because getScale answers the default scale for one that names
        // none, and that scale's name would be shown as if it had been chosen.
        if (i < 0 || i >= source_.getNumScales()) return std::string("-");
        return formatInt(i + 1) + " : " + scaleNameOf(source_.getScale(i));
    }
    default: break;
    }
    if (tag >= tags::kExportTableLocation && tag < tags::kExportTableLocation + 100) {
        const int n = tag - tags::kExportTableLocation;
        std::string out = "-";
        JsonPtr list = QuexGlobalPreferences::instance().getValueItem("ExportLocations");
        if (list && jsonGetArraySize(list.get()) >= n + 1) {
            const JsonNode* entry = jsonGetArrayItem(list.get(), n);
            // Walks the members of the n-th entry and takes the first "path", in any letter case,
            // that holds a string. The text is copied into out while list still holds the nodes. A
            // missing list, entry or path leaves "-".
            for (const JsonNode* item = entry ? entry->child : nullptr; item; item = item->next) {
                if (item->key && jsonStrCaseCmp(item->key, "path") == 0 && item->valueString) {
                    out = item->valueString;
                    break;
                }
            }
        }
        return out;
    }
    return std::nullopt;
}

// Names the keys that play the degree shown in row k: the row is rotated by the transposition as
// in the frequency column, then the scale's mapping is searched for that degree.
std::string TagTexts::keyCellText(int k) {
    const int offset = source_.sumTransposeOffsets();
    EngineEditor* editor = source_.engineEditor();
    ScaleRef s = source_.getActiveScale();
    if (!s) return "-";
    auto scale = s.lock();
    const int size = scale->getSize();
    // The period row would wrap to the degree of row 0 and repeat its keys, so it shows "-".
    if (size <= 0 || k == size) return "-";
    int d = (offset + k) % size;
    if (d < 0) d += size;
    const std::vector<int> slots = scale->keysMappedToStep(d);
    if (slots.empty()) return "-";
    const int mapsize = scale->getMapSize();
    auto keyOf = [&](int slot) {
        // Slots count upwards from the tonic key, and those that run past key 127 continue one map
        // size lower: tonic 60, slot 70 and map size 128 give 130, which becomes key 2.
        int key = scale->getTonicKey() + slot;
        if (key > 127) key -= mapsize;
        return key;
    };
    // When sorted by keyboard, a degree can fill several rows with one key each, so the selected
    // row decides which of the degree's keys is named.
    if (scale->getSortMode() == kSortKeyboard) {
        int r = editor ? editor->tuningTableSelectedRow() : -1;
        // An ascending sort reverses the row: row 2 of 10 becomes 7. A row of 0 or more implies an
        // editor, so the pointer is not null here.
        if (r >= 0 && scale->isSortUp()) r = editor->tuningTableRowCount() - r - 1;
        if (r < 0) return "-";
        // Counts how often the degree occurs among the mapped slots up to row r, less one, to
        // index slots. With mapping 0, -1, 2, 0, degree 0 and row 2, the empty slot is skipped and
        // count ends at 1, the second key. This needs slots to be in ascending order.
        int count = -1;
        int passed = 0;
        const auto& mapping = scale->getMapping();
        for (int slot = 0; slot < mapsize && slot < static_cast<int>(mapping.size()) && passed <= r; ++slot) {
            if (mapping[static_cast<std::size_t>(slot)] < 0) continue;
            ++passed;
            if (mapping[static_cast<std::size_t>(slot)] == d) ++count;
        }
        if (count < 0 || count >= static_cast<int>(slots.size())) return "-";
        return keyLabel(keyOf(slots[static_cast<std::size_t>(count)]));
    }
    std::vector<std::string> labels;
    for (int slot : slots) labels.push_back(keyLabel(keyOf(slot)));
    return join(labels, ", ");
}

std::optional<std::string> TagTexts::heldChordText() {
    EngineEditor* editor = source_.engineEditor();
    std::shared_ptr<const HeldChord> held = source_.heldChord();
    if (!held || held->chord.empty()) return "-";
    if (!editor) return std::nullopt;
    const int vd = editor->valueDisplay();
    const RatioPairs& chord = held->chord;
    std::vector<std::string> items;
    if (vd == 1) {
        std::shared_ptr<const LIMConvert> conv = source_.getLIMConvert();
        // Entry 0 is left out, since the list gives the intervals of the notes after the first.
        for (std::size_t i = 1; i < chord.size(); ++i)
            items.push_back(formatFixed(conv->ratioToUnits(chord[i].first / chord[i].second), 2));
        return join(items, ", ");
    }
    if (vd != 0) return std::string("-");
    auto whole = [](const std::pair<double, double>& r) { return std::floor(r.first) == r.first && std::floor(r.second) == r.second; };
    bool allWhole = true;
    for (const auto& r : chord) allWhole = allWhole && whole(r);
    // The proportion form needs at least three notes, whole numbers throughout and an interval
    // display above 0. Otherwise the intervals are listed one by one below.
    if (chord.size() >= 3 && allWhole && editor && editor->intervalDisplay() > 0) {
        if (held->inverted.empty()) {
            // Only the numerators are printed, so the pairs must share a denominator to read as a
            // proportion: 4/4, 5/4 and 6/4 give "4 : 5 : 6".
            for (const auto& r : chord) items.push_back(formatFixed(r.first, 0));
            return join(items, " : ");
        }
        // The inverted form: the common denominator over the inverted numerators.
        for (const auto& r : held->inverted) items.push_back(formatFixed(r.first, 0));
        // With inverted pairs 15, 12 and 10 over 60, the text is "60 / 15 : 12 : 10".
        return formatFixed(held->inverted.front().second, 0) + " / " + join(items, " : ");
    }
    for (std::size_t i = 1; i < chord.size(); ++i) {
        const auto& r = chord[i];
        items.push_back(whole(r) ? formatFixed(r.first, 0) + "/" + formatFixed(r.second, 0) : formatFixed(r.first, 3));
    }
    return join(items, ", ");
}

} // namespace zirade
