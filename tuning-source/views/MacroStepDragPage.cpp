/*
 * Turns tuning-table steps dropped on the page into one grouped entry for the selected macro. The
 * drag callbacks hand their work to the shared drag state, passing it the entry port on enter,
 * leave and drop. A drop then finds the macro and scale through the port, converts the steps to
 * items, reads the macro's mode under the list lock, and pushes the group once that lock is
 * released.
 */
#include "tuning-source/views/MacroStepDragPage.h"

#include <cstring>
#include <mutex>

#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade {

namespace {

constexpr int kDragPageHighlight = guiTag("kGUIMacroSettingsHighlight");
// The mode that limits the macro to chosen steps.
constexpr int kSelectStepsMode = 2;

} // namespace

MacroStepDragPage::MacroStepDragPage(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                                     VSTGUI::CColor fill, EngineFace* p, VSTGUI::CControlListener* l)
    : nPage(size, frame, tag, pageNumber, nullptr, fill),
      engine(p),
      listener(l),
      port_(std::make_unique<MacroEntryPort>(p, l, this)),
      drag_(kDragPageHighlight) {}

bool MacroStepDragPage::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MacroStepDragPage") == 0) || nPage::isTypeOf(type);
}

void MacroStepDragPage::setEntryPort(std::unique_ptr<MacroEntryPort> port) {
    // A null port is ignored, so the port made in the constructor stays and the drag callbacks can
    // dereference it unchecked.
    if (port) port_ = std::move(port);
}

long MacroStepDragPage::onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint&) {
    return drag_.enter(drag, *port_);
}

void MacroStepDragPage::onDragLeave(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) { drag_.leave(*port_); }

long MacroStepDragPage::onDragMove(VSTGUI::CDragContainer*, const VSTGUI::CPoint&) { return drag_.move(); }

bool MacroStepDragPage::onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint&) {
    const TuningTableDrag dropped = drag_.drop(drag, *port_);
    // Every path returns true, including those that push nothing.
    if (dropped.arrays.empty()) return true;
    const int combined = port_->selectedMacro();
    if (combined < 0 || combined >= 2 * kNumMacros) return true;
    // Combined indices count the global macros first, then those of the active scale: 3 is index 3
    // with scale -1, and kNumMacros + 3 is index 3 of the active scale.
    const int index = combined % kNumMacros;
    const int scale = combined >= kNumMacros ? port_->activeScaleIndex() : -1;
    // Step 0 (the tonic) and steps beyond the scale are left out; step n is item n - 1.
    const int count = port_->activeStepCount();
    std::vector<int32_t> items;
    // Only the last array of the drag is used. With 12 active steps, dropped steps 0, 7, 12 and 13
    // leave items 6 and 11.
    for (int n : dropped.arrays.back())
        if (n >= 1 && n <= count) items.push_back(n - 1);
    if (items.empty()) return true;

    int mode = -1;
    {
        // The list may have changed since the selection was read, so the index is checked again
        // under the lock. Only the mode is copied out, and the lock ends with this block, before
        // anything is pushed.
        MacroListRef ref = port_->macroList(scale);
        if (!ref) return true;
        LockedMacros held = ref.lock();
        if (index >= held->count() || !held->at(index)) return true;
        mode = held->at(index)->randomMode;
    }
    auto group = makeEDLGroupEntry();
    // The mode change goes into the group ahead of the steps, and is left out when the macro is
    // already in that mode.
    if (mode != kSelectStepsMode) {
        auto setting = std::make_unique<MacroParamEDLEntry>(scale, index, guiTag("kMacroRandomMode"),
                                                            double(kSelectStepsMode));
        setting->update = 1;
        group->entries.push_back(std::move(setting));
    }
    auto steps = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRandomStepDrop, scale, index, 0.0, 0.0, 0, 0, 0);
    steps->update = 1;
    auto mod = std::make_unique<MacroStepMod>();
    mod->steps = std::move(items);
    steps->ratioMods.push_back(std::move(mod));
    group->entries.push_back(std::move(steps));
    port_->push(std::move(group));
    return true;
}

} // namespace zirade
