// The macro menu (reset, bypass, unbypass, the three applies) and the macro
// file menu of the macro page.
#include "tuning-source/editor/dispatch/MacroPageControls.h"

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Utils/FileWriter.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/MacroPageRules.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

#include "platform/gui/COptionMenu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace zirade {

namespace {

// What the menu cases read of one macro, copied under its list's lock.
struct MacroFacts {
    // The macro's position in its list plus the list's first parameter number.
    int parameter = 0;
    int kind = 0;
    int op = 0;
    bool bypass = false;
    int morphType = 0;
    int midiCC = 0;
    int midiControl = 0;
    double value = 0.0;
    double rest = 0.0;
    // An exact comparison, so even the smallest move counts as off rest.
    bool atRest() const { return value == rest; }
};

// The global list (scale < 0) or a scale's; null for a scale that is gone.
MacroListRef listOf(EngineFace& engine, int scale) {
    if (scale < 0) return engine.readouts().globalMacroList();
    ScaleRef s = engine.scaleReads().getScale(scale);
    if (!s) return MacroListRef();
    return s.macroList();
}

// A null list gives an empty result. Callers rely on this: a list left out of an apply needs no
// special case later.
std::vector<MacroFacts> factsOf(EngineFace& engine, const MacroListRef& ref, int firstParameter) {
    std::vector<MacroFacts> out;
    if (!ref) return out;
    {
        LockedMacros list = ref.lock();
        for (int i = 0; i < list->count(); ++i) {
            const Macro& m = *list->at(i);
            MacroFacts f;
            f.parameter = firstParameter + i;
            f.kind = m.type;
            f.op = m.op;
            f.bypass = m.bypass;
            f.morphType = m.scaleMorphType;
            f.midiCC = m.midiCC;
            f.midiControl = m.midiControl;
            out.push_back(f);
        }
    }
    // Parameters are read outside the list's lock.
    for (MacroFacts& f : out) {
        f.value = engine.params().getParameter(f.parameter);
        // The resting place is not the same for each macro; it follows from the kind and the
        // operation.
        f.rest = macropage::restValue(f.kind, f.op, engine.params().valueToNormalized(f.parameter, 64.0f));
    }
    return out;
}

// A reference-frequency bend, or a note-frequency morph, moved off its rest.
bool movesOffSteps(const MacroFacts& f) {
    // These two kinds are asked about separately, and openMacroMenu looks at the step factors as
    // well; either one makes a list worth applying.
    if (f.bypass || f.atRest()) return false;
    return f.kind == kMacroKindRefFreqBend || (f.kind == kMacroKindScaleMorph && f.morphType == 1);
}

// One such macro is enough to change how an apply works: the whole current tuning is then taken
// over key by key, not step by step.
bool noteFrequencyMorph(const std::vector<MacroFacts>& macros) {
    for (const MacroFacts& f : macros)
        if (!f.bypass && f.kind == kMacroKindScaleMorph && f.morphType == 1 && f.value != 0.0) return true;
    return false;
}

// The factor of step r: entry r + 1's global (0), scale (1) or both (2).
double stepFactor(const DegreeFactors& factors, int r, int which) {
    // Step 0 reads entry 1, so entry 0 is never used here. A step beyond the table has factor 1,
    // which the callers treat as unchanged.
    const std::size_t k = std::size_t(r) + 1;
    if (k >= factors.size()) return 1.0;
    const auto& [g, s] = factors[k];
    return which == 0 ? g : which == 1 ? s : g * s;
}

// The 127-step scale of the key frequencies f (f[0] its reference).
void makeFrequencyScale(Scale& s, const std::array<double, 128>& f) {
    s.setAutoMapping(-1, 0);
    s.setSize(127);
    s.setMapSize(127);
    s.setTonicKey(0, false);
    s.setRefKey(0, false);
    s.setRefFreq(f[0], false);
    // 128 key frequencies give 127 steps above key 0: with f[0] = 8 and f[1] = 9, step 0 becomes
    // 1.125. f[0] must not be zero.
    for (int i = 0; i < 127; ++i) s.setStepRatio(i, f[std::size_t(i) + 1] / f[0], 1.0, false);
    // Once, after all the ratios are in place, and before the keys are mapped onto the steps.
    s.recalculate();
    s.applyKeyboardMapping(kKeyboardMenuMapChromatic, false);
    s.fixMapping(true);
}

// The product of the reference-frequency factors of the lists' macros
// (priority adjusters of the global list left out, as they never move it).
double referenceProduct(EngineFace& engine, const std::vector<std::pair<MacroListRef, bool>>& lists) {
    // Stays 1 when no macro contributes, and the callers then leave the reference frequency alone.
    double product = 1.0;
    // The worker is held; the mutex keeps the audio thread's evaluation apart.
    engine.edits().writeNow([&] {
        for (const auto& [ref, global] : lists) {
            Macros* list = ref.unlocked();
            if (!list) continue;
            for (int i = 0; i < list->count(); ++i) {
                if (global && list->at(i)->type == kMacroKindPriorityAdjuster) continue;
                // -1 stands for a macro that has no factor and must not enter the product. Factors
                // 1.5 and 0.5 together give 0.75.
                const double factor = list->globalRatio(i, false, nullptr);
                if (factor != -1.0) product *= factor;
            }
        }
    });
    return product;
}

// Writes only the macros that are off rest. Both applies skip the adjusters of the global list,
// which referenceProduct leaves out too.
void resetToRest(EngineFace& engine, const std::vector<MacroFacts>& macros, bool skipAdjusters) {
    for (const MacroFacts& f : macros) {
        if (skipAdjusters && f.kind == kMacroKindPriorityAdjuster) continue;
        if (!f.atRest()) engine.params().setParameterWithEdit(f.parameter, float(f.rest));
    }
}

} // namespace

