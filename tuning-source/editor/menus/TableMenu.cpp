// The tuning-table menu and the sections the graph and scale-parameter menus
// share: macro display, snap and scale commands, approximate scale, MIDI-file
// conversion and macro assignment.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroAssignmentMenu.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// Fills the tuning-table menu by running section builders one after another, each appending to the
// menu it is given. Because the sections take the menu as a parameter, other menus can use them
// too, and the scale section adds its snap block only for the graph menu. A scale number of -1
// stands for the active scale and is resolved in each section. Commands that don't apply to the
// scale's present state are mostly greyed, while whole sections are left out when there is no
// scale or it has a scale cache.
constexpr int kMaxScales = 128;

// A scale's ratios above the tonic in stored order, the period last.
std::vector<Ratio> stepRatios(const ScaleRef& s) {
    const int n = s->getSize();
    std::vector<Ratio> out;
    // The clamp matters because a negative size converted to size_t would ask for an enormous
    // reserve.
    out.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out.emplace_back(s->stepNum(i), s->stepDen(i));
    return out;
}

bool sameRatio(const Ratio& a, const Ratio& b) {
    // Compares the terms first, then the values, so 3/2 and 6/4 count as the same ratio.
    return (a.num == b.num && a.den == b.den) || std::fabs(a.value() - b.value()) < 1e-6;
}

} // namespace

// Only -1 is translated; any other number passes unchecked, so callers test the ScaleRef they get
// for it.
int EditorMenus::resolveScale(int scale) const { return scale == -1 ? ed_.engine().scaleReads().getActiveScaleIndex() : scale; }

void EditorMenus::buildTableMenu(int scale) {
    COptionMenu* menu = staticMenu(guiTag("kTableMenu"));
    if (!menu) return;
    // Without this, each opening would append a second set of sections.
    emptyMenu(menu);
    addTitle(menu, "---DISPLAY---");
    addMacroDisplayMenu(menu, scale);
    addScaleMenuSection(menu, scale);
    addMidiMenuSection(menu, scale);
    addMacroMenuSection(menu, scale);
}

void EditorMenus::addMacroDisplayMenu(COptionMenu* menu, int scale) {
    if (!menu) return;
    EngineFace& engine = ed_.engine();
    // The temporary from lockGlobalMacros ends with this statement, before the scale is fetched.
    // The scale's own macros are only asked when there are no global ones.
    bool anyMacro = engine.readouts().lockGlobalMacros()->count() > 0;
    if (!anyMacro)
        if (ScaleRef s = engine.scaleReads().getScale(resolveScale(scale))) anyMacro = s->macros.count() > 0;
    ValueMenu* sub = newMenu(guiTag("kTableMenuMacroDisplay"), kOwnChecks);
    for (const char* t : {"Absolute", "Difference"}) sub->setEntryEnabled(addEntry(sub, t), anyMacro);
    checkSingle(sub, ed_.viewSettings().macroAdjustmentDisplayDifference.load() ? 1 : 0);
    addSubMenu(menu, sub, "Display macro adjustments as");
}

void EditorMenus::addScaleMenuSection(COptionMenu* menu, int scale) {
    if (!menu) return;
    ScaleRef s = ed_.engine().scaleReads().getScale(resolveScale(scale));
    if (!s || s->hasScaleCache()) return;
    const ViewSettings& view = ed_.viewSettings();
    if (menu == staticMenu(guiTag("kGraphMenu"))) {
        addTitle(menu, "---SNAP---");
        const long snap = addEntry(menu, "Enable snap");
        if (view.alwaysSnap.load()) checkMultiple(menu, snap);
        ValueMenu* source = newMenu(guiTag("kGraphMenuSnapSource"), kOwnChecks);
        addEntry(source, "Harmonics");
        addEntry(source, measureName());
        addEntry(source, "Reference Scale");
        // The setting is used directly as an entry position, so the three sources above must keep
        // their order.
        checkSingle(source, view.snapSource.load());
        addSubMenu(menu, source, "Snap to");
    }
    addTitle(menu, "---SCALE---");

    const int n = s->getSize();
    // The scale is in order when no value is below 1.0 and none is lower than the one before;
    // equal neighbours pass. Values 1.25, 1.2, 2.0 are out of order at index 1. A size of 1 leaves
    // just the period to test.
    bool outOfOrder = false, unmapped = false;
    if (n == 1) outOfOrder = s->periodValue() < 1.0;
    else if (n > 1) outOfOrder = s->stepValue(0) < 1.0;
    // Stops as soon as both answers are known. Step 0 isn't asked for its keys, so it can't enable
    // the delete command.
    for (int i = 1; i < n && !(outOfOrder && unmapped); ++i) {
        if (!outOfOrder) {
            const double here = s->stepValue(i);
            outOfOrder = s->stepValue(i - 1) > here || here < 1.0;
        }
        if (!unmapped) unmapped = s->keysMappedToStep(i).empty();
    }
    std::vector<Ratio> sorted = stepRatios(s);
    // The tonic isn't among the stored ratios; adding 1/1 lets a step equal to it count as a
    // duplicate.
    sorted.emplace_back(1.0, 1.0);
    // Sorting brings equal pitches side by side, so comparing neighbours is enough. The period
    // takes part, so a 2/1 step in a 2/1 period is found.
    std::sort(sorted.begin(), sorted.end(), [](const Ratio& a, const Ratio& b) { return a.value() < b.value(); });
    bool duplicates = false;
    for (std::size_t i = 1; i < sorted.size() && !duplicates; ++i) duplicates = sameRatio(sorted[i - 1], sorted[i]);

    menu->setEntryEnabled(addEntry(menu, "Rearrange scale in increasing pitch order"), outOfOrder);
    menu->setEntryEnabled(addEntry(menu, "Delete unmapped steps"), unmapped);
    menu->setEntryEnabled(addEntry(menu, "Delete duplicate steps"), duplicates);
    addEntry(menu, "Invert scale");
    addApproximateScaleMenu(menu);
}

