/*
 * Turns one macro's settings into a flat list of control values, one row per control tag, for the
 * caller to apply. Ratios go through a logarithmic law centred on 0.5, the snap error through a
 * cents law, and modes and switches are passed on as plain numbers. The same rows come out in the
 * same order with or without a macro, so controls fall back to neutral values when nothing is
 * selected.
 */
#include "tuning-source/editor/layout/MacroSettingsTable.h"

#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <cmath>

namespace zirade {

// Maps 20 octaves down to 20 octaves up onto 0 to 1: 1/1 gives 0.5, and 2/1 gives (1/20 + 1)/2 =
// 0.525. Ratios beyond that range stick at the ends.
double ratioControlLaw(double num, double den) {
    // Written as a negated comparison so that NaN is caught along with zero and negative parts,
    // before the logarithm.
    if (!(num > 0) || !(den > 0)) return 0.5;
    return std::clamp((std::log2(num / den) / 20.0 + 1.0) / 2.0, 0.0, 1.0);
}

// Maps 0.01 to 1200 cents onto 0 to 1; 50 cents gives 49.99/1199.99, about 0.0417. The ratio must
// be positive, which the calls below ensure.
double centsLaw(double ratio) { return std::clamp((1200.0 * std::log2(ratio) - 0.01) / 1199.99, 0.0, 1.0); }

namespace {

float law(const Ratio* r) { return r ? float(ratioControlLaw(r->num, r->den)) : 0.5f; }

} // namespace

std::vector<MacroSettingValue> macroSettingValues(const Macro* m) {
    std::vector<MacroSettingValue> out;
    // A null ratio and an unset one both land on 0.5, which is also the default.
    auto ratio = [&](int tag, const Ratio* r, bool every = false) {
        out.push_back({tag, law(r), 0.5f, every, false, true});
    };
    // The -1 leaves the control's default alone; the value is a raw number such as an index, not a
    // normalised one.
    auto setting = [&](int tag, float v, bool every) { out.push_back({tag, v, -1.0f, every, true, false}); };
    auto zero = [&](int tag, bool every) { out.push_back({tag, 0.0f, -1.0f, every, false, false}); };

    const Ratio* range = m ? &m->refFreqRange : nullptr;
    ratio(guiTag("kMacroRefFreqRange"), range);
    ratio(guiTag("kMacroRefFreqRangeHzUp"), range);
    ratio(guiTag("kMacroRefFreqRangeHzDn"), range);
    ratio(guiTag("kMacroRefFreqStep"), m ? &m->refFreqStep : nullptr);
    ratio(guiTag("kMacroPAdjRange"), m ? &m->adjusterRange : nullptr);
    ratio(guiTag("kMacroRandomRange"), m ? &m->randomAmount : nullptr);
    ratio(guiTag("kMacroExpandRange"), m ? &m->expandRange : nullptr, true);
    ratio(guiTag("kMacroCollapseRange"), m ? &m->collapseRange : nullptr, true);

    // An unset error counts as half a cent's ratio.
    double error = kNoMacroSnapError;
    if (m) error = m->convertError.num > 0 && m->convertError.den > 0 ? m->convertError.num / m->convertError.den
                                                                    : kUnsetSnapError;
    // The default stays at 50 cents whatever the macro holds.
    out.push_back({guiTag("kMacroSnapError"), float(centsLaw(error)), float(centsLaw(kNoMacroSnapError)), false,
                   false, false});
    // Without a macro, value and default are both computed from the limit 5 and so agree.
    const int primeLimit = m ? m->primeLimit : kNoMacroPrimeLimit;
    out.push_back({guiTag("kMacroSnapPrimeLimit"), float(snapParamToNormalised(kMacroSnapPrimeLimit, primeLimit)),
                   float(snapParamToNormalised(kMacroSnapPrimeLimit, kNoMacroPrimeLimit)), false, false, false});
    // The height is held to 0 to 100 and scaled linearly: 25 gives 0.25.
    out.push_back({guiTag("kMacroSnapTenneyHeight"),
                   float(std::clamp(m ? m->tenneyHeight : 0.0, 0.0, 100.0) / 100.0),
                   float(snapParamToNormalised(kMacroSnapTenneyHeight, 0)), false, false, false});
    out.push_back({guiTag("kMacroSnapCompoundLimit"),
                   float(snapParamToNormalised(kMacroSnapCompoundLimit, m ? m->compoundLimit : 0)),
                   float(snapParamToNormalised(kMacroSnapCompoundLimit, 0)), false, false, false});

    setting(guiTag("kMacroPAdjPriority"), m ? float(m->priority) : 0.0f, false);
    setting(guiTag("kMacroPAdjPriorityNum"), m ? float(m->priorityNum) : 0.0f, false);
    setting(guiTag("kMacroPAdjMode"), m && m->adjusterTemporary ? 1.0f : 0.0f, false);
    setting(guiTag("kMacroScaleMorphType"), m ? float(m->scaleMorphType) : 0.0f, false);
    setting(guiTag("kMacroScaleMorphMode"), m ? float(m->scaleMorphMode) : 0.0f, false);
    ratio(guiTag("kMacroScaleMorphShift"), m ? &m->scaleMorphShift : nullptr);
    setting(guiTag("kMacroScaleMorphFixedScale"), m && m->fixedScale ? 1.0f : 0.0f, true);
    setting(guiTag("kMacroTransposeType"), m ? float(m->transposeType) : 0.0f, false);
    setting(guiTag("kMacroTransposeAdaptive"), m && m->modIntervals ? 1.0f : 0.0f, true);
    setting(guiTag("kMacroTransposeAllowDrift"), m && m->allowDrift ? 1.0f : 0.0f, true);
    zero(guiTag("kMacroTransposeResetDriftTrig"), true);
    setting(guiTag("kMacroScaleMorphScale"), m ? float(m->scaleIndex) : 0.0f, true);
    setting(guiTag("kMacroRandomMode"), m ? float(m->randomMode) : 0.0f, true);
    zero(guiTag("kMacroRandomRegenTrigger"), false);
    zero(guiTag("kMacroRandomSteps"), true);
    zero(guiTag("kRefScale"), false);
    return out;
}

} // namespace zirade