void MacroPageControls::openMacroMenu(Call& call) {
    VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(guiTag("kMacroMenu"));
    // Value 0 opens nothing, so only the other half of a button click counts.
    if (call.x == 0.0 || !menu) return;
    EngineFace& engine = ed_.engine();
    const auto global = factsOf(engine, listOf(engine, -1), kMacro0);
    const auto local = factsOf(engine, listOf(engine, engine.scaleReads().getActiveScaleIndex()), kScaleMacro0);
    const DegreeFactors factors = engine.readouts().degreeFactors();
    int steps = 0;
    // Without an active scale steps stays 0, and the flags come from the macros alone.
    if (ScaleRef s = engine.scaleReads().getActiveScale()) steps = s->getSize();
    struct Flags {
        bool resettable = false, active = false, bypassed = false, applicable = false;
    };
    auto flagsOf = [&](const std::vector<MacroFacts>& macros, int which) {
        Flags f;
        for (const MacroFacts& m : macros) {
            f.resettable |= !m.atRest();
            f.active |= !m.bypass;
            f.bypassed |= m.bypass;
            f.applicable |= movesOffSteps(m);
        }
        // Stops at the first step that is moved, and does not start when a macro has already
        // settled the answer.
        for (int r = 0; r < steps && !f.applicable; ++r) f.applicable = stepFactor(factors, r, which) != 1.0;
        return f;
    };
    const Flags g = flagsOf(global, 0), s = flagsOf(local, 1);
    // One row for each sub-menu in menu order, with the global list in the first column and the
    // scale's in the second. The applies are also open for a list that is merely off rest, even if
    // no step moved.
    const bool choices[6][2] = {{g.resettable, s.resettable},
                                {g.active, s.active},
                                {g.bypassed, s.bypassed},
                                {g.applicable || g.resettable, s.applicable || s.resettable},
                                {g.applicable || g.resettable, s.applicable || s.resettable},
                                {g.applicable || g.resettable, s.applicable || s.resettable}};
    for (int i = 0; i < 6; ++i) {
        VSTGUI::COptionMenu* sub = menu->getSubMenu(i);
        if (!sub) continue;
        sub->setEntryEnabled(0, choices[i][0]);
        sub->setEntryEnabled(1, choices[i][1]);
        // The third entry acts on both lists, so it needs both: with only the global macros off
        // rest, "reset" offers its first entry alone.
        sub->setEntryEnabled(2, choices[i][0] && choices[i][1]);
    }
    popup(menu, call.hold);
}

void MacroPageControls::resetValues(Call& call) {
    EngineFace& engine = ed_.engine();
    // 0 is the global list, 1 the scale's and 2 both, so "not 1" includes the global list and "not
    // 0" the scale's. The other menu commands read their value the same way.
    const int which = int(call.x);
    std::vector<MacroFacts> all;
    if (which != 1) all = factsOf(engine, listOf(engine, -1), kMacro0);
    if (which != 0) {
        const auto local = factsOf(engine, listOf(engine, engine.scaleReads().getActiveScaleIndex()), kScaleMacro0);
        all.insert(all.end(), local.begin(), local.end());
    }
    // The host sees the resets as one change, each inside its begin and end.
    engine.edits().beginChangeGroup();
    // Begin and end cover each macro of the list, those at rest included, so the two loops always
    // match; only the macros off rest are set between them.
    for (const MacroFacts& f : all) engine.params().beginEdit(f.parameter);
    for (const MacroFacts& f : all)
        if (!f.atRest()) engine.params().setParameterAutomated(f.parameter, float(f.rest));
    for (const MacroFacts& f : all) engine.params().endEdit(f.parameter);
    engine.edits().endChangeGroup();
}