// Offers scales smaller than the active one, whichever scale the surrounding menu was opened for.
// With 12 steps active, a 7-step scale is listed and another 12-step one isn't. Without an active
// scale the size is 0 and the sub-menu ends up greyed.
void EditorMenus::addApproximateScaleMenu(COptionMenu* menu) {
    if (!menu) return;
    EngineFace& engine = ed_.engine();
    const int active = engine.scaleReads().getActiveScaleIndex();
    ScaleRef activeScale = engine.scaleReads().getActiveScale();
    const int size = activeScale ? activeScale->getSize() : 0;
    ValueMenu* sub = newMenu(guiTag("kApproximateMenu"), kNoChecks);
    const int count = engine.scaleReads().getNumScales();
    for (int i = 0; i < count; ++i) {
        if (i == active) continue;
        ScaleRef s = engine.scaleReads().getScale(i);
        if (!s || s->getSize() >= size) continue;
        MenuEntryValue value;
        // Skipped scales make positions and scale numbers differ, so the entry carries the number:
        // with scale 0 active, scale 1 can sit at position 0.
        value.index = i;
        addEntry(sub, scaleTitle(i), &value);
    }
    const bool empty = sub->getNbEntries() == 0;
    const long at = addSubMenu(menu, sub, "Approximate scale");
    if (empty) menu->setEntryEnabled(at, false);
}

void EditorMenus::addMidiMenuSection(COptionMenu* menu, int scale) {
    if (!menu) return;
    EngineFace& engine = ed_.engine();
    const int count = engine.scaleReads().getNumScales();
    addTitle(menu, "---MIDI---");
    // Creating a subset needs room for another scale, so the entry is greyed once 128 exist.
    menu->setEntryEnabled(addEntry(menu, "Create subset from MIDI files..."), count < kMaxScales);
    // Conversion needs a second scale, so with fewer than two the sub-menus are left out.
    if (count < 2) return;
    const int own = resolveScale(scale);
    auto scaleMenu = [&](int tag, const char* title) {
        ValueMenu* sub = newMenu(tag, kNoChecks);
        for (int i = 0; i < count; ++i) {
            MenuEntryValue value;
            value.index = i;
            const long at = addEntry(sub, scaleTitle(i), &value);
            // The scale itself stays listed but greyed, so here the positions still match the
            // scale numbers.
            if (i == own) sub->setEntryEnabled(at, false);
        }
        addSubMenu(menu, sub, title);
    };
    scaleMenu(guiTag("kConvertMidiToMenu"), "Convert MIDI files to scale...");
    scaleMenu(guiTag("kConvertMidiFromMenu"), "Convert MIDI files from scale...");
}

void EditorMenus::addMacroMenuSection(COptionMenu* menu, int scale) {
    if (!menu) return;
    const int index = resolveScale(scale);
    ScaleRef s = ed_.engine().scaleReads().getScale(index);
    if (!s || s->hasScaleCache()) return;
    addTitle(menu, "---MACRO---");
    TuningTable* table = ed_.tuningTable();
    if (!table) return;
    // The result is used as the position of the first create entry; a negative one ends the
    // section.
    const long create = buildMacroAssignmentMenu(table, menu, false, 2, index, false);
    if (create < 0) return;
    const int n = s->getSize();
    bool unchanged = true;
    // Stops at the first edited step. A scale of size 0 counts as unchanged.
    for (int i = 0; i < n && unchanged; ++i) unchanged = s->isStepUnchanged(i);
    if (!unchanged) return;
    // Nothing edited: nothing to make a macro of.
    for (long at = create; at < menu->getNbEntries() && at <= create + 1; ++at) {
        // Greys the entry at create and the next one, if the menu reaches that far, along with
        // what their sub-menus hold.
        menu->setEntryEnabled(at, false);
        disableMenuEntries(menu->getSubMenu(at));
    }
}

} // namespace zirade
