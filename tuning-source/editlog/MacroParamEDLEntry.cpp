/*
 * Builds, describes and applies the edit-log entries that change macro settings, macro ratios and
 * prime-table rows. An apply function casts the entry to its own type, checks it, and resolves the
 * scale and macro indices to a Macro. For a macro it then writes the setting under the list's
 * guard, pushes an inverse onto target, and offers the entry to the editor last. The old value has
 * to be captured before the write, and follow-ups for a live list run once the guard is released.
 * Changes to the global prime rows take a separate path that pushes no inverse.
 */
#include "tuning-source/editlog/MacroParamEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"
#include "tuning-source/model/TagNumbers.h"

#include <optional>

namespace zirade {

using edltext::number;

std::string MacroParamEDLEntry::describeText() const {
    return "MacroParamEDLEntry: scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
           ", tag=" + number(int64_t(tag)) + ", paramValue=" + number(paramValue);
}

std::string MacroIntervalParamEDLEntry::describeText() const {
    return "MacroIntervalParamEDLEntry: scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
           ", tag=" + number(int64_t(tag)) + ", paramValueNum=" + number(paramValueNum) +
           ", paramValueDen=" + number(paramValueDen);
}

// Changes are written as row:value pairs in stored order, so rows 0 and 2 read "0:..., 2:...". The
// label "tag" holds columnTag; tableTag and update do not appear in the text.
std::string PrimeTableParamEDLEntry::describeText() const {
    std::string text = "PrimeTableParamEDLEntry: tag=" + number(int64_t(columnTag)) +
                       " ,scale=" + number(int64_t(scale)) + ", macro=" + number(int64_t(macro)) +
                       "\nparamChanges: ";
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i)
            text += ", ";
        text += number(int64_t(changes[i].row)) + ":" + number(changes[i].value);
    }
    return text;
}

std::string ResetPrimeTableEDLEntry::describeText() const {
    return "ResetPrimeTableEDLEntry: tableTag=" + number(int64_t(tableTag)) + ", scale=" + number(int64_t(scale)) +
           ", macro=" + number(int64_t(macro));
}

std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntry(int32_t scale, int32_t macro, int32_t tag, double value) {
    return std::make_unique<MacroParamEDLEntry>(scale, macro, tag, value);
}

// The int32_t converts to double without loss, so the entry holds exactly the value given.
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromInt(int32_t scale, int32_t macro, int32_t tag,
                                                                  int32_t value) {
    return makeMacroParamEDLEntry(scale, macro, tag, value);
}

// Widening keeps the float's own value and does not round it back to the decimal: 0.1f is stored
// as about 0.10000000149.
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryFromFloat(int32_t scale, int32_t macro, int32_t tag,
                                                                    float value) {
    return makeMacroParamEDLEntry(scale, macro, tag, value);
}

// The source ids are not constructor arguments, so they are set on the finished entry before
// ownership passes to the caller.
std::unique_ptr<MacroParamEDLEntry> makeMacroParamEDLEntryWithSourceId(int32_t scale, int32_t macro, int32_t tag,
                                                                       float value, int32_t sourceId,
                                                                       int32_t sourceSubId) {
    auto entry = makeMacroParamEDLEntry(scale, macro, tag, value);
    entry->sourceId = sourceId;
    entry->sourceSubId = sourceSubId;
    return entry;
}

std::unique_ptr<MacroIntervalParamEDLEntry> makeMacroIntervalParamEDLEntry(int32_t scale, int32_t macro, int32_t tag,
                                                                           double num, double den) {
    return std::make_unique<MacroIntervalParamEDLEntry>(scale, macro, tag, num, den);
}

std::unique_ptr<PrimeTableParamEDLEntry> makePrimeTableParamEDLEntry(int32_t tableTag, int32_t columnTag,
                                                                     int32_t scale, int32_t macro) {
    return std::make_unique<PrimeTableParamEDLEntry>(tableTag, columnTag, scale, macro);
}

std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntry(int32_t tableTag, int32_t scale, int32_t macro) {
    return std::make_unique<ResetPrimeTableEDLEntry>(tableTag, scale, macro);
}

