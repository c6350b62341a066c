// The settings of the selected macro: step and discrete ratios, ratio
// settings, snap limits, menus and switches, triggers, drift, the prime
// tables (the macro's and the setup page's) and the snap menu.
#include "tuning-source/editor/dispatch/MacroPageControls.h"

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/ParameterLaws.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/MacroPageRules.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/prefs/EditorPreferences.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/TagNumbers.h"

#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

namespace {

// Ratio law: 2^((2v-1)·20) over 1, clamped and reduced.
Ratio ratioOfValue(double x) {
    // By this law 0.5 gives 1/1 and 0.525 gives 2/1. A value outside 0 to 1 counts as the nearer
    // end, so a control cannot push the ratio past the law's range.
    Ratio r;
    r.set(ratioValueFromNormalized(std::clamp(x, 0.0, 1.0)), 1.0);
    return r;
}

// Cents law of the snap error.
Ratio snapErrorOfValue(double x) {
    // The law starts at 0.01 cent, so the error never becomes an exact 1/1: 0 gives 0.01 cent, and
    // 1 gives 1200 cents, which is the ratio 2.
    const double v = std::clamp(x, 0.0, 1.0);
    return Ratio(std::pow(2.0, (v * 1199.99 + 0.01) / 1200.0), 1.0);
}

} // namespace

// ---- direct edits (made under the engine's write, which holds the worker and keeps the audio thread out) ----

void MacroPageControls::stepAmount(Call& call) {
    const int row = ed_.stepListActiveRow();
    // Starts as the value the control sent, so a control whose edit finds no entry gets its own
    // value back.
    double shown = call.x;
    ed_.engine().edits().writeNow([&] {
        if (ed_.stepEntryExists(row, currentScale())) {
            const Ratio r = ratioOfValue(call.x);
            withMacro([&](Macro& m) {
                // The entry check above does not replace this one: the macro's own list may be
                // shorter than the row or hold an empty slot there.
                if (row >= int(m.stepMods.size()) || !m.stepMods[std::size_t(row)]) return;
                m.stepMods[std::size_t(row)]->amountNum = r.num;
                m.stepMods[std::size_t(row)]->amountDen = r.den;
                // Taken from the stored ratio and not from the input, so the control lands on the
                // value the macro now holds, clamping included.
                shown = r.toNormalized();
            });
        }
        // The echo goes out whether or not something was stored, so the control is answered in
        // both cases.
        call.echoes.emplace_back(call.tag, shown);
    });
}

// Two positions select the value: the row active in the discrete list and the index held by the
// macro entry template. The index must have been set there before this edit comes in, because the
// call itself carries only the tag and the new value.
void MacroPageControls::discreteValue(Call& call) {
    const int row = ed_.discreteListActiveRow();
    const int index = ed_.entryTemplates().macro.discreteValIndex;
    double shown = call.x;
    ed_.engine().edits().writeNow([&] {
        // An index outside 0 to 127 stores nothing, and the control is answered with its own
        // value.
        if (ed_.discreteEntryExists(row, currentScale()) && index >= 0 && index < 128) {
            const Ratio r = ratioOfValue(call.x);
            withMacro([&](Macro& m) {
                if (row >= int(m.discreteStepMods.size()) || !m.discreteStepMods[std::size_t(row)]) return;
                m.discreteStepMods[std::size_t(row)]->values[std::size_t(index)] = r;
                shown = r.toNormalized();
            });
        }
        call.echoes.emplace_back(call.tag, shown);
    });
}

void MacroPageControls::ratioSetting(Call& call) {
    // The up and down controls edit one shared range. Their tags are replaced before the lookup,
    // the store and the echo, so that all three use the shared tag; an echo under the incoming tag
    // would not reach the range's own control.
    int tag = call.tag;
    if (tag == guiTag("kMacroRefFreqRangeHzUp") || tag == guiTag("kMacroRefFreqRangeHzDn"))
        tag = guiTag("kMacroRefFreqRange");
    double shown = call.x;
    ed_.engine().edits().writeNow([&] {
        if (ed_.engine().readouts().getMacroInterval(ed_.selectedMacro(), tag, currentScale())) {
            const Ratio r = ratioOfValue(call.x);
            // The shown value follows the stored ratio only when the macro was found; otherwise
            // the sent value stands.
            if (withMacro([&](Macro& m) { m.setIntervalForTag(tag, r); })) shown = r.toNormalized();
        }
        call.echoes.emplace_back(tag, shown);
    });
}