void MacroPageControls::bypass(Call& call) {
    EngineFace& engine = ed_.engine();
    const bool on = call.tag == guiTag("kMacroMenuBypass");
    const int which = int(call.x);
    auto group = makeEDLGroupEntry();
    // Takes two scale numbers: one goes into the entries, the other says which list to read. Both
    // are -1 for the global list.
    auto add = [&](int scale, int listScale) {
        // The first parameter is 0 because only list positions and stored settings are used here,
        // not the values or rests.
        const auto macros = factsOf(engine, listOf(engine, listScale), 0);
        for (std::size_t i = 0; i < macros.size(); ++i) {
            const MacroFacts& f = macros[i];
            // Macros already in the wanted state get no entry, so repeating the command changes
            // nothing.
            if (f.bypass == on) continue;
            // A kind of -1 switches the macro off, and its own kind switches it on again, which
            // works because the kind is kept while the macro is bypassed. The MIDI settings are
            // sent along unchanged.
            group->entries.push_back(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kType, scale, int(i),
                                                                     on ? -1.0 : double(f.kind), double(f.midiCC), 0,
                                                                     0, f.midiControl));
        }
    };
    if (which != 1) add(-1, -1);
    if (which != 0) add(currentScale(), engine.scaleReads().getActiveScaleIndex());
    // The changes go in as a single group entry; with nothing to change, no empty group is pushed.
    if (!group->entries.empty()) engine.edits().pushEntry(std::move(group));
}

void MacroPageControls::applyToScale(Call& call) {
    EngineFace& engine = ed_.engine();
    const int which = int(call.x);
    const int scale = currentScale();
    const int activeIndex = engine.scaleReads().getActiveScaleIndex();
    ScaleRef active = engine.scaleReads().getActiveScale();
    if (!active) return;
    // A list that was not chosen stays null, so its facts are empty and the later steps pass over
    // it.
    const MacroListRef globalList = which != 1 ? listOf(engine, -1) : MacroListRef();
    const MacroListRef scaleList = which != 0 ? listOf(engine, activeIndex) : MacroListRef();
    const auto global = factsOf(engine, globalList, kMacro0);
    const auto local = factsOf(engine, scaleList, kScaleMacro0);

    // Pushed before the undo group begins, so it is not one of the group's entries.
    engine.edits().pushEntry(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    const bool morph = noteFrequencyMorph(global) || noteFrequencyMorph(local);
    engine.edits().beginUndoGroup();
    if (active->hasScaleCache()) {
        // The generator lets go of the scale first, keeping its steps.
        EDLEntryPtr exit = makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kExitScaleCreatorOk, scale, -1, 0.0, 0.0, 1);
        EDLEntryList images;
        // The exit runs at once and leaves its resulting entries in images. They are pushed inside
        // the open undo group and so belong to the same step as the ratio changes that follow.
        engine.edits().applyInto(exit, images);
        for (EDLEntryPtr& image : images) {
            if (auto* creator = dynamic_cast<ScaleCreatorEDLEntry*>(image.get())) creator->update = 0;
            engine.edits().pushEntry(std::move(image));
        }
    }
    if (morph) {
        std::array<double, 128> f{};
        // Takes the frequencies as they sound now, so it has to run before the macros go back to
        // rest.
        engine.readouts().copyCurrentTuning(f.data());
        ScaleRef copy;
        {
            auto s = active.lock();
            // Copied under the lock and rebuilt outside it: the active scale itself changes only
            // when the pushed entry is carried out.
            copy = ScaleRef(std::make_shared<Scale>(*s));
        }
        makeFrequencyScale(*copy.lock(), f);
        auto entry = makeFreqMacroResetEDLEntry(scale);
        entry->scaleObject = copy;
        engine.edits().pushEntry(std::move(entry));
    } else {
        // Read while the macros are still off rest; after the resets the factors would no longer
        // show what is to be written into the steps.
        const DegreeFactors factors = engine.readouts().degreeFactors();
        auto s = active.lock();
        for (int r = 0; r < s->getSize(); ++r) {
            const double factor = stepFactor(factors, r, which);
            // Untouched steps get no entry, so their ratios keep the exact numbers they had.
            if (factor == 1.0) continue;
            const auto moved = macropage::movedRatio(s->stepNum(r), s->stepDen(r), factor);
            engine.edits().pushEntry(std::make_unique<RatioEDLEntry>(scale, moved.num, moved.den, 1, r));
        }
    }
    // Must come before the resets, which would take the factors away. The morph case uses 1,
    // because the copied frequencies already contain any shift of the reference.
    const double product = morph ? 1.0 : referenceProduct(engine, {{globalList, true}, {scaleList, false}});
    resetToRest(engine, global, true);
    resetToRest(engine, local, false);
    // The product carries the reference shift into the scale: 440 with a product of 1.5 becomes
    // 660. A product of exactly 1 pushes nothing.
    if (!morph && product != 1.0)
        engine.edits().pushEntry(std::make_unique<RefFreqEDLEntry>(scale, active->getRefFreq() * product, 1));
    engine.edits().endUndoGroup();
}

