// The tuning table's sort and reset buttons and its menus (delete unmapped or
// duplicate steps, invert, rearrange, subsets, approximation), and the
// keyboard's mapping file, map and automatic map menus.
#include "tuning-source/editor/dispatch/ScalePageControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/KickButtons.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/editor/ImportFileTypes.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

using S = ScalePageControls;

namespace {

// A null text matches nothing, so callers can pass a menu title unchecked.
bool startsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// 3/2 and 6/4 count as equal, as do values less than 1e-6 apart.
bool equalRatio(double n1, double d1, double n2, double d2) {
    return (n1 == n2 && d1 == d2) || std::fabs(n1 / d1 - n2 / d2) < 1e-6;
}

} // namespace

void S::sortButton(Call& call) {
    if (call.x == 0.0) return;
    // The sort buttons' tags run on from kSortStep and modes count from 1: kSortStep gives 1, the
    // next tag 2. A new button must keep to that sequence.
    const int mode = call.tag - guiTag("kSortStep") + 1;
    ScaleRef scale = engine().scaleReads().getActiveScale();
    auto s = scale.lock();
    // The active sort button again reverses the order; another one sorts ascending.
    const bool reversed = mode == s->getSortMode() ? !s->isSortUp() : false;
    // The order is set directly on the locked scale; no edit entry is posted for it.
    s->setSortOrder(mode, reversed);
}

void S::resetButton(Call& call) {
    auto* button = dynamic_cast<nTTKickButton*>(call.control);
    // An inactive button has nothing to reset.
    if (call.x == 0.0 || !button || !button->isActive()) return;
    // A tag other than the table and mapping resets falls through to kAll, so a new reset row
    // needs its own case here.
    const int action = call.tag == guiTag("kResetTable")     ? ResetEDLEntry::kTable
                       : call.tag == guiTag("kResetMapping") ? ResetEDLEntry::kMapping
                                                             : ResetEDLEntry::kAll;
    postSettle();
    auto group = makeEDLGroupEntry();
    group->entries.push_back(makeResetEDLEntry(action, currentScale(), nullptr));
    post(std::move(group));
}

void S::tableMenuButton(Call& call) {
    COptionMenu* m = menu(guiTag("kTableMenu"));
    if (!m || call.x == 0.0) return;
    // The entries are rebuilt for the current scale before the menu opens, because tableMenu later
    // acts on their text.
    ed_.menus().buildTableMenu(currentScale());
    popup(call, m);
}