void MacroPageControls::snapError(Call& call) {
    double shown = call.x;
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        if (engine.readouts().getMacroInterval(ed_.selectedMacro(), call.tag, currentScale())) {
            const Ratio r = snapErrorOfValue(call.x);
            // The way back to a control value must match the law used on the way in. The ratio
            // settings use toNormalized for their octave law; the error runs in cents and needs
            // the interval's own conversion.
            if (withMacro([&](Macro& m) { m.setIntervalForTag(call.tag, r); })) shown = macroIntervalToNormalised(r);
        }
        // The engine snaps the macro's ratios again before it next publishes.
        engine.edits().queueSnapRequest(false, entryScale(), entryMacro(), -1, false);
        call.echoes.emplace_back(call.tag, shown);
    });
}

// Works in plain units: the normalised input becomes a plain limit, the macro stores that, and the
// echo is computed back from it. The store runs inside the engine's write, while the table view is
// resized after it, once the result is known.
void MacroPageControls::snapLimit(Call& call) {
    const double value = snapParamFromNormalised(call.tag, call.x);
    double shown = call.x;
    bool stored = false;
    ed_.engine().edits().writeNow([&] {
        stored = withMacro([&](Macro& m) { m.setParameter(call.tag, value); });
    });
    if (stored) {
        shown = snapParamToNormalised(call.tag, value);
        if (call.tag == guiTag("kMacroSnapPrimeLimit"))
            if (nTable* table = ed_.primeTable<nTable>(tags::kGUIMacroPrimeTable)) {
                // The table shows one row fewer than the limit's value, so a limit of 5 gives 4
                // rows. The redraw follows the new row count so that rows no longer covered
                // disappear.
                table->setRowCount(int(value) - 1);
                table->invalid();
            }
    }
    ed_.engine().edits().queueSnapRequest(false, entryScale(), entryMacro(), -1, false);
    call.echoes.emplace_back(call.tag, shown);
}

// ---- menus and switches ----

void MacroPageControls::menuIfChanged(Call& call) {
    // Stays at 0 when there is no macro, but the failed lookup returns before it is compared.
    double current = 0.0;
    if (!withMacro([&](Macro& m) { current = m.getParameter(call.tag); })) return;
    // Picking the item that is already set posts nothing, so the edit log gets no step without
    // effect.
    if (call.x == current) return;
    ed_.engine().edits().pushEntry(makeMacroParamEDLEntry(entryScale(), entryMacro(), call.tag, call.x));
}

// Unlike menuIfChanged, this posts even when the chosen value equals the stored one; a macro must
// merely exist.
void MacroPageControls::menuAlways(Call& call) {
    if (!macroExists()) return;
    ed_.engine().edits().pushEntry(makeMacroParamEDLEntry(entryScale(), entryMacro(), call.tag, call.x));
}

void MacroPageControls::pickupMenu(Call& call) {
    VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(guiTag("kMacroPAdjPickup"));
    if (!menu) return;
    // Emptied at each opening because the number of entries depends on the adjuster's mode;
    // entries of the last opening would otherwise pile up.
    emptyMenu(menu);
    addEntry(menu, "AT ZERO");
    addEntry(menu, "MOVED");
    bool temporary = false;
    // "OFF" comes last so that the positions of the other two hold in both modes: 0 is "AT ZERO",
    // 1 is "MOVED" and 2 is "OFF". pickup() relies on position 2, and so does adjustMode().
    if (withMacro([&](Macro& m) { temporary = m.adjusterTemporary; }) && temporary) addEntry(menu, "OFF");
    popup(menu, call.hold);
}

void MacroPageControls::pickup(Call& call) {
    bool temporary = false;
    if (!withMacro([&](Macro& m) { temporary = m.adjusterTemporary; })) return;
    // "OFF" is refused in permanent mode.
    if (!temporary && int(call.x) == 2) return;
    ed_.engine().edits().pushEntry(makeMacroParamEDLEntry(entryScale(), entryMacro(), call.tag, call.x));
}

