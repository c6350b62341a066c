// Typed text: the frame, the preference items and the step cells.
#include "tuning-source/editor/dispatch/TextEntry.h"
#include "tuning-source/editor/dispatch/TypedSettings.h"

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Utils/FileUtils.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/DispatchMath.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/TypedCells.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace zirade {

namespace {

// Turns typed text into preference, scale and parameter changes, and supplies the text and values
// that fields show in return. setParameterText tries the preference items first, then takes the
// worker hold and tries the step-cell ranges, the named settings and at last the framework. A cell
// handler parses the text and edits the active scale inside writeNow, leaving echoes or a rejected
// tag in the Call, which setParameterText sends once the handler is done. The display side follows
// a similar order: preference texts, the custom comma, then the framework.
constexpr int kTypedCellSteps = 2048;
constexpr int kCustomCommaText = guiTag("kCustomCommaRatio");
// 50 cents, the snap error a ratio item without a usable value stands for.
constexpr double kFiftyCents = 1.029302236643492;

using tags::kGUISetupPrimeTable;
using tags::kMacroDiscreteListVal;
using tags::kScaleInfoPeriod;

// A ratio preference item: its "num" and "den" (found without regard to case).
std::optional<Fraction> ratioItem(GlobalPreferences& prefs, const char* name) {
    // The two nodes belong to item, so their numbers are copied into the result before item goes
    // away. The denominator may be 0; a caller that divides has to look.
    JsonPtr item = prefs.getValueItem(name);
    const JsonNode* num = jsonGetObjectItem(item.get(), "num");
    const JsonNode* den = jsonGetObjectItem(item.get(), "den");
    if (!num || !den) return std::nullopt;
    return Fraction{num->valueDouble, den->valueDouble};
}

void putText(char* out, std::size_t capacity, const std::string& text) {
    if (!out || capacity == 0) return;
    // Text that does not fit is cut to leave room for the terminator: "1200" in a buffer of 4
    // becomes "120".
    const std::size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// value with precision decimals, rounded half up from its shortest decimal
// form: 1.0125 shows 1.013, although the double lies just below it.
std::string fixedText(double value, int precision) {
    // Large enough for the fallback below: the largest double has 309 digits before the point, and
    // sign, point and 30 decimals still fit.
    char buffer[400];
    const auto shortest = std::to_chars(buffer, buffer + 64, value, std::chars_format::fixed);
    // The fallback takes values whose plain decimal form exceeds 64 characters, infinities and
    // NaN, and a precision outside 0 to 30, which is clamped.
    if (shortest.ec != std::errc() || precision < 0 || precision > 30 || !std::isfinite(value)) {
        std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(precision, 0, 30), value);
        return buffer;
    }
    std::string s(buffer, shortest.ptr);
    // The sign is set aside so that rounding works on the magnitude: -1.0125 at three decimals
    // gives -1.013.
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    std::size_t point = s.find('.');
    if (point == std::string::npos) {
        point = s.size();
        s += '.';
    }
    // The digits are joined without the point, whose position is kept apart. For 1.0125 at three
    // decimals they are 10125 with the point after 1; keep is 4, the digit there is 5, so 1012 is
    // rounded up to 1013 and shown as 1.013.
    std::string digits = s.substr(0, point) + s.substr(point + 1);
    const std::size_t keep = point + std::size_t(precision);
    const bool up = digits.size() > keep && digits[keep] >= '5';
    // Also pads short values: 2 at two decimals becomes 200 and shows as 2.00. The rounding digit
    // was read above because it is cut off here.
    digits.resize(keep, '0');
    if (up) {
        std::size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        // The carry ran through every digit, so the number grows by one place: 9.99 at one decimal
        // keeps 99, turns to 00, then to 100 with the point after two digits, giving 10.0.
        if (k == 0) {
            digits.insert(digits.begin(), '1');
            ++point;
        } else {
            ++digits[k - 1];
        }
    }
    // A negative value that rounds to zero loses its sign: -0.04 at one decimal shows 0.0.
    std::string out = negative && digits.find_first_not_of('0') != std::string::npos ? "-" : "";
    out += digits.substr(0, point);
    if (precision > 0) out += "." + digits.substr(point);
    return out;
}

} // namespace

// Tried in this order; then the named settings; every other tag goes to the
// framework, which hands the typed number to the engine.
const TextEntry::RangeRow TextEntry::kRanges[] = {
    {kScaleInfoPeriod, kScaleInfoPeriod, &TextEntry::period},
    {tags::kTonicRatio + 1, tags::kTonicRatio + kTypedCellSteps, &TextEntry::ratioCell},
    {tags::kTonicInterval + 1, tags::kTonicInterval + kTypedCellSteps, &TextEntry::intervalCell},
    {tags::kTonicLog + 1, tags::kTonicLog + kTypedCellSteps, &TextEntry::logCell},
    {tags::kTonicFreq + 1, tags::kTonicFreq + kTypedCellSteps, &TextEntry::frequencyCell},
};

TextEntry::TextEntry(PlugEd& editor, EditGestures& gestures) : ed_(editor), gestures_(gestures) {}

void TextEntry::setParameterText(int tag, const char* text, int mode) {
    if (!text) return;
    // Preference items touch no scale: no hold.
    if (preferenceText(tag, text, mode)) return;
    EngineFace& engine = ed_.engine();
    // A typed value lands after the drag moves queued before it.
    ed_.dispatch().applyQueuedMoves(true);
    // Taken after applyQueuedMoves, which uses a hold of its own, and kept until this method
    // returns, through the framework's handling too.
    WorkerHold hold(engine.edits(), ed_.conversionMutex());
    gestures_.retargetIfNeeded();
    std::vector<std::pair<int, double>> echoes;
    Call call{tag, 0.0, nullptr, hold, echoes, text};
    for (const RangeRow& row : kRanges) {
        if (tag < row.first || tag > row.last) continue;
        (this->*row.handler)(call);
        // Sent after the handler's writeNow has finished, not from inside it.
        for (const auto& [t, v] : call.echoes) engine.params().setParameterAutomated(t, float(v));
        // A negative reject means the text was accepted or had no effect. Otherwise the current
        // value is sent again, so the field stops showing text that was not taken.
        if (call.reject >= 0) resendValue(call.reject);
        return;
    }
    // Names, frequencies, notes, map, macro and setting values.
    if (ed_.typedSettings().apply(tag, text)) return;
    ed_.frameworkParameterText(tag, text, mode);
}

bool TextEntry::stepSelected(int step) const {
    TuningTable* table = ed_.tuningTable();
    // The table numbers its rows' steps from the tonic (step id = index + 1).
    return table && table->isStepSelected(step + 1);
}

void TextEntry::period(Call& call) {
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        const typed::RatioText r =
            typed::readRatioText(call.text, typed::RatioCell::Period, *s, *s->getLIMConvert(), false);
        if (!r.ok) {
            // Unreadable text changes nothing; the tag is noted and setParameterText resends its
            // value.
            call.reject = call.tag;
            return;
        }
        // Compared with what the scale holds after the write, not with the typed pair, so a value
        // the scale brings back to the old one counts as unchanged.
        const double oldNum = s->periodNum(), oldDen = s->periodDen();
        s->setPeriodRatio(r.value.num, r.value.den, false);
        // The same value again: nothing to recalculate or echo.
        if (s->periodNum() == oldNum && s->periodDen() == oldDen) return;
        s->recalculate();
        // The period is the last step: in a scale of 12 this is kTonicRatio + 12, the ratio cell
        // of step index 11.
        call.echoes.emplace_back(tags::kTonicRatio + s->getSize(), s->periodNormalized());
    });
}