// The action follows the entry's text, not its position, so a menu title and the prefix tested
// here must change together. The position is looked up in the menu that was really opened: the
// graph menu while it forwards, the parameters menu by its tag, else the table menu.
void S::tableMenu(Call& call) {
    COptionMenu* m = graphMenuForwarding ? menu(guiTag("kGraphMenu"))
                     : call.tag == guiTag("kScaleParamsMenu") ? menu(guiTag("kScaleParamsMenu"))
                                                              : menu(guiTag("kTableMenu"));
    const long position = long(call.x);
    const char* title = m && position >= 0 && position < m->getNbEntries() ? m->getEntry(position) : nullptr;
    if (!title) return;
    ScaleRef scale = engine().scaleReads().getActiveScale();
    const int index = currentScale();

    if (startsWith(title, "Delete unmapped") || startsWith(title, "Delete duplicate")) {
        auto entry = makeTuningTableEDLEntry(TuningTableEDLEntry::kRemove, index, 0, scale->getRefKey());
        if (startsWith(title, "Delete unmapped")) {
            auto s = scale.lock();
            // The last step, at size - 1, is left out and so cannot be deleted. Table row j is
            // step j + 1 of the mapping: with 12 steps, rows 0 to 10 are tested as steps 1 to 11.
            for (int j = 0; j <= s->getSize() - 2; ++j)
                if (s->keysMappedToStep(j + 1).empty()) entry->ratios.push_back({j, 1.0, 1.0});
        } else {
            std::vector<RatioCandidate> work;
            {
                auto s = scale.lock();
                const double pn = s->periodNum(), pd = s->periodDen();
                for (int j = 0; j <= s->getSize() - 2; ++j) {
                    const double n = s->stepNum(j), d = s->stepDen(j);
                    // A step at 1/1 or at the period duplicates the table's ends.
                    if (equalRatio(n, d, 1.0, 1.0) || equalRatio(n, d, pn, pd)) entry->ratios.push_back({j, 1.0, 1.0});
                    else work.push_back({n, d, j});
                }
            }
            // Equal values (within 1e-6) in step order: the lowest-numbered step stays.
            std::stable_sort(work.begin(), work.end(), [](const RatioCandidate& a, const RatioCandidate& b) {
                const double va = a.num / a.den, vb = b.num / b.den;
                if (std::fabs(va - vb) < 1e-6) return a.step < b.step;
                return va < vb;
            });
            // Sorting has put equal values side by side for this call. The list is tested first
            // because the pointers of an empty vector lead to no elements.
            if (!work.empty()) removeDuplicateRatios(work.data(), work.data() + work.size(), *entry);
        }
        // With no step to delete, neither the settle entry nor the edit is posted.
        if (entry->ratios.empty()) return;
        postSettle();
        post(std::move(entry));
    } else if (startsWith(title, "Invert")) {
        auto group = makeEDLGroupEntry();
        {
            auto s = scale.lock();
            const int n = s->getSize();
            const double pn = s->periodNum(), pd = s->periodDen();
            // With steps 5/4, 3/2 and 2/1, row 0 becomes 2/1 over 5/4 = 8/5 and goes to row 1,
            // while row 1 becomes 4/3 and goes to row 0. Filling from the far end keeps an
            // ascending table ascending. The period row is not touched.
            for (int j = 0; j <= n - 2; ++j) {
                // Step n - 2 - j takes period / ratio(j).
                Ratio r{pn * s->stepDen(j), pd * s->stepNum(j)};
                r.reduce();
                group->entries.push_back(std::make_unique<RatioEDLEntry>(index, r.num, r.den, 1, n - 2 - j));
            }
        }
        // A scale with only its last step has nothing to invert.
        if (group->entries.empty()) return;
        postSettle();
        post(std::move(group));
    } else if (startsWith(title, "Rearrange")) {
        postSettle();
        post(makeReorderScaleEDLEntry(index));
    } else if (startsWith(title, "Create subset")) {
        ScaleRef copy;
        {
            auto s = scale.lock();
            // The copy is taken under the lock, before the hold is released and the dialog opens,
            // so the subset is made from the scale as it stood when the entry was chosen.
            copy = ScaleRef(std::make_shared<Scale>(*s));
        }
        call.hold.release();
        std::vector<std::string> paths;
        VstFileType midi = importFileTypes()[4];
        if (!askOpenFiles(ed_.getFrame(), "Select files to import", getImportFolder().c_str(), paths, &midi, 1) ||
            paths.empty())
            return;
        // The folder of the first chosen file becomes the start folder of the next import dialog.
        assignFolderOf(getImportFolder(), paths.front().c_str());
        ed_.createSubsetFromMidiFiles(copy, paths);
    }
}

void S::macroDisplay(Call& call) {
    // This changes only how rows are displayed, so it stores a view setting and asks for a refresh
    // instead of posting an edit.
    ed_.viewSettings().macroAdjustmentDisplayDifference.store(int(call.x) != 0);
    ed_.markTableRowsRefresh();
}