void MacroPageControls::adjustMode(Call& call) {
    int pickupNow = 0;
    if (!withMacro([&](Macro& m) { pickupNow = m.pickup; })) return;
    auto group = makeEDLGroupEntry();
    // Mode 0 does not go together with a pickup of 2 ("OFF"), so the pickup first returns to 0
    // ("AT ZERO"). Both entries sit in one group and so form a single step in the log. With a
    // pickup of 0 or 1 the group holds the mode alone.
    if (call.x == 0.0 && pickupNow == 2)
        group->entries.push_back(makeMacroParamEDLEntry(entryScale(), entryMacro(), tags::kMacroPAdjPickup, 0.0));
    group->entries.push_back(makeMacroParamEDLEntry(entryScale(), entryMacro(), call.tag, call.x));
    ed_.engine().edits().pushEntry(std::move(group));
}

void MacroPageControls::randomStepsMenu(Call& call) {
    // Built anew for the current scale at each opening, before the same static menu is fetched and
    // shown.
    ed_.menus().buildRandomStepsMenu(currentScale());
    popup(ed_.menus().staticMenu(guiTag("kMacroRandomStepsMenu")), call.hold);
}

void MacroPageControls::randomStep(Call& call) {
    if (!macroExists()) return;
    ed_.engine().edits().pushEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRandomStep, entryScale(), entryMacro(),
                                                         call.x, 0.0, 0, 0, 0));
}

void MacroPageControls::randomSeed(Call& call) {
    // A value of 0 is the button's release; acting on it too would draw a second seed for one
    // click.
    if (call.x == 0.0 || !macroExists()) return;
    auto entry = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRandomSeed, entryScale(), entryMacro(), 0.0, 0.0, 0,
                                                 0, 0);
    // Marks the entry as not undoable before it is handed over; after the move below it can no
    // longer be reached from here.
    entry->undoable = 0;
    ed_.engine().edits().pushEntry(std::move(entry));
}

// ---- triggers and drift ----

namespace {

// The tags of one trigger: its menu button, kind menu, learn entry, note, CC
// and channel sub-menus, the control a learn waits for and the entry's action.
struct TriggerTags {
    int build, kind, learn, note, cc, channel, target, action;
};
// The order matters: trigger() treats the first row as the random regeneration and the second as
// the drift reset, and picks the macro fields by that position.
constexpr TriggerTags kTriggers[2] = {
    {guiTag("kGUIBuildMacroRandomRegenTrigMenu"), guiTag("kMacroRandomRegenTriggerMenu"),
     guiTag("kMacroRandomRegenMidiMenu"), guiTag("kMacroRandomRegenMidiMenuNote"),
     guiTag("kMacroRandomRegenMidiMenuCC"), guiTag("kMacroRandomRegenMidiMenuChannel"),
     guiTag("kMacroRandomRegenTrigger"), MacroEDLEntry::kRandomRegen},
    {guiTag("kGUIBuildMacroTransposeResetDriftTrigMenu"), guiTag("kMacroTransposeResetDriftTrigMenu"),
     guiTag("kMacroTransposeResetDriftMidiMenu"), guiTag("kMacroTransposeResetDriftMenuNote"),
     guiTag("kMacroTransposeResetDriftMenuCC"), guiTag("kMacroTransposeResetDriftMenuChannel"),
     guiTag("kMacroTransposeResetDriftTrig"), MacroEDLEntry::kResetDriftMidi},
};

} // namespace