namespace {

// Sets step i and moves every other selected step by the same additive
// difference of ratio values; the scale clamps a row moved below its range.
// False, with nothing changed, when step i already has that ratio.
template <class Selected>
bool moveByDifference(Scale& s, int i, const Fraction& value, Selected selected,
                      std::vector<std::pair<int, double>>& echoes) {
    const double oldNum = s.stepNum(i), oldDen = s.stepDen(i);
    s.setStepRatio(i, value.num, value.den, false);
    if (s.stepNum(i) == oldNum && s.stepDen(i) == oldDen) return false;
    // Taken from the ratio the scale kept, so linked rows follow the real move even if the typed
    // value was limited. From 3/2 to 8/5 the difference is 1/10, and a selected 5/4 goes to 27/20.
    const Fraction diff = ratioDifference(s.stepNum(i), s.stepDen(i), oldNum, oldDen);
    for (int j = 0; j < kTypedCellSteps; ++j) {
        if (j == i || !selected(j)) continue;
        const Fraction moved = addDifference(s.stepNum(j), s.stepDen(j), diff);
        s.setStepRatio(j, moved.num, moved.den, false);
        echoes.emplace_back(tags::kTonicRatio + 1 + j, s.stepNormalized(j));
    }
    // Recalculating and echoing step i are left to the caller; the echoes added here are those of
    // the linked rows.
    return true;
}

} // namespace