// Thins the active scale to resemble a smaller one: its steps are assigned to their nearest target
// step, the closest in each set stays and the others are removed. No step is retuned, so the
// result keeps the active scale's own ratios.
void S::approximate(Call& call) {
    auto* m = dynamic_cast<COptionMenu*>(call.control);
    const char* title = m ? m->getEntry(long(call.x)) : nullptr;
    if (!title) return;
    // The title starts with the scale's number counted from 1, so "3 ..." means index 2. A title
    // without a number parses as 0 and is turned away as -1.
    const int t = std::atoi(title) - 1;
    if (t < 0 || t >= engine().scaleReads().getNumScales()) return;
    ScaleRef active = engine().scaleReads().getActiveScale();
    ScaleRef target = engine().scaleReads().getScale(t);
    const int n = active->getSize();
    std::vector<int> targetUnits;
    std::vector<double> targetValues;
    {
        auto s = target.lock();
        // Only removal is possible here, so a target with as many steps as the active scale, or
        // more, has nothing to offer.
        if (s->getSize() >= n) return;
        auto units = s->getLIMConvert();
        for (int j = 0; j <= s->getSize() - 2; ++j) targetValues.push_back(units->ratioToUnits(s->stepValue(j)));
    }
    if (targetValues.empty()) return;
    // The binary search below needs ascending values, and a scale's steps need not be stored in
    // that order.
    std::sort(targetValues.begin(), targetValues.end());
    auto entry = makeTuningTableEDLEntry(TuningTableEDLEntry::kRemove, currentScale(), 0, active->getRefKey());
    // Per target step, the steps of the active scale nearest to it with their distance.
    std::vector<std::vector<std::pair<double, int>>> nearest(targetValues.size());
    {
        auto s = active.lock();
        auto units = s->getLIMConvert();
        for (int j = 0; j <= n - 2; ++j) {
            const double u = units->ratioToUnits(s->stepValue(j));
            auto above = std::lower_bound(targetValues.begin(), targetValues.end(), u);
            std::size_t k = std::size_t(above - targetValues.begin());
            // A step above the highest target value has no upper neighbour and belongs to the last
            // one. Otherwise the two neighbours are compared: with targets 400 and 700, a step at
            // 550 is 150 from both and goes to 400.
            if (k == targetValues.size()) k = targetValues.size() - 1;
            else if (*above != u && k > 0 && u - targetValues[k - 1] <= *above - u) k = k - 1; // the lower on a tie
            nearest[k].push_back({std::fabs(u - targetValues[k]), j});
        }
    }
    for (auto& steps : nearest) {
        if (steps.size() < 2) continue;
        // The sort is stable, so of two steps equally far from the target the one with the lower
        // row comes first and stays. With distances 2 for row 3 and 14 for row 4, row 4 is
        // removed.
        std::stable_sort(steps.begin(), steps.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 1; i < steps.size(); ++i) entry->ratios.push_back({steps[i].second, 1.0, 1.0});
    }
    if (entry->ratios.empty()) return;
    postSettle();
    post(std::move(entry));
}

// ---- keyboard mapping files ----

void S::keyboardFileButton(Call& call) {
    COptionMenu* m = menu(guiTag("kKeyboardFileMenu"));
    if (!m || call.x == 0.0) return;
    // The menu is filled before it opens; keyboardFileMenu relies on its fixed order, with import
    // and the two exports at 0 to 2 and mapping files after them.
    ed_.menus().buildMappingFileMenu(m, guiTag("kKeyboardFileMenuSub"), true);
    popup(call, m);
}

void S::keyboardFileMenu(Call& call) {
    const int choice = int(call.x);
    // This is a reference to the stored folder, so assigning to it below changes where the next
    // mapping dialog starts.
    std::string& maps = getMappingsPresetFolder(ed_.getProductName());
    ScaleRef scale = engine().scaleReads().getActiveScale();
    if (choice == 0) {
        // The hold is let go before the file dialog, which waits for the user for as long as it is
        // open.
        call.hold.release();
        VstFileType kbm = importFileTypes()[3];
        char chosen[kMaxPathBytes + 1] = {};
        if (!askOpenFile(ed_.getFrame(), "Select file to import", maps.c_str(), chosen, sizeof chosen, &kbm, 1) ||
            !chosen[0])
            return;
        const char* dot = std::strrchr(chosen, '.');
        // The last dot decides and case is ignored, so "a.KBM" passes. A rejected file also leaves
        // the remembered folder as it was.
        if (!dot || strcasecmp(dot + 1, "kbm") != 0) {
            Alerts::instance().add("Sorvane Zirade", "File type not recognised.");
            return;
        }
        ed_.importKeyboardMap(chosen, scale, currentScale());
        assignFolderOf(maps, chosen);
        return;
    }
    if (choice == 1 || choice == 2) {
        const std::string proposed = maps + scale->getFileSafeName() + ".kbm";
        // A path longer than the dialog's buffer can take is dropped before the hold is released.
        if (proposed.size() > kMaxPathBytes) return;
        std::shared_ptr<const Scale> copy;
        {
            auto s = scale.lock();
            // The file is written from this copy, so the scale's lock is not held during the
            // dialog or the disk access.
            copy = std::make_shared<const Scale>(*s);
        }
        call.hold.release();
        VstFileType kbm = importFileTypes()[3];
        char chosen[kMaxPathBytes + 1] = {};
        if (!askSaveFile(ed_.getFrame(), "Choose destination filename", proposed.c_str(), chosen, sizeof chosen,
                         &kbm) ||
            !chosen[0])
            return;
        const bool ok = choice == 1 ? copy->writeKbmFile(chosen) : copy->writeEmptyKbmFile(chosen);
        if (!ok) alertFailures({chosen});
        // The folder is remembered even if writing failed, since the user did choose it.
        assignFolderOf(maps, chosen);
        return;
    }
    auto* m = dynamic_cast<COptionMenu*>(call.control);
    // Headers of sub-menus and separators occupy positions too, but name no file.
    if (!m || choice < 3 || choice >= m->getNbEntries() || m->getSubMenu(choice) || m->isSeparator(choice)) return;
    const char* title = m->getEntry(choice);
    if (!title) return;
    // These entries are files in the preset folder's own Mappings directory, not in the remembered
    // one, and the title is the file name without its extension.
    const std::string path = getPresetFolder(ed_.getProductName()) + "Mappings/" + title + ".kbm";
    ed_.importKeyboardMap(path, scale, currentScale());
}