// Does the same work as applyToScale, but on a copy placed after the current scale. The copy is
// not in the list yet, so it is changed directly and not through edit entries; inserting it is the
// one edit to its scale list.
void MacroPageControls::applyToCopy(Call& call) {
    EngineFace& engine = ed_.engine();
    const int which = int(call.x);
    const bool andReset = call.tag == guiTag("kMacroMenuApplyCopyReset");
    const int scale = currentScale();
    ScaleRef active = engine.scaleReads().getActiveScale();
    if (!active) return;
    const MacroListRef globalList = which != 1 ? listOf(engine, -1) : MacroListRef();
    const MacroListRef scaleList = which != 0 ? listOf(engine, engine.scaleReads().getActiveScaleIndex()) : MacroListRef();
    const auto global = factsOf(engine, globalList, kMacro0);
    const auto local = factsOf(engine, scaleList, kScaleMacro0);
    const bool morph = noteFrequencyMorph(global) || noteFrequencyMorph(local);

    ScaleRef copy;
    {
        auto s = active.lock();
        // A full copy made under the active scale's lock; from here on only the copy is locked and
        // changed.
        copy = ScaleRef(std::make_shared<Scale>(*s));
    }
    {
        auto c = copy.lock();
        // A generated copy keeps the generated steps, without the generator.
        if (c->hasScaleCache()) c->endScaleCreator(true, c->getSize());
        // The effect of the macros goes into the steps and the reference, so macros kept on the
        // copy would act a second time.
        c->macros.clear(false);
        c->setAutoMapping(-1, 0);
        c->setMappingFrozen(false);
        c->setName((c->getName() + " (copy)").c_str());
    }
    if (morph) {
        std::array<double, 128> f{};
        engine.readouts().copyCurrentTuning(f.data());
        // Replaces size, mapping, reference and ratios, but the copy keeps the name it was given
        // above.
        makeFrequencyScale(*copy.lock(), f);
    } else {
        const DegreeFactors factors = engine.readouts().degreeFactors();
        auto c = copy.lock();
        for (int r = 0; r < c->getSize(); ++r) {
            const double factor = stepFactor(factors, r, which);
            if (factor == 1.0) continue;
            const auto moved = macropage::movedRatio(c->stepNum(r), c->stepDen(r), factor);
            c->setStepRatio(r, moved.num, moved.den, false);
        }
        c->recalculate();
    }
    // The resets and the insertion have to be undone together. Without a reset the insertion is
    // the only entry and needs no group.
    if (andReset) engine.edits().beginUndoGroup();
    if (!morph) {
        // As in applyToScale, measured before the resets below bring the factors back.
        const double product = referenceProduct(engine, {{globalList, true}, {scaleList, false}});
        if (product != 1.0) {
            auto c = copy.lock();
            c->setRefFreq(c->getRefFreq() * product, true);
        }
    }
    if (andReset) {
        resetToRest(engine, global, true);
        resetToRest(engine, local, false);
    }
    copy->commitAsSaved(false);
    auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
    // The position right behind the current scale: from scale 3 the copy becomes number 4.
    insert->positions.push_back(scale + 1);
    insert->scales.push_back(copy);
    engine.edits().pushEntry(std::move(insert));
    if (andReset) engine.edits().endUndoGroup();
}

// ---- the macro file menu ----

void MacroPageControls::openFileMenu(Call& call) {
    VSTGUI::COptionMenu* menu = ed_.menus().staticMenu(guiTag("kMacroFileMenu"));
    if (call.x == 0.0 || !menu) return;
    // Filled again at each opening, before it is shown.
    ed_.menus().buildMacroFileMenu();
    popup(menu, call.hold);
}