void MacroPageControls::trigger(Call& call) {
    const int tag = call.tag;
    // The kind menu's tag is compared by itself, the others by the range from build to channel, so
    // the numbers of the first trigger must stay together within that range. A tag that matches
    // neither test is taken for the second trigger, so this method must be bound to the tags of
    // these two alone.
    const TriggerTags& t = tag == kTriggers[0].kind || (tag >= kTriggers[0].build && tag <= kTriggers[0].channel)
                               ? kTriggers[0]
                               : kTriggers[1];
    const bool regen = &t == &kTriggers[0];
    // The word packs two numbers: the note or controller in the low 16 bits and the channel entry
    // in the high 16. Channel entry 2 with note 60 is 2 * 65536 + 60 = 131132.
    int kind = 0, word = 0;
    const bool exists = withMacro([&](Macro& m) {
        kind = regen ? m.regenTrigger : m.resetDriftTrigger;
        word = regen ? m.regenMidi : m.resetDriftMidi;
    });
    // The opening button is handled before the check for a macro, so the menu also opens without
    // one, built from kind 0 and word 0.
    if (tag == t.build) {
        VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(t.kind);
        ed_.menus().buildTriggerMenu(menu, currentScale(), t.learn, t.target, kind, word);
        popup(menu, call.hold);
        return;
    }
    if (!exists) return;
    if (tag == t.learn) {
        MIDIMap& map = ed_.midiMap();
        // The target is a control tag, not a host parameter: the framework's
        // learn menu would refuse it, so the learn is armed here.
        if (map.getLearnTag() == t.target) {
            // Choosing the learn entry while this trigger is already waiting ends the wait, so the
            // entry works as a toggle.
            ed_.cancelLearn();
        } else {
            ed_.engine().edits().setMacroLearnTarget(-1);
            ed_.startEditorLearn(t.target);
        }
        return;
    }
    const int entry = int(call.x);
    // Both values start from the stored ones because the entry carries the pair: a pick replaces
    // its own part, and the other part is written back unchanged.
    double value = kind, value2 = word;
    if (tag == t.kind) {
        value = entry;
    } else if (tag == t.note || tag == t.cc) {
        // Picking a number also switches the kind, 2 for a note and 3 for a controller, so the
        // trigger reacts to what was just picked without a second choice in the kind menu.
        value = tag == t.note ? 2 : 3;
        // Replaces the low half and keeps the channel: word 0x00020007 with note 60 becomes
        // 0x0002003c. The unsigned type keeps the high bits free of a sign, and a double holds any
        // 32-bit value exactly.
        value2 = double((uint32_t(word) & 0xffff0000u) | (uint32_t(entry) & 0xffffu));
    } else if (tag == t.channel) {
        value2 = double((uint32_t(word) & 0xffffu) | (uint32_t(entry) << 16));
    }
    // A new kind, note or controller settles what a waiting learn would have found, so the learn
    // ends. A channel pick leaves it waiting.
    if (tag != t.channel) cancelLearnOf(t.target);
    ed_.engine().edits().pushEntry(
        std::make_unique<MacroEDLEntry>(t.action, entryScale(), entryMacro(), value, value2, 0, 0, 0));
}

void MacroPageControls::resetDrift(Call& call) {
    if (call.x == 0.0 || !macroExists()) return;
    auto entry = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kResetDrift, entryScale(), entryMacro(), 0.0, 0.0, 0,
                                                 0, 0);
    entry->undoable = 0;
    ed_.engine().edits().pushEntry(std::move(entry));
}

void MacroPageControls::driftScaleMenu(Call& call) {
    // Read once and used for both the marked position and the menu's entries. If the two
    // disagreed, the mark would sit one entry off after the place of the morph entry.
    const bool withMorph = ed_.engine().scaleReads().hasScaleMorphMacro();
    // Remains when there is no macro, so no entry is marked.
    int marked = -1;
    withMacro([&](Macro& m) { marked = macropage::driftMenuPosition(m.driftScale, withMorph); });
    VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(guiTag("kMacroTransposeDriftScale"));
    ed_.menus().buildScaleChoiceMenu(menu, false, true, withMorph, true, marked);
    popup(menu, call.hold);
}

void MacroPageControls::driftScale(Call& call) {
    auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(call.control);
    const long position = long(call.x);
    if (!menu || position < 0 || position >= menu->getNbEntries() || !menu->getEntry(position)) return;
    // The scale is read from the entry's title and not from its position, since positions shift
    // with the morph entry. The menu must therefore still hold the entries it was opened with.
    const int value = macropage::driftScaleFromTitle(menu->getEntry(position));
    // The lowest real value is -3, so this drops the -4 given for a title that names no scale.
    if (value < -3) return;
    int current = 0;
    if (!withMacro([&](Macro& m) { current = m.driftScale; }) || value == current) return;
    auto entry = makeMacroParamEDLEntry(entryScale(), entryMacro(), call.tag, value);
    entry->undoable = 0;
    ed_.engine().edits().pushEntry(std::move(entry));
}

// ---- prime tables ----