void S::keyboardFileSubMenu(Call& call) {
    auto* m = dynamic_cast<CPresetSubMenu*>(call.control);
    const long choice = long(call.x);
    if (!m || choice < 0 || choice >= m->getNbEntries() || m->getSubMenu(choice) || m->isSeparator(choice)) return;
    const char* title = m->getEntry(choice);
    if (!title) return;
    // No separator is added between the parts, so the sub-menu's folder has to end in a slash.
    ed_.importKeyboardMap(m->getFolder() + title + ".kbm", engine().scaleReads().getActiveScale(), currentScale());
}

// ---- keyboard map menus ----

void S::keyboardMenuButton(Call& call) {
    COptionMenu* m = menu(guiTag("kKeyboardMenu"));
    if (!m || call.x == 0.0) return;
    // Clearing the current entry keeps the choice of an earlier opening from showing.
    m->setCurrent(-1);
    popup(call, m);
}

void S::keyboardMenu(Call& call) {
    if (int(call.x) != 3) return; // the other positions are sub-menu headers
    auto group = makeEDLGroupEntry();
    // A stored automatic mapping is applied again when the step count changes and would then
    // replace this map, so its reset goes into the same group, ahead of the new map.
    if (generatorAutoMapped()) group->entries.push_back(autoMapReset());
    ScaleRef scale = engine().scaleReads().getActiveScale();
    {
        auto s = scale.lock();
        // If the reference key plays step 0, a mapping of 0, 1, 2, 0 becomes 0, -1, -1, 0. The
        // map's size, tonic and reference values stay as they are.
        const int kept = s->stepOfKey(s->getRefKey());
        auto entry = std::make_unique<KeyboardMenuEDLEntry>(KeyboardMenuEDLEntry::kMap, currentScale(), -1,
                                                            s->getTonicKey(), s->getMapSize(), s->getRefKey(), -1,
                                                            s->getRefFreq());
        // Only the slots mapping the reference key's step stay (none when it is unmapped).
        for (int32_t slot : s->getMapping()) entry->mapping.push_back(kept != -1 && slot == kept ? slot : -1);
        group->entries.push_back(std::move(entry));
    }
    post(std::move(group));
}

void S::keyboardPreset(Call& call) {
    auto group = makeEDLGroupEntry();
    if (generatorAutoMapped()) group->entries.push_back(autoMapReset());
    ScaleRef scale = engine().scaleReads().getActiveScale();
    const bool chromatic = call.tag == guiTag("kKeyboardMenuMapChromatic");
    // The continuous chromatic map is a single entry, so only position 0 is valid; the other maps
    // list octave counts, where position 0 means one octave.
    if (chromatic && int(call.x) != 0) return;
    {
        auto s = scale.lock();
        // The tag tells the entry which map to build. The chromatic form takes the scale's size as
        // map size and no octave count; the others pass -1 for the size and their octaves instead.
        group->entries.push_back(std::make_unique<KeyboardMenuEDLEntry>(
            KeyboardMenuEDLEntry::kPresetMap, currentScale(), call.tag, s->getTonicKey(),
            chromatic ? s->getSize() : -1, s->getRefKey(), chromatic ? -1 : int(call.x) + 1, -1.0));
    }
    post(std::move(group));
}

