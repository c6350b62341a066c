// Value texts of the macro parameters and of the macro pages' tags.
#include "tuning-source/engine/texts/TagTexts.h"

#include <cmath>
#include <string>
#include <type_traits>

#include "platform/os/NumberText.h"
#include "tuning-source/engine/texts/TextFormat.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/macros/Macros.h"

namespace zirade {

using namespace textformat;
using sorvane::numtext::formatFixed;
using sorvane::numtext::formatInt;

namespace {

// Runs f on macro `combined` (from kNumMacros the active scale's list) under
// its list's lock; none when the index names no macro. Macros::getMacro would
// take the same non-recursive mutex, so only count()/at() are used here.
template <class F>
auto withMacro(TextSource& source, int combined, F f) -> std::optional<std::invoke_result_t<F, const Macro&>> {
    using R = std::optional<std::invoke_result_t<F, const Macro&>>;
    // The result is returned by value and the lock ends with this call, so f must copy out what it
    // needs and never hand back a pointer or reference into the macro.
    auto read = [&](Macros& list, int index) -> R {
        std::lock_guard<Macros> lock(list);
        if (index < 0 || index >= list.count()) return std::nullopt;
        return f(*list.at(index));
    };
    if (combined < 0) return std::nullopt;
    // Indices 0 to kNumMacros - 1 address the global list and the next kNumMacros the active
    // scale's own list, so kNumMacros itself is the scale's macro 0.
    if (combined < kNumMacros) return read(source.getGlobalMacros(), combined);
    if (combined >= 2 * kNumMacros) return std::nullopt;
    ScaleRef active = source.getActiveScale();
    if (!active) return std::nullopt;
    // The scale stays locked until read has returned, and the lock order is the scale first, then
    // its macro list. An f that locked the active scale again would do so while it is already held
    // here.
    auto scale = active.lock();
    return read(scale->macros, combined - kNumMacros);
}

const char* kindName(int type) {
    // The position in this table is the stored type number, so the entries cannot be reordered. A
    // type outside 0 to 9 reads as "?".
    static const char* const names[] = {"BEND", "SWITCH", "RANDOM", "REF BEND", "MORPH",
                                        "EXP/CON", "SNAP", "TRANS", "PRIORITY", "REF STEP"};
    return type >= 0 && type < 10 ? names[type] : "?";
}

const char* operatorName(int op) {
    static const char* const names[] = {"+", "-", "+/-"};
    return op >= 0 && op < 3 ? names[op] : "?";
}

struct NoteRangeFields {
    int low, high, start;
    bool relative;
};

NoteRangeFields noteRange(int32_t midiCC) {
    const MacroNoteRange r = MacroNoteRange::unpack(midiCC);
    return {r.low, r.high, r.rangeStart, r.relative};
}

} // namespace

// Formats the plain value p of a macro parameter. Macro parameters start at index 8, so index 8 is
// combined macro 0. Under note control the number may be followed by the key it corresponds to; an
// index that names no macro still gives the rounded number.
std::string TagTexts::macroParameterText(int32_t index, double p) {
    const int combined = index - 8;
    struct Fields {
        int type, midiControl;
        int32_t midiCC;
    };
    const std::optional<Fields> m =
        withMacro(source_, combined, [](const Macro& macro) { return Fields{macro.type, macro.midiControl, macro.midiCC}; });
    double g = p;
    // These two kinds store a signed step offset around 64, so 67 shows as 3 and 61 as -3.
    if (m && (m->type == kMacroKindTranspose || m->type == kMacroKindRefFreqStep)) g = std::round(p) - 64;
    if (m && m->midiControl == 5) {
        const long long gi = std::llround(g);
        const NoteRangeFields r = noteRange(m->midiCC);
        auto labelled = [&](long long key) { return formatInt(gi) + " (" + keyLabel(static_cast<int>(key)) + ")"; };
        if (m->type == kMacroKindTranspose) {
            // Offset 0 lies start keys above the low end. With low 48, high 60 and start 5,
            // offsets -5 to 7 map to keys 48 to 60: offset 0 is labelled with key 53, while offset
            // 8 falls outside and shows as a bare number.
            if (-r.start <= gi && gi <= (r.high - r.low) - r.start) return labelled(r.low + r.start + gi);
            return formatInt(gi);
        }
        // A relative range counts from its low key, an absolute one takes the value as the key
        // itself. With 48 to 60, a relative 3 is labelled with key 51; in absolute mode 51 is
        // labelled with key 51 and 61 stays a bare number.
        if (r.relative) return gi <= r.high - r.low ? labelled(r.low + gi) : formatInt(gi);
        return r.low <= gi && gi <= r.high ? labelled(gi) : formatInt(gi);
    }
    return formatInt(std::llround(g));
}

// Works in two stages: the first switch handles tags that need no selected macro and deals with a
// closed editor itself, the second runs only with an editor and reads the selected macro. An empty
// optional means there is no text for the tag, which differs from a returned "-" or empty string.
std::optional<std::string> TagTexts::macroTagText(int32_t tag, bool compactText, int32_t precision) {
    EngineEditor* editor = source_.engineEditor();
    // Holding the shared pointer for the whole call keeps this converter alive even if the source
    // swaps in another one meanwhile.
    std::shared_ptr<const LIMConvert> conv = source_.getLIMConvert();
    const int vd = editor ? editor->valueDisplay() : 0;
    const int selected = editor ? editor->selectedMacro() : -1;
    // Display mode 0 writes the ratio and mode 1 the interval in the converter's unit; other modes
    // give no text. Mode 0 also applies when there is no editor.
    auto byValueDisplay = [&](double num, double den, bool withUnit) -> std::optional<std::string> {
        if (vd == 0) return ratioText(num, den, precision);
        if (vd == 1) return intervalText(*conv, num / den, precision, withUnit);
        return std::nullopt;
    };
    auto activeSize = [this] {
        ScaleRef s = source_.getActiveScale();
        return s ? s->getSize() : 0;
    };

    switch (tag) {
    case tags::kMacroAdjustment:
    case tags::kGraphTooltipMacroAdjustment: {
        if (!editor) return std::string("-");
        // The step counts from 1 here: it indexes the factors directly, but the scale's steps as w
        // - 1. Step 0 therefore counts as no selection.
        const int w = tag == tags::kMacroAdjustment ? editor->tuningTableSelectedStep() : editor->graphTooltipStep(false);
        const DegreeFactors factors = source_.degreeFactors();
        if (w < 1 || w >= static_cast<int>(factors.size())) return std::string("-");
        const auto& f = factors[static_cast<std::size_t>(w)];
        // Each factor is tested, not their product, so a step with factors 2 and 0.5 shows an
        // adjustment of 1 rather than "-".
        if (f.first == 1.0 && f.second == 1.0) return std::string("-");
        double v = f.first * f.second;
        // In difference mode the combined factor is shown alone. Otherwise it is applied to the
        // step: a factor of 1.01 on a step value of 1.5 shows 1.515.
        if (!editor->macroAdjustmentDisplayDifference()) {
            ScaleRef s = source_.getActiveScale();
            if (!s) return std::nullopt;
            auto scale = s.lock();
            // The factor table was fetched separately and may be longer than the scale, so the
            // size is checked again under the scale's lock before stepValue reads the step.
            if (w > scale->getSize()) return std::string("-");
            v *= scale->stepValue(w - 1);
        }
        if (vd == 0) return decimals(v, precision, 3);
        if (vd == 1) return intervalText(*conv, v, precision, false);
        return std::nullopt;
    }
    case tags::kMacroListType:
    case tags::kMacroListOperator: {
        const int row = editor ? editor->macroListSelectedRow() : -1;
        const bool type = tag == tags::kMacroListType;
        // The row is a combined index, so rows from kNumMacros on reach the active scale's macros.
        // A bypassed macro hides its type but still shows its operator.
        std::optional<std::string> out = withMacro(source_, row, [type](const Macro& m) {
            return std::string(type ? (m.bypass ? "-" : kindName(m.type)) : operatorName(m.op));
        });
        // A row without a macro gives an empty string here, unlike the MIDI column below, which
        // gives no text at all.
        return out ? out : std::optional<std::string>(std::string());
    }
    case tags::kMacroListMIDI: {
        const int row = editor ? editor->macroListSelectedRow() : -1;
        // Taken before withMacro, because the callback runs with the macro list, and possibly the
        // active scale, locked.
        const int size = activeSize();
        return withMacro(source_, row, [size](const Macro& m) {
            int f = 0;
            if (m.type == kMacroKindSwitch || m.type == kMacroKindTranspose || m.type == kMacroKindRefFreqStep) {
                // stepCC packs two byte pairs: the upper one sets the "+" mark, the lower one the
                // "-" mark, and a pair counts only when both its bytes are below 128. For example
                // 0x0040FFFF has a valid upper pair and an invalid lower one, so f is 1 and a
                // macro on CC 7 reads "CC7 +".
                const uint32_t w = static_cast<uint32_t>(m.stepCC);
                if (((w >> 24) & 0xff) < 128 && ((w >> 16) & 0xff) < 128) f |= 1;
                if (((w >> 8) & 0xff) < 128 && (w & 0xff) < 128) f |= 2;
            }
            static const char* const plain[] = {"", " +", " -", " +/-"};
            static const char* const bracketed[] = {"", " (+)", " (-)", " (+/-)"};
            switch (m.midiControl) {
            case 1: return std::string("PB");
            case 2: return std::string("AT");
            case 3: return "CC" + formatInt(m.midiCC) + plain[f];
            // A controller pair, the second number 32 above the first as in MIDI's coarse and fine
            // controllers: 1 gives "CC1/CC33".
            case 4: return "CC" + formatInt(m.midiCC) + "/CC" + formatInt(static_cast<long long>(m.midiCC) + 32);
            case 5: {
                // The channel sits above the low 16 bits of the packed note range; 0 stands for
                // any channel.
                const int channel = (static_cast<uint32_t>(m.midiCC) >> 16) & 0x7f;
                return (channel ? "NOTE (" + formatInt(channel) + ")" : std::string("NOTE (ANY)")) + plain[f];
            }
            case 7: return std::string("VEL");
            case 8: {
                // The degree is stored from 0 and shown from 1, with the last degree as the
                // period. In a scale of 12, 4 reads "VEL (5)", 11 reads "VEL (P)", and 12 or more
                // reads "VEL (-)" because the scale has no such degree.
                const long long e = m.midiCC;
                if (e + 1 == size) return std::string("VEL (P)");
                if (e >= size) return std::string("VEL (-)");
                return "VEL (" + formatInt(e + 1) + ")";
            }
            // Without a main control the step marks are put in brackets after the dash, such as "-
            // (+)".
            default: return std::string("-") + bracketed[f];
            }
        });
    }
    default: break;
    }

    // The rows below read the selected macro and need an open editor.
    if (!editor) return tag == tags::kMacroRandomSteps ? std::optional<std::string>("-") : std::nullopt;
    // From here on the editor is not null, but s may still be -1; withMacro turns that into an
    // empty result, so each case must check for it.
    const int s = selected;
    switch (tag) {
    case tags::kMacroStepListSteps: {
        const int row = editor->stepListSelectedRow();
        // The steps are copied out so that writeStepList runs after the locks are released. A row
        // out of range, a null entry and an empty step set all come back as an empty list and show
        // "-"; only a missing macro gives no text.
        std::optional<std::vector<int>> steps = withMacro(source_, s, [row](const Macro& m) {
            std::vector<int> out;
            if (row >= 0 && row < static_cast<int>(m.stepMods.size()) && m.stepMods[static_cast<std::size_t>(row)])
                out.assign(m.stepMods[static_cast<std::size_t>(row)]->steps.begin(),
                           m.stepMods[static_cast<std::size_t>(row)]->steps.end());
            return out;
        });
        if (!steps) return std::nullopt;
        return steps->empty() ? std::string("-") : source_.writeStepList(*steps);
    }
    case tags::kMacroStepListAmt: {
        const int row = editor->stepListSelectedRow();
        // The outer optional is empty when there is no macro, the inner one when the row has no
        // entry. Both must be tested before the amount is read.
        std::optional<std::optional<Ratio>> amount = withMacro(source_, s, [row](const Macro& m) -> std::optional<Ratio> {
            if (row < 0 || row >= static_cast<int>(m.stepMods.size()) || !m.stepMods[static_cast<std::size_t>(row)])
                return std::nullopt;
            const MacroStepMod& mod = *m.stepMods[static_cast<std::size_t>(row)];
            return Ratio{mod.amountNum, mod.amountDen};
        });
        if (!amount || !*amount) return std::nullopt;
        return byValueDisplay((*amount)->num, (*amount)->den, false);
    }
    case tags::kMacroDiscreteListSteps: {
        const int row = editor->discreteListSelectedRow();
        // The callback returns -1 for a row without an entry, which shows "-", while a missing
        // macro gives no text.
        std::optional<int> e = withMacro(source_, s, [row](const Macro& m) {
            if (row < 0 || row >= static_cast<int>(m.discreteStepMods.size()) || !m.discreteStepMods[static_cast<std::size_t>(row)])
                return -1;
            return static_cast<int>(m.discreteStepMods[static_cast<std::size_t>(row)]->discreteStep);
        });
        if (!e) return std::nullopt;
        if (*e == -1) return std::string("-");
        // Steps are stored from 0 and the last one is the period: in a scale of 12, step 11 reads
        // "Period" and step 4 reads "5".
        return *e + 1 == activeSize() ? std::string("Period") : formatInt(*e + 1);
    }
    case tags::kMacroDiscreteListVal: {
        // The compact text follows the row that is active now, the full text the row selected in
        // the list.
        const int row = compactText ? editor->discreteListActiveRow() : editor->discreteListSelectedRow();
        // The macro's current value picks which of the row's 128 values is shown; the clamp below
        // keeps it inside that array.
        const int c = static_cast<int>(std::lround(source_.getParameterPlain(s + 8)));
        struct Entry {
            Ratio v;
            int step;
        };
        std::optional<std::optional<Entry>> entry = withMacro(source_, s, [row, c](const Macro& m) -> std::optional<Entry> {
            if (row < 0 || row >= static_cast<int>(m.discreteStepMods.size()) || !m.discreteStepMods[static_cast<std::size_t>(row)])
                return std::nullopt;
            const MacroDiscreteStepMod& mod = *m.discreteStepMods[static_cast<std::size_t>(row)];
            return Entry{mod.values[static_cast<std::size_t>(std::clamp(c, 0, 127))], mod.discreteStep};
        });
        if (!entry || !*entry) return std::nullopt;
        const Entry en = **entry;
        // Other display modes must leave here, since the fallback below treats every mode but 0 as
        // an interval.
        if (vd != 0 && vd != 1) return std::nullopt;
        // A value of -1 marks an entry with no value of its own. The active scale's own step value
        // is shown in its place, as "default (3/2)", or just "3/2" in compact form.
        if (en.v.value() != -1) return byValueDisplay(en.v.num, en.v.den, false);
        ScaleRef active = source_.getActiveScale();
        if (!active) return std::nullopt;
        std::string own;
        {
            auto scale = active.lock();
            if (en.step < 0 || en.step >= scale->getSize()) return std::nullopt;
            // An integral step keeps its exact numerator and denominator; other steps have only a
            // decimal value to show in ratio mode.
            if (vd == 0)
                own = scale->isStepIntegral(en.step) ? ratioText(scale->stepNum(en.step), scale->stepDen(en.step), precision)
                                                     : decimals(scale->stepValue(en.step), precision, 3);
            else
                own = intervalText(*conv, scale->stepValue(en.step), precision, false);
        }
        return compactText ? own : "default (" + own + ")";
    }
    case tags::kMacroRefFreqRange:
    case tags::kMacroRefFreqStep:
    case tags::kMacroPAdjRange:
    case tags::kMacroScaleMorphShift:
    case tags::kMacroRandomRange:
    case tags::kMacroExpandRange:
    case tags::kMacroCollapseRange:
    case tags::kMacroSnapError: {
        // This path does not go through withMacro, so a missing selection has to be caught here.
        if (s < 0) return std::nullopt;
        const std::optional<Ratio> r = source_.getMacroInterval(s, tag, -1);
        if (!r) return std::nullopt;
        return byValueDisplay(r->num, r->den, true);
    }
    case tags::kMacroRefFreqRangeHzUp:
    case tags::kMacroRefFreqRangeHzDn: {
        std::optional<Ratio> r = withMacro(source_, s, [](const Macro& m) { return m.refFreqRange; });
        if (!r) return std::nullopt;
        ScaleRef active = source_.getActiveScale();
        // Without an active scale the reference is 0, so the shift shows as zero Hz.
        const double F = active ? active->getRefFreq() : 0.0;
        const double ratio = r->value();
        if (tag == tags::kMacroRefFreqRangeHzUp) {
            // Going up multiplies the reference by the ratio and going down divides by it, so the
            // two shifts differ: at 440 Hz a ratio of 1.5 gives 220 Hz up but about 146.67 Hz
            // down.
            const double hz = (ratio - 1) * F;
            return decimals(hz, precision, hundredthsRule(hz)) + " Hz";
        }
        // The down shift shows as negative Hz; one that rounds to zero shows no sign.
        const double hz = (1 - 1 / ratio) * F;
        std::string text = decimals(hz, precision, hundredthsRule(hz));
        // The formatted text is searched rather than hz, because only the text tells whether
        // rounding left a nonzero digit: 0.004 written as "0.00" gets no sign.
        if (text.find_first_of("123456789") != std::string::npos) text.insert(0, "-");
        return text + " Hz";
    }
    case tags::kMacroPAdjPickup: {
        return withMacro(source_, s, [](const Macro& m) {
            static const char* const names[] = {"AT ZERO", "MOVED", "OFF"};
            // The double modulo keeps the index in 0 to 2 for negative values too: -1 becomes 2
            // and reads "OFF".
            return std::string(names[((m.pickup % 3) + 3) % 3]);
        });
    }
    case tags::kMacroScaleMorphScale: {
        std::optional<int> i = withMacro(source_, s, [](const Macro& m) { return static_cast<int>(m.scaleIndex); });
        // The stored index may name no scale, being negative or past the end of the list, and then
        // there is no text.
        if (!i || *i < 0 || *i >= source_.getNumScales()) return std::nullopt;
        ScaleRef scale = source_.getScale(*i);
        return formatInt(*i + 1) + " : " + (scale ? scale->getName() : std::string());
    }
    case tags::kMacroRandomRegenTrigger:
    case tags::kMacroTransposeResetDriftTrig: {
        const bool regen = tag == tags::kMacroRandomRegenTrigger;
        // Both triggers share one format, a mode and a packed MIDI word, so one callback picks the
        // pair and the rest is common.
        std::optional<std::pair<int, int32_t>> t = withMacro(source_, s, [regen](const Macro& m) {
            return regen ? std::make_pair(static_cast<int>(m.regenTrigger), m.regenMidi)
                         : std::make_pair(static_cast<int>(m.resetDriftTrigger), m.resetDriftMidi);
        });
        if (!t) return std::nullopt;
        const uint32_t w = static_cast<uint32_t>(t->second);
        // The low byte is the key or controller and the upper 16 bits the channel, 0 meaning no
        // channel is named. For example 0x0002003C is key 60 with " : CHANNEL 2".
        const uint32_t channel = w >> 16;
        const std::string suffix = channel ? " : CHANNEL " + formatInt(channel) : std::string();
        switch (t->first) {
        case 0: return std::string("OFF");
        case 1: return std::string("AT ZERO");
        case 2: return "NOTE " + keyLabel(static_cast<int>(w & 0xff)) + suffix;
        case 3: return "CC" + formatInt(w & 0xff) + suffix;
        default: return std::nullopt;
        }
    }
    case tags::kMacroRandomSteps: {
        std::optional<std::vector<int>> steps =
            withMacro(source_, s, [](const Macro& m) { return std::vector<int>(m.randomSteps.begin(), m.randomSteps.end()); });
        if (!steps) return std::string("-");
        return source_.writeStepList(*steps);
    }
    case tags::kMacroSnapPrimeLimit: {
        std::optional<int> limit = withMacro(source_, s, [](const Macro& m) { return static_cast<int>(m.primeLimit); });
        // The stored limit is an index into primeTable, not the prime itself.
        if (!limit || *limit < 0 || *limit >= static_cast<int>(primeTable.size())) return std::nullopt;
        return formatInt(primeTable[static_cast<std::size_t>(*limit)]);
    }
    case tags::kMacroSnapTenneyHeight: {
        std::optional<double> h = withMacro(source_, s, [](const Macro& m) { return m.tenneyHeight; });
        if (!h) return std::nullopt;
        return *h == 0 ? std::string("OFF") : formatFixed(*h, 2);
    }
    case tags::kMacroSnapCompoundLimit: {
        std::optional<int> c = withMacro(source_, s, [](const Macro& m) { return static_cast<int>(m.compoundLimit); });
        if (!c) return std::nullopt;
        return *c == 0 ? std::string("OFF") : formatInt(*c);
    }
    case tags::kMacroTransposeDrift: return driftText(s);
    case tags::kMacroSnapPrimeTablePrime:
    case tags::kMacroSnapPrimeTableMinExp:
    case tags::kMacroSnapPrimeTableMaxExp:
    case tags::kSetupPrimeTablePrime:
    case tags::kSetupPrimeTableMinExp:
    case tags::kSetupPrimeTableMaxExp: {
        // Relies on the tag numbers: the setup tags must lie above the macro ones, and each group
        // must run prime, minimum, maximum without gaps for the subtraction below to give 0, 1 or
        // 2.
        const bool setup = tag >= tags::kSetupPrimeTablePrime;
        const int r = editor->primeTableSelectedRow(setup ? tags::kGUISetupPrimeTable : tags::kGUIMacroPrimeTable);
        std::optional<PrimeExponentRange> row;
        if (setup) {
            const auto& rows = source_.getGlobalPrimeTable();
            if (r >= 0 && r < static_cast<int>(rows.size())) row = rows[static_cast<std::size_t>(r)];
        } else {
            // A missing macro and a row out of range both leave row empty, so the single test
            // below covers them and also ensures r is not negative.
            std::optional<std::optional<PrimeExponentRange>> found =
                withMacro(source_, s, [r](const Macro& m) -> std::optional<PrimeExponentRange> {
                    if (r < 0 || r >= static_cast<int>(m.snapPrimes.size())) return std::nullopt;
                    return m.snapPrimes[static_cast<std::size_t>(r)];
                });
            if (found) row = *found;
        }
        // Table rows start at the third entry of primeTable, so row 0 shows entry 2 and the bound
        // is checked with that offset.
        if (!row || r + 2 >= static_cast<int>(primeTable.size())) return std::nullopt;
        const int which = (tag - (setup ? tags::kSetupPrimeTablePrime : tags::kMacroSnapPrimeTablePrime));
        if (which == 0) return formatInt(primeTable[static_cast<std::size_t>(r + 2)]);
        const int e = which == 1 ? row->minExponent : row->maxExponent;
        return e == 0 ? std::string("-") : formatInt(e);
    }
    default: return std::nullopt;
    }
}

// Shows the stored drift as seen from the drift's target scale: the ratio is multiplied by the
// active scale's frequency over the target's at one common key, and the target's number and name
// are appended. Without a target or an active scale the stored ratio is shown alone.
std::optional<std::string> TagTexts::driftText(int s) {
    EngineEditor* editor = source_.engineEditor();
    if (!editor) return std::nullopt;
    struct Fields {
        double drift;
        int driftScale;
    };
    std::optional<Fields> m = withMacro(source_, s, [](const Macro& macro) {
        // Only the stored drift is read: a display never moves drift state.
        return Fields{macro.driftRatio.load(), macro.driftScale};
    });
    if (!m) return std::nullopt;
    double R = m->drift;
    int t = m->driftScale;
    // -2 follows the morph scale and -1 the reference scale. The else matters: a morph index that
    // comes back as -1 means no target and must not be looked up again as the reference.
    if (t == -2) t = source_.getMorphScaleIndex();
    else if (t == -1) t = source_.getRefScaleIndex();
    std::string suffix;
    ScaleRef target = t >= 0 && t < source_.getNumScales() ? source_.getScale(t) : ScaleRef();
    ScaleRef active = source_.getActiveScale();
    if (target && active) {
        const long long p = std::llround(source_.getParameterPlain(s + 8));
        double activeFreq = 0;
        int k = 0;
        {
            // The active scale is unlocked at the end of this block, before the target is locked,
            // so the two are never held together and a target that is the active scale is not
            // locked twice.
            auto scale = active.lock();
            const int n = scale->getSize();
            if (n > 0) {
                // The transposition is reduced to one period and made non-negative. With 12 steps,
                // a parameter of 62 is -2 and becomes 10, so a tonic key of 60 gives key 70; the
                // modulo 128 keeps the key in the MIDI range.
                long long shift = (p - 64) % n;
                if (shift < 0) shift += n;
                k = static_cast<int>((scale->getTonicKey() + shift) % 128);
                activeFreq = scale->noteFrequency(k);
            }
        }
        double targetFreq = 0;
        std::string name;
        {
            auto scale = target.lock();
            targetFreq = scale->noteFrequency(k);
            name = scale->getName();
        }
        // A zero frequency on either side, as with an empty active scale, leaves the drift
        // unscaled and avoids a division by zero. Otherwise a drift of 1 with 440 Hz against a
        // target of 220 Hz shows as 2.
        if (targetFreq != 0 && activeFreq != 0) R = R * activeFreq / targetFreq;
        suffix = " (" + formatInt(t + 1) + " : " + name + ")";
    }
    const int vd = editor->valueDisplay();
    if (vd == 0) return formatFixed(R, 3) + suffix;
    if (vd == 1) {
        std::shared_ptr<const LIMConvert> conv = source_.getLIMConvert();
        return formatFixed(conv->ratioToUnits(R), 2) + " " + conv->unitName + suffix;
    }
    return std::nullopt;
}

} // namespace zirade