void MacroPageControls::primeCell(Call& call) {
    // The setup table's tags must lie above those of the macro's table, because a single
    // comparison tells the two apart.
    const bool setup = call.tag >= guiTag("kSetupPrimeTableEnable");
    const int table = setup ? tags::kGUISetupPrimeTable : tags::kGUIMacroPrimeTable;
    const int first = setup ? guiTag("kSetupPrimeTableEnable") : guiTag("kMacroSnapPrimeTableEnable");
    const int column = call.tag - first; // 0 enabled, 2 minimum, 3 maximum
    if (nTable* view = ed_.primeTable<nTable>(table)) view->clearPendingClick();
    const int row = ed_.primeTableActiveRow(table);
    double shown = call.x;
    EngineFace& engine = ed_.engine();
    engine.edits().writeNow([&] {
        // Without such a row the control is still answered, with the value it sent.
        if (!ed_.primeTableRowExists(table, row, currentScale())) {
            call.echoes.emplace_back(call.tag, shown);
            return;
        }
        // What the gesture captured when it began: the clicked row and every selected one.
        std::vector<std::pair<int, double>> captured;
        // The captured rows count only when they were taken for this same table and column; those
        // of an earlier gesture elsewhere would change the wrong rows.
        const PrimeTableParamEDLEntry& start = ed_.entryTemplates().primeTable;
        if (start.tableTag == table && start.columnTag == call.tag)
            for (const auto& c : start.changes) captured.emplace_back(c.row, c.value);
        // With nothing captured the clicked row stands alone, with a start value of 0.
        if (captured.empty()) captured.emplace_back(row, 0.0);

        auto edit = [&](std::vector<PrimeExponentRange>& rows) {
            if (row >= int(rows.size())) return;
            // Each captured row flips its own state instead of taking the clicked row's. With rows
            // 1 on and 2 off selected, a click leaves 1 off and 2 on. The sent value plays no part
            // here.
            if (column == 0) {
                for (const auto& [r, v] : captured)
                    if (r >= 0 && r < int(rows.size())) rows[std::size_t(r)].enabled = !rows[std::size_t(r)].enabled;
                return;
            }
            const int value = int(snapParamFromNormalised(call.tag, call.x));
            const int stored = macropage::editExponent(rows, row, value, column == 3, captured);
            // The stored bound can differ from the one asked for, so the echo uses the answer of
            // editExponent.
            shown = snapParamToNormalised(call.tag, stored);
        };
        if (setup) {
            // The setup table belongs to no macro, so this branch works without one; the other
            // does nothing when the selected macro is missing.
            engine.edits().editGlobalPrimes(edit);
        } else {
            withMacro([&](Macro& m) { edit(m.snapPrimes); });
        }
        call.echoes.emplace_back(call.tag, shown);
    });
}

void MacroPageControls::resetPrimeTable(Call& call) {
    if (call.x == 0.0) return;
    if (call.tag == guiTag("kResetSetupPrimeTable")) {
        // The setup table has neither scale nor macro, hence the two -1. Its reset is marked as
        // not undoable, while the reset of a macro's table below keeps the entry's default.
        auto entry = makeResetPrimeTableEDLEntry(tags::kGUISetupPrimeTable, -1, -1);
        entry->undoable = 0;
        ed_.engine().edits().pushEntry(std::move(entry));
        return;
    }
    ed_.engine().edits().pushEntry(makeResetPrimeTableEDLEntry(tags::kGUIMacroPrimeTable, entryScale(), entryMacro()));
}

void MacroPageControls::openSnapMenu(Call& call) {
    VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(guiTag("kMacroSnapMenu"));
    if (call.x == 0.0 || !menu) return;
    popup(menu, call.hold);
}