void TextEntry::ratioCell(Call& call) {
    const int i = call.tag - (tags::kTonicRatio + 1);
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        // A cell beyond the scale's last step gets an empty result, which counts as unreadable and
        // is rejected.
        const typed::RatioText r = i < s->getSize() ? typed::ratioCellValue(call.text, i, *s, *s->getLIMConvert())
                                                    : typed::RatioText{};
        if (!r.ok) {
            call.reject = call.tag;
            return;
        }
        // The edited step need not be selected here, unlike in intervalCell. An unchanged value
        // ends quietly, with no echo and no recalculation.
        if (!moveByDifference(*s, i, r.value, [this](int j) { return stepSelected(j); }, call.echoes)) return;
        s->recalculate();
        call.echoes.emplace_back(tags::kTonicRatio + 1 + i, s->stepNormalized(i));
    });
}

void TextEntry::intervalCell(Call& call) {
    const int i = call.tag - (tags::kTonicInterval + 1);
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        // The text is read according to how the interval cells display their values at this
        // moment.
        const bool unitsMeasure = ed_.viewSettings().valueDisplay.load() == 1;
        const typed::RatioText r = i < s->getSize()
                                       ? typed::intervalCellValue(call.text, i, *s, *s->getLIMConvert(), unitsMeasure)
                                       : typed::RatioText{};
        if (!r.ok) {
            call.reject = call.tag;
            return;
        }
        // Only selected rows move, the edited one among them: without it, nothing.
        if (!stepSelected(i)) return;
        const Fraction before = typed::stepRatio(*s, i);
        const Fraction i0 = typed::stepInterval(*s, i);
        // The typed interval is laid on the step below: 6/5 typed above a step at 5/4 asks for
        // 3/2.
        const Fraction wanted = typed::product(r.value, typed::stepRatio(*s, i - 1));
        // A trial write, as in the slider's handler: the interval is read back to learn what the
        // scale accepted. If 6/5 replaces 5/4, the factor for the other selected rows is 24/25.
        s->setStepRatio(i, wanted.num, wanted.den, false);
        const bool same = s->stepNum(i) == before.num && s->stepDen(i) == before.den;
        const Fraction i1 = typed::stepInterval(*s, i);
        const Fraction factor = typed::quotient(i1, i0);
        // The old ratio returns before the test below, so leaving there changes nothing and the
        // intervals are read from the unedited scale.
        s->setStepRatio(i, before.num, before.den, false);
        if (same || typed::leavesIntervalAsItIs(factor)) return;

        std::vector<int> rows;
        std::vector<Fraction> intervals;
        for (int j = 0; j < kTypedCellSteps; ++j) {
            if (!stepSelected(j)) continue;
            rows.push_back(j);
            // The edited row takes its new interval directly; the others have their own multiplied
            // by the factor. They are read before a row is moved, since moving a step alters the
            // interval above it.
            intervals.push_back(j == i ? i1 : typed::product(typed::stepInterval(*s, j), factor));
        }
        // Each step is laid on the one below it as this loop left it.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int j = rows[k];
            const Fraction moved = typed::product(typed::stepRatio(*s, j - 1), intervals[k]);
            s->setStepRatio(j, moved.num, moved.den, false);
            call.echoes.emplace_back(tags::kTonicRatio + 1 + j, s->stepNormalized(j));
        }
        s->recalculate();
    });
}