void S::autoMapMenu(Call& call) {
    // Position 0 switches automatic mapping off; the sub-menus' choices arrive in autoMapPreset
    // under their own tags.
    if (int(call.x) != 0) return;
    post(autoMapReset());
    call.echoes.emplace_back(guiTag("kAutoMapMenu"), 0.0);
}

void S::autoMapPreset(Call& call) {
    const bool chromatic = call.tag == guiTag("kAutoMapMenuChromatic");
    if (chromatic && int(call.x) != 0) return;
    ScaleRef scale = engine().scaleReads().getActiveScale();
    // Stored as a count from 1, so position 2 means three octaves; autoMapButton subtracts the 1
    // again to find the entry.
    const int octaves = chromatic ? -1 : int(call.x) + 1;
    auto group = makeEDLGroupEntry();
    {
        auto s = scale.lock();
        // The keyboard map command of the same position (tag - 13), applied now ...
        group->entries.push_back(std::make_unique<KeyboardMenuEDLEntry>(
            KeyboardMenuEDLEntry::kPresetMap, currentScale(), call.tag - 13, s->getTonicKey(),
            chromatic ? s->getSize() : -1, s->getRefKey(), octaves, -1.0));
    }
    // ... and stored, so the engine applies it again whenever the step count changes.
    group->entries.push_back(std::make_unique<KeyboardMenuEDLEntry>(
        KeyboardMenuEDLEntry::kSetAutoMap, currentScale(), call.tag, -1, -1, -1, chromatic ? 0 : octaves, -1.0));
    post(std::move(group));
    call.echoes.emplace_back(guiTag("kAutoMapMenu"), 0.0);
}

// The earlier selection is cleared on three menu levels first, then the path to the active scale's
// stored mapping is set again, so entries left from another scale do not stay marked.
void S::autoMapButton(Call& call) {
    COptionMenu* m = menu(guiTag("kAutoMapMenu"));
    if (!m || call.x == 0.0) return;
    m->setCurrent(-1);
    for (long i = 0; i < m->getNbEntries(); ++i)
        if (COptionMenu* sub = m->getSubMenu(i)) {
            sub->setCurrent(-1);
            for (long j = 0; j < sub->getNbEntries(); ++j)
                if (COptionMenu* octave = sub->getSubMenu(j)) octave->setCurrent(-1);
        }
    ScaleRef scale = engine().scaleReads().getActiveScale();
    const int a = scale->getAutoMappingTag();
    const int o = scale->getAutoMappingNumOctaves();
    const int chromatic = guiTag("kAutoMapMenuChromatic");
    if (a >= chromatic)
        if (COptionMenu* keyboard = menu(guiTag("kKeyboardMenu"))) keyboard->setCurrent(5);
    // A tag below the chromatic one means no automatic mapping is stored, which is the menu's
    // first entry.
    if (a < chromatic) {
        m->setCurrent(0);
    } else {
        // The group of the tag: chromatic (614..617), white (618..621), black (622..625).
        const int group = a < guiTag("kAutoMapMenuWhite") ? 1 : a < guiTag("kAutoMapMenuBlack") ? 2 : 3;
        // Chromatic lists "Continuous" first; the white and black menus start with their octave forms.
        const int first[4] = {0, chromatic, guiTag("kAutoMapMenuWhite") + 1, guiTag("kAutoMapMenuBlack") + 1};
        m->setCurrent(group);
        if (COptionMenu* sub = m->getSubMenu(group)) {
            // Tag 616 is in group 1 and gives position 2; tag 619 is in group 2, whose list starts
            // at 619, and gives position 0.
            const int position = a - first[group];
            sub->setCurrent(position);
            if (COptionMenu* octave = sub->getSubMenu(position)) octave->setCurrent(o - 1);
        }
    }
    popup(call, m);
}

} // namespace zirade
