// The scale information box's cases: name and description resets, the step
// count, map size, map start, reference key and frequency, period and tonic
// link (live edits whose undo image the gesture's end or an explicit image
// posts), the scale menu with its save and export entries, and the save buttons.
#include "tuning-source/editor/dispatch/ScalePageControls.h"

#include <algorithm>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/KickButtons.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/ImportFileTypes.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/files/ScaleFiles.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/editor/menus/MenuValues.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleFiles.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleList.h"

using namespace VSTGUI;

namespace zirade {

using S = ScalePageControls;

namespace {

// The menu can only append a sub-menu: the entries from position on move behind it.
void moveLastEntryTo(COptionMenu* m, long position) {
    // What removing an entry would lose: its title, its sub-menu and whether it is enabled.
    struct Kept {
        std::string title;
        COptionMenu* sub;
        bool enabled;
    };
    std::vector<Kept> kept;
    // The entry to be moved is the last one and is not kept aside. Once those between are gone it
    // stands at the wanted position, and they are added again behind it: A, B, C, New with
    // position 1 becomes A, New, B, C.
    const long last = m->getNbEntries() - 1;
    for (long i = position; i < last; ++i) {
        COptionMenu* sub = m->getSubMenu(i);
        // Removing an entry gives up the menu's reference to its sub-menu. This extra reference
        // keeps the sub-menu alive until it has been added again.
        if (sub) sub->remember();
        kept.push_back({m->getEntry(i) ? m->getEntry(i) : "", sub, m->isEntryEnabled(i)});
    }
    // Runs backwards so that a removal does not shift the positions still to be removed.
    for (long i = last - 1; i >= position; --i) m->removeEntry(i);
    for (const Kept& k : kept) {
        if (k.sub) {
            m->addEntry(k.sub, k.title.c_str());
            // Gives back the extra reference, and only after the menu has taken the sub-menu
            // again; the other order could destroy it in between.
            k.sub->forget();
        } else {
            m->addEntry(k.title.c_str());
        }
        // Adding an entry does not carry over the old state, so a disabled entry would come back
        // enabled without this.
        m->setEntryEnabled(m->getNbEntries() - 1, k.enabled);
    }
}

} // namespace

// Goes up to the next multiple of 12, then down to the largest candidate that fits. 30 gives the
// target 36 and the size 36; 100 gives the target 108, and since 118 is too large the size is 96.
// An exact multiple moves on, so 12 gives 24. Values below 2 are their own target, and below 1 the
// result is 0.
int S::snapMapSize(int c) {
    const int target = c < 2 ? c : (c / 12 + 1) * 12;
    if (target < 1) return 0;
    static constexpr int kCandidates[] = {1, 12, 24, 36, 48, 60, 72, 84, 96, 118};
    int chosen = 0;
    // Each pass adds 118 to the ten candidates.
    for (int base = 0;; base += 118)
        for (int candidate : kCandidates) {
            if (base + candidate > target) return chosen;
            chosen = base + candidate;
        }
}

// Finds the highest key of the colour that is not above x. The list must be ascending, and its
// last element is also the distance at which the pattern repeats: with 0, 2, 4, 5, 7, 9, 11, 12 an
// x of 15 gives 14, from the second round. An x below the first key gives 0.
int S::keyOnColour(const std::vector<int>& keys, int x) {
    if (keys.empty() || x < keys.front()) return 0;
    const int period = keys.back();
    // Without a positive distance the keys would not grow from round to round, and the loop below
    // might never pass x.
    if (period <= 0) return keys.front();
    int chosen = 0;
    for (int r = 0;; ++r)
        for (int key : keys) {
            const int k = key + period * r;
            if (k > x) return chosen;
            chosen = k;
        }
}

bool S::altHeld() const {
    // A probe that has been set replaces the keyboard state of the frame. With neither probe nor
    // frame, Alt counts as not held.
    if (altProbe) return altProbe();
    CFrame* frame = ed_.getFrame();
    return frame && (frame->getModifierKeys() & kAlt);
}

void S::nameReset(Call& call) {
    // This control acts on the value 0, unlike the press buttons of the scale menu, which ignore
    // it.
    if (call.x != 0.0) return;
    ScaleRef scale = engine().scaleReads().getActiveScale();
    if (call.tag == guiTag("kScaleName"))
        post(std::make_unique<ScaleNameEDLEntry>(currentScale(), scale.lock()->getSavedName()));
    else
        post(std::make_unique<ScaleDescriptionEDLEntry>(currentScale(), scale.lock()->getSavedDescription()));
}

void S::steps(Call& call) {
    const int n = int(call.x);
    ScaleRef scale = engine().scaleReads().getActiveScale();
    // Read before the change, because the undo posted afterwards needs the reference key as it
    // was.
    int oldRefKey = 0;
    bool cut = false;
    {
        auto s = scale.lock();
        oldRefKey = s->getRefKey();
        // Steps count from 0, so a scale of n steps keeps steps 0 to n - 1. A slot mapped to step
        // 7 is lost when n is 7 but stays when n is 8. One such slot is enough to need the image.
        for (int slot = 0; slot < s->getMapSize() && !cut; ++slot) cut = n <= s->mappedStep(slot);
    }
    // The undo image is made before the change cuts the map.
    EDLEntryPtr image = cut ? mapImage() : nullptr;
    // The handle on the scale was dropped with the block above, before this entry changes the
    // scale.
    applyNow(std::make_unique<StepsEDLEntry>(currentScale(), n, 1));
    // The image is null when no slot was cut; the old reference key is passed on in both cases.
    postMapUndo(std::move(image), oldRefKey);
}

void S::mapSize(Call& call) {
    // The snap's 130 and above is the largest map the scale takes.
    const int n = std::min(call.tag == guiTag("kMapSizeSnap") ? snapMapSize(int(call.x)) : int(call.x), 128);
    ScaleRef scale = engine().scaleReads().getActiveScale();
    int oldRefKey = 0, oldSize = 0, start = 0;
    {
        auto s = scale.lock();
        oldRefKey = s->getRefKey();
        oldSize = s->getMapSize();
        start = s->getTonicKey();
    }
    // A smaller map loses slots; a larger one fills slots beyond the old
    // size: either way the image brings the whole map back on undo.
    EDLEntryPtr image = n != oldSize ? mapImage() : nullptr;
    // An automatic mapping is reset before the new size is applied, so the size works on the map
    // that the reset leaves.
    if (generatorAutoMapped()) post(autoMapReset());
    // The start key is passed unchanged because the entry sets size and start together.
    applyNow(std::make_unique<MapEDLEntry>(currentScale(), n, start, 1));
    postMapUndo(std::move(image), oldRefKey);
}

void S::mapStart(Call& call) {
    int k = int(call.x);
    ScaleRef scale = engine().scaleReads().getActiveScale();
    int size = 0, autoTag = -1;
    bool generated = false;
    {
        auto s = scale.lock();
        size = s->getMapSize();
        // The automatic mapping tags are ordered: from the white tag up to the black tag they mean
        // white keys, and from the black tag on black keys. Lower numbers are bound to no colour.
        autoTag = s->getAutoMappingTag();
        generated = s->hasScaleCache();
    }
    // A white- or black-key automatic mapping keeps the start on its colour.
    if (generated && autoTag >= guiTag("kAutoMapMenuWhite"))
        k = keyOnColour(autoTag < guiTag("kAutoMapMenuBlack") ? ed_.whiteKeys() : ed_.blackKeys(), k);
    applyNow(std::make_unique<MapEDLEntry>(currentScale(), size, k, 1));
}

void S::refKey(Call& call) {
    const int x = int(call.x);
    ScaleRef scale = engine().scaleReads().getActiveScale();
    // Stays negative when x leads to no key, and the edit is then dropped.
    int key = -1, autoTag = -1;
    bool linked = false, generated = false;
    {
        auto s = scale.lock();
        linked = s->isTonicLinked();
        generated = s->hasScaleCache();
        autoTag = s->getAutoMappingTag();
        // The meaning of x depends on the link. Linked, it is the key itself; unlinked, it is a
        // position among the mapped keys and has to be translated.
        key = linked ? x : s->mappedKeyAt(x);
    }
    // With a colour mapping the control counts keys of that colour, so x is an index into the
    // colour's list and replaces the key found above. An index outside the list gives no key.
    if (linked && generated && autoTag >= guiTag("kAutoMapMenuWhite")) {
        const std::vector<int>& keys = autoTag < guiTag("kAutoMapMenuBlack") ? ed_.whiteKeys() : ed_.blackKeys();
        key = x >= 0 && x < int(keys.size()) ? keys[std::size_t(x)] : -1;
    }
    if (key < 0) return;
    applyNow(std::make_unique<RefKeyEDLEntry>(currentScale(), key, 1));
    if (!scale.lock()->isTonicLinked()) return;
    // The map start follows the linked reference key.
    applyNow(std::make_unique<MapEDLEntry>(currentScale(), scale.lock()->getMapSize(), key, 1));
}

void S::refFreq(Call& call) {
    // Writes straight into the scale without posting an entry, so a drag can pass here many times
    // without filling the log.
    engine().scaleReads().getActiveScale().lock()->setRefFreqNormalized(call.x);
    call.echoes.emplace_back(guiTag("kRefFreq"), call.x);
    // The cells of the table that depend on the reference have to be drawn again, since no entry
    // does it.
    ed_.markTableCellsDirty();
}

void S::period(Call& call) {
    const bool alt = altHeld();
    ScaleRef scale = engine().scaleReads().getActiveScale();
    auto s = scale.lock();
    s->setPeriodNormalized(call.x, true, alt);
    // The period is the last step, so its control has the tonic's tag plus the number of steps.
    const int n = s->getSize();
    call.echoes.emplace_back(tags::kTonicRatio + n, call.x);
    // With Alt the steps inside the period get new values too, so their controls are answered as
    // well. For 12 steps the period has offset 12 and the loop covers offsets 1 to 11. A scale of
    // one step has none inside.
    if (alt && n >= 2)
        for (int j = 0; j <= n - 2; ++j) call.echoes.emplace_back(tags::kTonicRatio + 1 + j, s->stepNormalized(j));
}

void S::tonicLink(Call& call) {
    ScaleRef scale = engine().scaleReads().getActiveScale();
    const bool on = call.x != 0.0;
    // Slot 0 is the map's start key. Without a step there is no note to link to, so the switch is
    // put back and the user is told; this happens before the undo group opens, so no empty group
    // is left.
    if (on && scale.lock()->mappedStep(0) == -1) {
        ed_.setParameter(guiTag("kLinkTonicKey"), 0.0f);
        Alerts::instance().add("Sorvane Zirade", "Map start key has no mapping, cannot link reference note.");
        return;
    }
    EngineFace& p = engine();
    // Holds all entries up to endUndoGroup together, so one undo takes back the link with
    // everything posted beside it.
    p.edits().beginUndoGroup();
    int refKey = 0, start = 0;
    double frequency = 0.0;
    {
        auto s = scale.lock();
        refKey = s->getRefKey();
        start = s->getTonicKey();
        // The pitch of the start key under the present reference, read before any of the entries
        // below can change it.
        frequency = s->stepFrequency(s->mappedStep(0));
    }
    if (on && refKey != start) {
        // With Alt the tuning keeps its pitch: the reference takes the start key's frequency.
        if (ed_.getFrame() && altHeld()) post(std::make_unique<RefFreqEDLEntry>(currentScale(), frequency, 1));
        post(std::make_unique<RefKeyEDLEntry>(currentScale(), refKey, 1));
    }
    post(std::make_unique<TonicLinkEDLEntry>(currentScale(), on ? 1 : 0));
    p.edits().endUndoGroup();
}

// ---- the scale menu ----

void S::scaleMenuButton(Call& call) {
    COptionMenu* m = menu(guiTag("kScaleMenu"));
    if (!m || call.x == 0.0) return;
    // Position 1 is made anew at each opening, because its form depends on the scale: a plain save
    // entry for a generated scale, otherwise a sub-menu. The entry must stay at this position,
    // since scaleMenu() goes by position.
    m->removeEntry(1);
    ScaleRef scale = engine().scaleReads().getActiveScale();
    bool generated = false, tuning = false, mapping = false, sameSize = false;
    {
        auto s = scale.lock();
        generated = s->hasScaleCache();
        tuning = s->isTuningModified();
        mapping = s->isMappingModified();
        sameSize = s->savedDefinition().octsize == s->getSize();
    }
    if (generated) {
        m->addEntry("Save file...", 1);
    } else {
        auto* save = new ValueMenu(&ed_, guiTag("kScaleMenuSave"), kNoChecks);
        const struct {
            const char* title;
            bool enabled;
        } entries[] = {
            {"Save to active scale", tuning || mapping},
            {"Save to new scale", true},
            {"Save to new scale and reset intervals", tuning},
            {"Save to new scale and reset mapping", mapping},
            {"Save to new scale and reset intervals and mapping", tuning && (!sameSize || mapping)},
            {"Save file...", true},
        };
        // The order of the entries is the contract with scaleMenuSave(), which acts on positions 0
        // to 5. Entries that do not apply are disabled and not left out, so the numbers hold.
        for (const auto& e : entries) save->setEntryEnabled(addEntry(save, e.title), e.enabled);
        // Inserted at position 1 under "Save".
        addSubMenu(m, save, "Save");
        moveLastEntryTo(m, 1);
    }
    popup(call, m);
}

void S::scaleMenu(Call& call) {
    switch (int(call.x)) {
    case 0: importScaleFile(call, currentScale()); break;
    case 1:
        call.hold.release();
        ed_.saveScaleAs(currentScale());
        break;
    case 3: bulkExport(call, false); break;
    default: break;
    }
}

void S::scaleMenuSave(Call& call) {
    const int choice = int(call.x);
    auto group = makeEDLGroupEntry();
    ScaleRef scale = engine().scaleReads().getActiveScale();
    // Saving in place works directly on the scale and returns before the group is used.
    if (choice == 0) {
        auto s = scale.lock();
        s->commitAsSaved(s->hasScaleCache());
        return;
    }
    if (choice == 5) {
        call.hold.release();
        ed_.saveScaleAs(currentScale());
        return;
    }
    // The four remaining choices add a scale, so there must be room for one more. Otherwise
    // nothing happens.
    if (choice < 1 || choice > 4 || engine().scaleReads().getNumScales() > kMaxScales - 1) return;
    std::shared_ptr<Scale> copy;
    {
        auto s = scale.lock();
        // A deep copy made while the handle is held; the changes below touch the copy and leave
        // the source alone.
        copy = std::make_shared<Scale>(*s);
    }
    copy->commitAsSaved(copy->hasScaleCache());
    copy->setName((copy->getName() + " (copy)").c_str());
    auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
    insert->scales.push_back(ScaleRef(std::move(copy)));
    // The copy goes directly behind the scale it came from.
    insert->positions.push_back(currentScale() + 1);
    group->entries.push_back(std::move(insert));
    // The source returns to its saved state while the copy keeps the edits.
    static constexpr int kReset[5] = {0, 0, ResetEDLEntry::kTable, ResetEDLEntry::kMapping, ResetEDLEntry::kAll};
    // The choice is the index: 2 resets the intervals, 3 the mapping and 4 both. Choice 1 leaves
    // the source as it is, so the first two places are fillers. Insert and reset share one group
    // and are undone together.
    if (choice >= 2) group->entries.push_back(makeResetEDLEntry(kReset[choice], currentScale(), nullptr));
    if (choice >= 2) postSettle();
    post(std::move(group));
}

void S::scaleMenuExport(Call& call) {
    const int format = int(call.x);
    // 0 writes a tun file, 1 an scl file, and 2 an scl file together with its kbm map.
    if (format < 0 || format > 2) return;
    ScaleRef scale = engine().scaleReads().getActiveScale();
    // A reference to the remembered folder, so the assignment at the end changes what the next
    // export proposes. A cancelled dialog leaves it alone.
    std::string& remembered = format == 0 ? getTunExportFolder() : getSclExportFolder();
    const char* ext = format == 0 ? "tun" : "scl";
    const std::string proposed = remembered + scale->getFileSafeName() + "." + ext;
    std::shared_ptr<const Scale> copy;
    {
        auto s = scale.lock();
        // The files are written from this copy, so what the scale becomes while the dialog is open
        // does not reach them.
        copy = std::make_shared<const Scale>(*s);
    }
    // Released before the dialog, which can stay open for as long as the user likes.
    call.hold.release();
    VstFileType type = importFileTypes()[format == 0 ? 1 : 2];
    char chosen[kMaxPathBytes + 1] = {};
    if (!askSaveFile(ed_.getFrame(), "Choose destination filename", proposed.c_str(), chosen, sizeof chosen, &type) ||
        !chosen[0])
        return;
    std::string path = chosen;
    std::vector<std::string> failed;
    // A failure is noted and does not end the export: with format 2 the map is still tried, and
    // one alert names both files if need be.
    if (!(format == 0 ? copy->writeTunFile(path) : copy->writeSclFile(path))) failed.push_back(path);
    if (format == 2) {
        // The map goes beside the scale under the same stem ("x.scala" gives "x.kbm").
        path = kbmCompanionPath(path);
        if (!copy->writeKbmFile(path)) failed.push_back(path);
    }
    alertFailures(failed);
    assignFolderOf(remembered, chosen);
}

// The save buttons report their press (1) and their release (0); the scale
// list sends these tags once, with the row ("Save file...") or 0 ("Save files...").
static bool isButton(const DispatchCall& call) { return dynamic_cast<nKickButton*>(call.control) != nullptr; }

void S::saveScale(Call& call) {
    const bool button = isButton(call);
    // Without this the button would save twice, on the press and on the release. A list call with
    // 0 must pass, because there 0 is the first row.
    if (button && call.x == 0.0) return;
    // The box's button saves the scale the box shows.
    const int scale = button ? currentScale() : int(call.x);
    call.hold.release();
    ed_.saveScaleAs(scale);
}

void S::saveSelectedScales(Call& call) {
    if (isButton(call) && call.x == 0.0) return;
    call.hold.release();
    std::string& scales = getScalesPresetFolder(ed_.getProductName());
    char chosen[kMaxPathBytes + 1] = {};
    if (!askFolderPath(ed_.getFrame(), "Choose destination", scales.c_str(), chosen, sizeof chosen) || !chosen[0])
        return;
    const std::string folder = withSlash(chosen);
    // Collected after the dialog has closed, in the order of the scales and not of the clicks.
    // Without a list it stays empty.
    std::vector<int> selected;
    if (views::ScaleList* list = ed_.scaleList())
        for (int i = 0; i < engine().scaleReads().getNumScales(); ++i)
            if (list->isRowSelected(i)) selected.push_back(i);
    ed_.scaleFiles().saveScalesToFolder(folder, selected);
    // The setting is held by reference, so the chosen folder, with its closing slash, is where the
    // next dialog starts.
    scales = folder;
}

} // namespace zirade