// The -1 indices suit the global table, whose reset never reads them. With the macro table's tag
// the entry would do nothing, since editedMacro finds no macro at index -1.
std::unique_ptr<ResetPrimeTableEDLEntry> makeResetPrimeTableEDLEntryForTable(int32_t tableTag) {
    return makeResetPrimeTableEDLEntry(tableTag, -1, -1);
}

} // namespace zirade

// ---- applying kinds 55 to 58 ----

#include "tuning-source/editlog/EditedMacroList.h"
#include "tuning-source/editlog/EntryHandlers.h"

#include <cmath>

namespace zirade {

namespace {


// The edited list and macro of kinds 55 to 58; empty when either is out of range.
struct EditedMacro {
    // Stays set when only the macro index is out of range, so callers test macro, not this.
    EditedMacroList edited;
    Macro* macro = nullptr;
};

// Count and lookup are read under one guard, so the index is checked against the same list it is
// used on. With three macros, 0 to 2 resolve, while -1 and 3 leave macro null. The guard ends on
// return; callers take it again for their writes.
EditedMacro editedMacro(EditTarget& plug, int scale, int macro) {
    EditedMacro found{editedMacroList(plug, scale), nullptr};
    if (!found.edited) return found;
    EditedMacroList::Guard guard(found.edited);
    if (macro >= 0 && macro < found.edited.list->count()) found.macro = found.edited.list->at(macro);
    return found;
}

// Handlers call this as their last step, after they have finished reading the entry.
void forwardByRule(EditTarget& plug, int scale, EDLEntryPtr& entry) {
    if (editorShowsMacroList(plug, scale)) plug.editorPort().postToEditor(entry);
}

// Converting NaN or an out-of-range double to int is undefined, so NaN becomes 0 and the rest is
// clamped first. Fractions drop toward zero: -2.7 gives -2, and 1e12 gives 2147483647.
int truncated(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Applies changes to rows until the first row outside; the inverse's values become the old ones.
void applyPrimeChanges(std::vector<PrimeExponentRange>& rows, bool enableColumn, bool minColumn,
                       std::vector<PrimeTableParamEDLEntry::Change>& changes, std::vector<PrimeTableParamEDLEntry::Change>* old) {
    for (const auto& c : changes) {
        // Ends the whole run, not just this change: with five rows, changes to rows 1, 9 and 2
        // alter row 1 alone, and old receives that one record.
        if (c.row < 0 || static_cast<size_t>(c.row) >= rows.size()) break;
        PrimeExponentRange& r = rows[static_cast<size_t>(c.row)];
        double previous;
        // With neither flag set the maximum column is written, so the caller must reject other
        // column tags beforehand. For the enable column any nonzero value switches the row on.
        if (enableColumn) {
            previous = r.enabled ? 1.0 : 0.0;
            r.enabled = c.value != 0.0;
        } else if (minColumn) {
            previous = r.minExponent;
            r.minExponent = truncated(c.value);
        } else {
            previous = r.maxExponent;
            r.maxExponent = truncated(c.value);
        }
        if (old) old->push_back({c.row, previous});
    }
}

} // namespace

// The tag selects how the value is written and which follow-ups a live list needs. A wrong entry
// type, a tag that is no macro setting or an unresolved macro returns early, with no write, no
// inverse and no message to the editor.
void applyMacroParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MacroParamEDLEntry*>(entry.get());
    if (!e || !isMacroSettingTag(e->tag)) return;
    EditedMacro em = editedMacro(plug, e->scale, e->macro);
    if (!em.macro) return;
    Macro& m = *em.macro;
    const bool live = em.edited.live;
    // Macros of a list map to consecutive parameters: with first at 10, macro 2 uses parameter 12.
    const int parameter = em.edited.first + e->macro;
    // Every writer of a macro's settings holds the engine's mutex, as this thread
    // does, so reads here need no more; writes take the list's lock too, as the
    // views read the settings under it. Follow-ups run after its release: they
    // take the scales' and lists' locks themselves.
    auto set = [&](double value) {
        EditedMacroList::Guard guard(em.edited);
        m.setParameter(e->tag, value);
    };
    // Must be read before any call to set, or undo would restore the new value.
    auto inverse = makeMacroParamEDLEntry(e->scale, e->macro, e->tag, m.getParameter(e->tag));
    bool store = true;
    switch (e->tag) {
    case kMacroPAdjPriority: case kMacroPAdjPriorityNum: case kMacroPAdjPickup: case kMacroPAdjMode:
        set(e->paramValue);
        // Runs for lists that are not live too. It receives target before the inverse is pushed,
        // so anything it appends there comes ahead of the inverse.
        plug.scaleSide().refreshPriorityAdjusters(&target);
        if (live) plug.tuningRequests().postTuningUpdate();
        break;
    case kMacroScaleMorphType: case kMacroScaleMorphMode:
        set(e->paramValue);
        if (live) {
            plug.scaleSide().updateScaleMorphs(e->scale, e->macro);
            plug.tuningRequests().postTuningUpdate();
        }
        break;
    case kMacroScaleMorphFixedScale: case kMacroScaleMorphScale: {
        double value = e->paramValue;
        if (e->tag == kMacroScaleMorphScale) {
            // The index is held to the existing scales: with four scales, 7 becomes 3 and -1
            // becomes 0. Having no scales, or a NaN value, leaves the setting untouched and stores
            // nothing.
            const int n = plug.scales().getNumScales();
            if (n <= 0 || std::isnan(value)) return;
            value = std::clamp(value, 0.0, static_cast<double>(n - 1));
        }
        set(value);
        // Depends on set having run, because fixedScale and scaleIndex may just have changed. A
        // macro without a fixed scale follows the shared morph index instead.
        ScaleRef morphTarget = m.fixedScale ? plug.scales().getScale(m.scaleIndex) : plug.scales().getScale(plug.scales().getMorphScaleIndex());
        if (morphTarget) morphTarget->updateFrequencies(true, false);
        plug.scaleSide().resetMorphScaleLinks();
        if (live) {
            plug.scaleSide().updateScaleMorphs(e->scale, e->macro);
            plug.tuningRequests().postTuningUpdate();
        }
        break;
    }
    case kMacroSnapPrimeLimit: case kMacroSnapTenneyHeight: case kMacroSnapCompoundLimit:
        if (e->update) {
            set(e->paramValue);
            if (live) plug.tuningRequests().queueSnapRequest(true, e->scale, e->macro, -1, false);
        } else {
            // With update 0 the macro is left alone and the entry's value is taken as the one to
            // restore: if the macro now reads 7 and the entry carries 5, undo writes 5.
            inverse->paramValue = e->paramValue;
        }
        break;
    case kMacroTransposeType: case kMacroTransposeAllowDrift: case kMacroTransposeAdaptive: {
        // Read before the guard is taken; the same reading feeds both the control value and the
        // drift offset.
        const double plain = plug.parameters().editParameterPlain(parameter);
        {
            EditedMacroList::Guard guard(em.edited);
            if (e->tag != kMacroTransposeAdaptive && live)
                m.lastControlValue =
                    m.transposeType >= 2 && m.allowDrift && m.resetDriftTrigger == 1 ? std::round(plain) : -1.f;
            m.setParameter(e->tag, e->paramValue);
            // Restarts drift from the control's present position, with 64 as the zero point: a
            // plain value of 67 gives an offset of 3, and 64 gives 0.
            m.driftOffset = static_cast<int32_t>(std::lround(plain)) - 64;
            m.driftRatio = 1.0;
        }
        if (live) plug.tuningRequests().postTuningUpdate();
        break;
    }
    default: {
        // For the drift scale with five scales, 9 becomes 4 and -8 becomes -3. Other tags handled
        // here pass through unclamped.
        double value = e->paramValue;
        // A drift scale keeps to the bound the macro record reads (-3 .. the last scale); beyond it,
        // the setting would change when the list next goes through its JSON (a sub-preset's undo).
        if (e->tag == kMacroTransposeDriftScale && !std::isnan(value))
            value = std::clamp(value, -3.0, std::max(-3.0, plug.scales().getNumScales() - 1.0));
        if (e->update) set(value);
        else inverse->paramValue = e->paramValue;
        // An entry that is not undoable still takes effect and still reaches the editor; it just
        // leaves no inverse in target.
        store = e->undoable != 0;
        if (live) plug.tuningRequests().postTuningUpdate();
        break;
    }
    }
    inverse->update = 1;
    if (store) target.push_back(std::move(inverse));
    forwardByRule(plug, e->scale, entry);
}

void applyMacroIntervalParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MacroIntervalParamEDLEntry*>(entry.get());
    if (!e) return;
    // Checked before the macro is looked up, so a bad ratio changes nothing: 3/2 gives 1.5 and
    // passes, while 1/0 is infinite, 0/0 is NaN and 0/5 is not above zero.
    const double ratio = e->paramValueNum / e->paramValueDen;
    if (!std::isfinite(ratio) || !(ratio > 0.0) || !std::isfinite(e->paramValueNum) ||
        !std::isfinite(e->paramValueDen))
        return;
    EditedMacro em = editedMacro(plug, e->scale, e->macro);
    if (!em.macro || !em.macro->intervalForTag(e->tag)) return;
    Macro& m = *em.macro;
    const bool live = em.edited.live;
    const int parameter = em.edited.first + e->macro;
    // Copying the entry means that with update 0 the inverse already carries the ratio to restore;
    // with update set, the macro's current ratio replaces it below. The flag is then forced to 1
    // so that applying the inverse really writes.
    auto inverse = std::make_unique<MacroIntervalParamEDLEntry>(*e);
    inverse->update = 1;
    if (e->update) {
        // Taken by value, since the write below replaces the stored ratio.
        const Ratio current = *m.intervalForTag(e->tag);
        inverse->paramValueNum = current.num;
        inverse->paramValueDen = current.den;
        {
            // Under the list's lock, as the views read the settings (see applyMacroParamEntry).
            EditedMacroList::Guard guard(em.edited);
            m.setIntervalForTag(e->tag, Ratio{e->paramValueNum, e->paramValueDen});
        }
        if (live) {
            // The follow-up depends on the macro's effective kind. Control values are fetched
            // before the guard is taken, so the lock covers just the assignment.
            const int kind = m.effectiveKind();
            if (kind == kMacroKindRandomise) {
                const float control = m.regenTrigger == 1 ? plug.parameters().editParameterValue(parameter) : -1.f;
                EditedMacroList::Guard guard(em.edited);
                m.lastControlValue = control;
            } else if (kind == kMacroKindScaleMorph) {
                plug.scaleSide().updateScaleMorphs(e->scale, e->macro);
            } else if (kind == kMacroKindSnapToRatio) {
                plug.tuningRequests().queueSnapRequest(false, e->scale, e->macro, -1, false);
            } else if (e->scale == -1 && e->tag == kMacroPAdjRange && kind == kMacroKindPriorityAdjuster &&
                       m.adjusterStep != -1) {
                // A temporary adjuster only has its remembered control value refreshed, with -1
                // when pickup is not 0. Otherwise the new ratio is applied to the adjuster's step
                // at once, with target passed along ahead of the inverse.
                if (m.adjusterTemporary) {
                    const float control = m.pickup == 0 ? plug.parameters().editParameterValue(parameter) : -1.f;
                    EditedMacroList::Guard guard(em.edited);
                    m.lastControlValue = control;
                } else {
                    plug.scaleSide().applyAdjusterRatio(m.adjusterStep, &target);
                }
            }
        }
    }
    target.push_back(std::move(inverse));
    if (live) plug.tuningRequests().postTuningUpdate();
    forwardByRule(plug, e->scale, entry);
}

void applyPrimeTableParamEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<PrimeTableParamEDLEntry*>(entry.get());
    if (!e || e->changes.empty()) return;
    // Each column has two tags, one for a macro's table and one for the global table; both lead to
    // the same row field.
    const bool enable =
        e->columnTag == tags::kMacroSnapPrimeTableEnable || e->columnTag == tags::kSetupPrimeTableEnable;
    const bool minimum = e->columnTag == kMacroSnapPrimeTableMinExp || e->columnTag == kSetupPrimeTableMinExp;
    const bool maximum = e->columnTag == kMacroSnapPrimeTableMaxExp || e->columnTag == kSetupPrimeTableMaxExp;
    if (!enable && !minimum && !maximum) return;
    if (e->tableTag == tags::kGUISetupPrimeTable) {
        // Nothing is stored: the global rows belong to the preferences.
        if (e->update) {
            // Editing and saving are separate entries here: a nonzero update changes the rows,
            // while update 0 only saves the preference. If the rows cannot be edited, the editor
            // is not told.
            const bool found = plug.parameters().editGlobalPrimeRows([&](std::vector<PrimeExponentRange>& rows) {
                applyPrimeChanges(rows, enable, minimum, e->changes, nullptr);
            });
            if (!found) return;
        } else {
            plug.parameters().savePrimesPreference();
        }
        plug.editorPort().postToEditor(entry);
        return;
    }
    if (e->tableTag != tags::kGUIMacroPrimeTable) return;
    EditedMacro em = editedMacro(plug, e->scale, e->macro);
    if (!em.macro) return;
    auto inverse = makePrimeTableParamEDLEntry(e->tableTag, e->columnTag, e->scale, e->macro);
    inverse->update = 1;
    if (e->update) {
        {
            // Under the list's lock, as the views read the rows.
            EditedMacroList::Guard guard(em.edited);
            applyPrimeChanges(em.macro->snapPrimes, enable, minimum, e->changes, &inverse->changes);
        }
        if (em.edited.live) plug.tuningRequests().queueSnapRequest(true, e->scale, e->macro, -1, false);
    } else {
        // The rows are not touched in this case, so the entry's own changes serve as the old
        // values.
        inverse->changes = e->changes;
    }
    target.push_back(std::move(inverse));
    forwardByRule(plug, e->scale, entry);
}

void applyResetPrimeTableEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<ResetPrimeTableEDLEntry*>(entry.get());
    if (!e) return;
    if (e->tableTag == tags::kGUISetupPrimeTable) {
        const bool found = plug.parameters().editGlobalPrimeRows([](std::vector<PrimeExponentRange>& rows) {
            for (auto& r : rows) r = PrimeExponentRange{};
        });
        if (!found) return;
        plug.parameters().savePrimesPreference();
        plug.editorPort().postToEditor(entry);
        return;
    }
    if (e->tableTag != tags::kGUIMacroPrimeTable) return;
    EditedMacro em = editedMacro(plug, e->scale, e->macro);
    if (!em.macro) return;
    // One entry covers a single column, so undoing a reset takes up to three of them.
    auto enable = makePrimeTableParamEDLEntry(e->tableTag, tags::kMacroSnapPrimeTableEnable, e->scale, e->macro);
    auto minimum = makePrimeTableParamEDLEntry(e->tableTag, kMacroSnapPrimeTableMinExp, e->scale, e->macro);
    auto maximum = makePrimeTableParamEDLEntry(e->tableTag, kMacroSnapPrimeTableMaxExp, e->scale, e->macro);
    {
        // Under the list's lock, as the views read the rows.
        EditedMacroList::Guard guard(em.edited);
        auto& rows = em.macro->snapPrimes;
        for (size_t i = 0; i < rows.size(); ++i) {
            const int row = static_cast<int>(i);
            // Records only fields that differ from the reset state of enabled, 0 and 0. A disabled
            // row 2 with a maximum of 3 adds {2, 0.0} to enable and {2, 3.0} to maximum, and
            // nothing to minimum.
            if (!rows[i].enabled) {
                enable->changes.push_back({row, 0.0});
                rows[i].enabled = true;
            }
            if (rows[i].minExponent != 0) {
                minimum->changes.push_back({row, static_cast<double>(rows[i].minExponent)});
                rows[i].minExponent = 0;
            }
            if (rows[i].maxExponent != 0) {
                maximum->changes.push_back({row, static_cast<double>(rows[i].maxExponent)});
                rows[i].maxExponent = 0;
            }
        }
    }
    // Gathers the non-empty columns so that the reset goes into target as one entry.
    auto group = makeEDLGroupEntry();
    for (auto* part : {&enable, &minimum, &maximum})
        if (!(*part)->changes.empty()) group->entries.push_back(std::move(*part));
    // A table already in its reset state needs no undo step, snap request or editor message.
    if (group->entries.empty()) return;
    if (em.edited.live) plug.tuningRequests().queueSnapRequest(true, e->scale, e->macro, -1, false);
    target.push_back(std::move(group));
    forwardByRule(plug, e->scale, entry);
}

} // namespace zirade