namespace {

// The entry's title when it is a plain entry: no sub-menu, separator or title.
const char* plainEntry(VSTGUI::CControl* control, long position) {
    // Null also for a control that is no option menu and for a position outside it, so the callers
    // can pass on what they get.
    auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(control);
    if (!menu || position < 0 || position >= menu->getNbEntries()) return nullptr;
    if (menu->getSubMenu(position) || menu->isSeparator(position)) return nullptr;
    const char* title = menu->getEntry(position);
    // Titles are drawn as "-" separators or with the menu's title marker.
    if (!title || title[0] == '-') return nullptr;
    return title;
}

} // namespace

// Position 0 loads a file through a dialog, 1 saves, and a later plain entry names a preset to
// load directly.
void MacroPageControls::fileMenu(Call& call) {
    const int position = int(call.x);
    std::string& folder = getMacroPresetFolder(ed_.getProductName());
    if (position == 0) {
        call.hold.release();
        // Starts out zeroed, so a dialog that writes nothing leaves an empty string, and the test
        // for an empty path ends the call.
        char chosen[kMaxPathBytes + 1] = {};
        if (!askFileOfType(ed_.getFrame(), true, "Select preset file", folder.c_str(), chosen, sizeof chosen,
                           "ZarireZuvaru", "Sorvane Zirade macros") ||
            !chosen[0])
            return;
        ed_.loadMacroPreset(chosen, ed_.engine().scaleReads().getActiveScale(), currentScale());
        // Changes the remembered folder through the reference, so the next load or save dialog
        // starts there.
        assignFolderOf(folder, chosen);
    } else if (position == 1) {
        call.hold.release();
        saveMacros();
    } else if (const char* title = plainEntry(call.control, position)) {
        // The title gives the path unless the entry carries one of its own: "Soft" becomes "Macro
        // Presets/Soft.ZarireZuvaru" in the preset folder.
        std::string path = getPresetFolder(ed_.getProductName()) + "Macro Presets/" + title + ".ZarireZuvaru";
        auto* values = valuesOf(dynamic_cast<VSTGUI::COptionMenu*>(call.control));
        if (const MenuEntryValue* v = values ? values->entryValue(position) : nullptr; v && !v->path.empty())
            path = v->path;
        ed_.loadMacroPreset(path, ed_.engine().scaleReads().getActiveScale(), currentScale());
    }
}

void MacroPageControls::presetSubMenu(Call& call) {
    const int position = int(call.x);
    const char* title = plainEntry(call.control, position);
    // The title serves only as a test for a plain entry; unlike fileMenu, no path is made from it.
    if (!title) return;
    auto* values = valuesOf(dynamic_cast<VSTGUI::COptionMenu*>(call.control));
    const MenuEntryValue* v = values ? values->entryValue(position) : nullptr;
    // The menus keep each file's path beside its entry.
    if (!v || v->path.empty()) return;
    ed_.loadMacroPreset(v->path, ed_.engine().scaleReads().getActiveScale(), currentScale());
}

void MacroPageControls::saveMacros() {
    EngineFace& engine = ed_.engine();
    // The page on view decides which list is saved, and with it the proposed name and the first
    // parameter number.
    const bool scalePage = ed_.viewSettings().showScaleMacros.load();
    std::string& folder = getMacroPresetFolder(ed_.getProductName());
    const std::string proposed = folder + (scalePage ? "Scale" : "Global") + " Macros.ZarireZuvaru";
    char chosen[kMaxPathBytes + 1] = {};
    if (!askFileOfType(ed_.getFrame(), false, "Choose destination filename", proposed.c_str(), chosen, sizeof chosen,
                       "ZarireZuvaru", "Sorvane Zirade macros") ||
        !chosen[0])
        return;
    const MacroListRef list = listOf(engine, scalePage ? currentScale() : -1);
    if (!list) return;
    // The list locks itself while it writes its JSON.
    JsonPtr tree(list.toJson());
    // Locked separately, after toJson has finished, because that call takes the same lock itself.
    const int count = list.lock()->count();
    if (!tree) return;
    JsonNode* values = jsonCreateArray();
    const int first = scalePage ? kScaleMacro0 : kMacro0;
    // Value i belongs to macro i of the list, so the order must stay that of the parameters. The
    // array passes to the tree below and is freed with it.
    for (int i = 0; i < count; ++i) jsonAddItemToArray(values, jsonCreateNumber(engine.params().getParameter(first + i)));
    jsonAddItemToObject(tree.get(), "macroVals", values);
    JsonText text(jsonPrintBuffered(tree.get(), 8192, true));
    if (!text) return;
    // The file holds the text and its terminating NUL.
    writeFileWithAlert(chosen, text.get(), std::strlen(text.get()) + 1);
    assignFolderOf(folder, chosen);
}

} // namespace zirade