void TextEntry::logCell(Call& call) {
    const int i = call.tag - (tags::kTonicLog + 1);
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        const typed::OffsetText o = typed::readOffsetText(call.text, typed::OffsetCell::Log, s->getSize());
        if (!o.ok || i >= s->getSize()) {
            // The ratio tag of the step is resent, not the log cell's own, in line with the echoes
            // below, which also go to ratio tags.
            call.reject = tags::kTonicRatio + 1 + i;
            return;
        }
        auto units = s->getLIMConvert();
        double u = 0.0;
        // Also yields u, the position in units from which the linked rows' shift is measured.
        const Fraction value = typed::logCellValue(o, *s, *units, u);
        {
            // The same value again: other rows stay where they are, although
            // their start values, kept as floats, would move them a little.
            Ratio now;
            now.set(value.num, value.den);
            if (now.num == s->stepNum(i) && now.den == s->stepDen(i)) return;
        }
        // Other rows move from where they stood when the gesture began.
        const auto& start = gestures_.stepLogSnapshot;
        // With a start of 702 and 700 typed, the shift is -2, and a selected row that started at
        // 386 goes to 384. The snapshot must have been filled when the gesture began, or the shift
        // has no meaning.
        const float delta = float(u - double(start[std::size_t(i)]));
        for (int j = 0; j < kTypedCellSteps; ++j) {
            if (j == i || !stepSelected(j)) continue;
            // Limited to the same 24000 units either way as a dragged log cell.
            const float uj = float(std::clamp(double(start[std::size_t(j)]) + double(delta), -24000.0, 24000.0));
            const Ratio r = units->ratioFromUnits(uj);
            s->setStepRatio(j, r.num, r.den, false);
            call.echoes.emplace_back(tags::kTonicRatio + 1 + j, r.toNormalized());
        }
        // The typed fraction itself is written, so the edited step loses nothing in a conversion
        // through units.
        s->setStepRatio(i, value.num, value.den, false);
        // Computed from the typed value, where the ratio and frequency cells read the step back
        // from the scale.
        call.echoes.emplace_back(tags::kTonicRatio + 1 + i, normalizedFromRatioValue(value.num / value.den));
        s->recalculate();
    });
}

void TextEntry::frequencyCell(Call& call) {
    const int i = call.tag - (tags::kTonicFreq + 1);
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        auto s = engine.scaleReads().getActiveScale().lock();
        const typed::OffsetText o = typed::readOffsetText(call.text, typed::OffsetCell::Frequency, s->getSize());
        const typed::RatioText r = o.ok ? typed::frequencyCellValue(o, *s) : typed::RatioText{};
        if (!r.ok || i >= s->getSize()) {
            call.reject = tags::kTonicRatio + 1 + i;
            return;
        }
        // Other selected rows move by the same ratio difference, which is also the same difference
        // in hertz: with a tonic of 440, a difference of 1/10 is 44 Hz.
        if (!moveByDifference(*s, i, r.value, [this](int j) { return stepSelected(j); }, call.echoes)) return;
        call.echoes.emplace_back(tags::kTonicRatio + 1 + i, s->stepNormalized(i));
        s->recalculate();
    });
}