void MacroPageControls::snapMenu(Call& call) {
    EngineFace& engine = ed_.engine();
    // A copy of the macro's settings, taken in one visit. Both directions compare against this
    // copy, and without a macro neither of them runs.
    struct Snap {
        int primeLimit = 0;
        Ratio error;
        double tenney = 0.0;
        int compound = 0;
        std::vector<PrimeExponentRange> primes;
    } macro;
    if (!withMacro([&](Macro& m) {
            macro.primeLimit = m.primeLimit;
            macro.error = m.convertError;
            macro.tenney = m.tenneyHeight;
            macro.compound = m.compoundLimit;
            macro.primes = m.snapPrimes;
        }))
        return;
    const Ratio globalError = engine.snapPreferences().getSnapMaxError();
    const int scale = entryScale(), index = entryMacro();
    // A value other than 0 copies from the setup page to the macro; 0 copies the other way,
    // further below.
    if (call.x != 0.0) {
        // "Copy from setup": one entry per setting that differs, as one group.
        auto group = makeEDLGroupEntry();
        if (macro.primeLimit != engine.snapPreferences().getSnapPrimeLimit())
            group->entries.push_back(makeMacroParamEDLEntry(scale, index, tags::kMacroSnapPrimeLimit,
                                                            engine.snapPreferences().getSnapPrimeLimit()));
        if (macro.error != globalError)
            group->entries.push_back(makeMacroIntervalParamEDLEntry(scale, index, tags::kMacroSnapError,
                                                                    globalError.num, globalError.den));
        if (macro.tenney != engine.snapPreferences().getSnapTenneyHeight())
            group->entries.push_back(makeMacroParamEDLEntry(scale, index, tags::kMacroSnapTenneyHeight,
                                                            engine.snapPreferences().getSnapTenneyHeight()));
        if (macro.compound != int(engine.snapPreferences().getSnapCompoundLimit()))
            group->entries.push_back(makeMacroParamEDLEntry(scale, index, tags::kMacroSnapCompoundLimit,
                                                            engine.snapPreferences().getSnapCompoundLimit()));
        std::vector<PrimeExponentRange> global;
        global = engine.snapPreferences().getGlobalPrimeTable();
        const int cells[3] = {guiTag("kMacroSnapPrimeTableEnable"), guiTag("kMacroSnapPrimeTableMinExp"),
                              guiTag("kMacroSnapPrimeTableMaxExp")};
        // One entry per column, holding just the rows whose cell differs: minimum exponents that
        // differ in rows 2 and 5 give one entry with two changes.
        for (int c = 0; c < 3; ++c) {
            auto entry = makePrimeTableParamEDLEntry(tags::kGUIMacroPrimeTable, cells[c], scale, index);
            // Tables of different length are compared over their common rows; the rest of the
            // longer one is left alone.
            const std::size_t rows = std::min(global.size(), macro.primes.size());
            for (std::size_t r = 0; r < rows; ++r) {
                const PrimeExponentRange &g = global[r], &m = macro.primes[r];
                if (c == 0 && g.enabled != m.enabled) entry->changes.push_back({int(r), g.enabled ? 1.0 : 0.0});
                if (c == 1 && g.minExponent != m.minExponent) entry->changes.push_back({int(r), double(g.minExponent)});
                if (c == 2 && g.maxExponent != m.maxExponent) entry->changes.push_back({int(r), double(g.maxExponent)});
            }
            if (!entry->changes.empty()) group->entries.push_back(std::move(entry));
        }
        // Equal settings post nothing, which keeps an empty step out of the log.
        if (!group->entries.empty()) engine.edits().pushEntry(std::move(group));
        return;
    }
    // "Copy to setup": the preferences take the macro's settings, then the engine all preferences.
    const EditorPreferences::SnapTags t = ed_.preferencesPart().snapTags();
    // A control reports a number item's value normalised by the item's law
    // (whole-number items report the number itself).
    GlobalPreferences* prefs = ed_.preferences();
    // Sends a value down the path of a moved preference control. The tag's distance from the first
    // preference tag is the item's index, so with a first tag of 1000, tag 1005 is item 5. Tags
    // without an item are skipped.
    auto store = [&](int tag, double value) {
        const int item = tag - ed_.firstPreferenceTag();
        if (tag < 0 || !prefs || item < 0 || item >= prefs->getNumEntries()) return;
        if (prefs->getDataType(item) == 1)
            value = ParameterLaws::toNormalized(prefs->getLaw(item), float(prefs->getMinValue(item)),
                                                float(prefs->getMaxValue(item)), float(value));
        CTagUpdate control(tag, float(value));
        ed_.preferenceChanged(&control);
    };
    if (macro.primeLimit != engine.snapPreferences().getSnapPrimeLimit()) store(t.primeLimit, macro.primeLimit);
    if (macro.error != globalError) store(t.maxError, macroIntervalToNormalised(macro.error));
    if (macro.tenney != engine.snapPreferences().getSnapTenneyHeight()) store(t.tenney, macro.tenney);
    if (macro.compound != int(engine.snapPreferences().getSnapCompoundLimit())) store(t.compound, macro.compound);
    // The prime table is no preference item and cannot go through store(), so the engine copies it
    // directly, under its write.
    engine.edits().writeNow([&] {
        engine.edits().copyPrimesFromMacro(index, scale);
    });
    // Comes last, so the engine takes over the preferences after the single settings and the
    // primes have been changed.
    engine.edits().applyPreferences();
}

} // namespace zirade