void TextEntry::resendValue(int tag) {
    EngineFace& engine = ed_.engine();
    // The value itself does not change; sending it makes listeners show it again.
    engine.params().setParameterAutomated(tag, engine.params().getParameter(tag));
}

bool TextEntry::preferenceText(int tag, const char* text, int mode) {
    GlobalPreferences* prefs = ed_.preferences();
    const int index = tag - ed_.firstPreferenceTag();
    // False tells the caller that this is no preference item. Past this point the answer is true
    // even when the text is ignored, so it is not tried as a scale or setting value.
    if (!prefs || index < 0 || index >= prefs->getNumEntries()) return false;
    const std::string name = prefs->getEntryName(index).value_or("");
    if (name == "Snap Prime Limit") {
        const double typedNumber = parseNumber(text);
        const int last = primeTable[kPrimeTableSize - 1];
        // Clamped while still a double, because converting one outside int's range is undefined.
        // 7.9 becomes 7, a huge number becomes the table's last prime, and infinities or
        // unreadable text that parses as NaN become 2.
        const int n = std::isfinite(typedNumber) ? int(std::clamp(std::trunc(typedNumber), 2.0, double(last))) : 2;
        const int i = findNearestIndex(primeTable.data(), kPrimeTableSize, n);
        // The item stores the index in primeTable, not the prime, and preferenceDisplay looks the
        // prime up again.
        prefs->setInt(name.c_str(), i);
        if (PrimeTable* table = ed_.primeTable(kGUISetupPrimeTable)) table->resetRows(i - 1);
        ed_.cachePreferenceValue(index, float(i));
    } else if (name == "Snap Max Error") {
        // An item without num and den is left as it is, and the text is dropped.
        if (!ratioItem(*prefs, name.c_str())) return true;
        const double x = parseNumber(text);
        if (!std::isfinite(x)) return true;
        // An interval in the engine's measure, whatever the interval cells show.
        Ratio r;
        // Units become a ratio before the limits apply: if the measure is cents, 50 gives about
        // 1.0293.
        clampMacroInterval(r, ed_.engine().scaleReads().getLIMConvert()->unitsToRatio(x), 1.0);
        JsonNode* item = jsonCreateObject();
        jsonAddItemToObject(item, "num", jsonCreateNumber(r.value()));
        // Stored as a value over 1, so that ratioItem finds the pair of fields it expects.
        jsonAddItemToObject(item, "den", jsonCreateNumber(1.0));
        prefs->setItem(name.c_str(), item);
        // The cache holds the normalised position, the same form getParameter returns for this
        // item, not the ratio.
        ed_.cachePreferenceValue(index, float(macroIntervalToNormalised(r)));
    } else {
        ed_.frameworkParameterText(tag, text, mode);
    }
    return true;
}

bool TextEntry::preferenceDisplay(int tag, char* out, std::size_t capacity, int precision) {
    GlobalPreferences* prefs = ed_.preferences();
    const int index = tag - ed_.firstPreferenceTag();
    if (!prefs || index < 0 || index >= prefs->getNumEntries()) return false;
    const std::string name = prefs->getEntryName(index).value_or("");
    // A negative precision asks for the item's own.
    const int p = precision < 0 ? prefs->getPrecision(index) : precision;
    JsonPtr item = prefs->getValueItem(name.c_str());
    // Stays for a known item that is missing or holds no usable value.
    std::string text = "-";
    if (name == "Snap Prime Limit") {
        // The stored index is checked before it is used on the table.
        if (item && item->valueInt >= 2 && item->valueInt < kPrimeTableSize)
            text = std::to_string(primeTable[std::size_t(item->valueInt)]);
    } else if (name == "Snap Max Error") {
        const auto r = ratioItem(*prefs, name.c_str());
        if (r && r->den != 0.0) {
            auto units = ed_.engine().scaleReads().getLIMConvert();
            text = fixedText(units->ratioToUnits(r->num / r->den), p) + " " + units->unitName;
        }
    } else if (name == "Snap Max Tenney Height") {
        if (item) text = item->valueDouble == 0.0 ? "OFF" : fixedText(item->valueDouble, p);
    } else if (name == "Snap Compound Limit") {
        if (item) text = item->valueInt == 0 ? "OFF" : std::to_string(item->valueInt);
    } else if (name == "Comma Ratio") {
        if (const auto r = ratioItem(*prefs, name.c_str())) {
            // Whole numbers are shown as a fraction, such as 3/2, others as a decimal quotient.
            // The bound is 2^64: a double at or above it, or a negative one, cannot be converted
            // to unsigned long long.
            if (isIntegerValue(r->num) && isIntegerValue(r->den) && r->num >= 0.0 && r->den >= 0.0 &&
                r->num < 18446744073709551616.0 && r->den < 18446744073709551616.0) {
                char buffer[64];
                std::snprintf(buffer, sizeof buffer, "%llu/%llu", (unsigned long long)r->num,
                              (unsigned long long)r->den);
                text = buffer;
            } else {
                text = fixedText(r->num / r->den, p);
            }
        }
    } else {
        // Nothing has been written to out, and the caller goes on to the framework's text.
        return false;
    }
    putText(out, capacity, text);
    return true;
}

void TextEntry::getParameterDisplay(int tag, char* text, std::size_t capacity, int mode, int precision) {
    if (!text || capacity == 0) return;
    if (preferenceDisplay(tag, text, capacity, precision)) return;
    if (tag == kCustomCommaText) {
        // Emptied first, so the field is blank when the comma is not shown or no such item exists.
        text[0] = '\0';
        GlobalPreferences* prefs = ed_.preferences();
        if (!customCommaShown || !prefs) return;
        // The item is found by name because its tag depends on its place in the list. The nested
        // call ends in preferenceDisplay, which knows this name, so it goes no deeper.
        for (int i = 0; i < prefs->getNumEntries(); ++i)
            if (prefs->getEntryName(i) == std::string("Comma Ratio"))
                getParameterDisplay(ed_.firstPreferenceTag() + i, text, capacity, 0, kDefaultTextPrecision);
        return;
    }
    // Other preference items and every other tag: the framework's texts and
    // the engine's tag texts.
    ed_.frameworkParameterDisplay(tag, text, capacity, mode, precision);
}

void TextEntry::getTagText(int tag, char* text, std::size_t capacity, int mode) {
    // The discrete list value always fills the entry field with its ratio form.
    getParameterDisplay(tag, text, capacity, tag == kMacroDiscreteListVal ? 1 : mode, kDefaultTextPrecision);
}

float TextEntry::getParameter(int tag) {
    GlobalPreferences* prefs = ed_.preferences();
    const int index = tag - ed_.firstPreferenceTag();
    // Other preference items fall through to the framework's value.
    if (prefs && index >= 0 && index < prefs->getNumEntries() &&
        prefs->getEntryName(index) == std::string("Snap Max Error")) {
        const auto r = ratioItem(*prefs, "Snap Max Error");
        Ratio clamped;
        // A missing pair or a zero denominator counts as 50 cents; a usable one passes through the
        // same limits as typed text.
        if (r && r->den != 0.0) clampMacroInterval(clamped, r->num, r->den);
        else clamped = Ratio(kFiftyCents, 1.0);
        return float(macroIntervalToNormalised(clamped));
    }
    // The information box's tags have no host value: a field committing typed
    // text reads the scale as the text left it.
    if (tag >= tags::kScaleInfo && tag <= guiTag("kLinkTonicKey"))
        if (ScaleInfoBox* box = ed_.childViews().scaleInfoBox)
            if (const std::optional<float> v = box->currentValue(tag)) return *v;
    // Also reached when there is no information box or it has no value for the tag.
    return ed_.frameworkParameter(tag);
}

} // namespace zirade
