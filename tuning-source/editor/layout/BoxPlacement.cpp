/*
 * Works out rectangles and visibility for the editor window from plain settings, without touching
 * a view. planWindow fixes the window size first and derives the edge-bound rectangles from it.
 * placeBoxes returns an ordered list of changes in which one box may appear twice, once for its
 * size and once for its visibility; whatever an entry leaves at its default is to stay as it is.
 * The table growth is shared with tuningTableHeights, so the box and its contents stretch
 * together.
 */
#include "tuning-source/editor/layout/BoxPlacement.h"

#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zirade {

namespace {

constexpr int kScaleInfoBox = guiTag("kGUIScaleInfoBox");
constexpr int kScaleListBox = guiTag("kGUIScaleListBox");
constexpr int kMacroListBox = guiTag("kGUIMacroListBox");
constexpr int kMacroSettingsBox = guiTag("kGUIMacroSettingsBox");
constexpr int kScaleStatsBox = guiTag("kGUIScaleStatsBox");
constexpr int kGeneratorListBox = guiTag("kGUIGeneratorListBox");
constexpr int kTuningTableBox = guiTag("kGUITuningTableBox");
constexpr int kTuningTableFrame = guiTag("kGUITuningTableFrame");
constexpr int kLineGraphBox = guiTag("kGUILineGraphBox");
constexpr int kCircleGraphBox = guiTag("kGUICircleGraphBox");
constexpr int kScaleCreatorBox = guiTag("kGUIScaleCreatorBox");
constexpr int kSmallTuningLineBox = guiTag("kGUISmallTuningLineBox");
constexpr int kKeyboardBox = guiTag("kGUIKeyboardBox");
constexpr int kProcessMIDIBox = guiTag("kGUIProcessMIDIBox");
constexpr int kShowCreatorDisplayMenu = guiTag("kGUIShowCreatorDisplayMenu");

// Added to each height that stretches in table mode: the box goes from 207 to 383, the frame from
// 178 to 354, and the small tuning line moves from 153 to 329. Changing it in one place only would
// pull them apart.
constexpr int kTableModeGrowth = 176;

// The two boxes each page shows; the other four page boxes are hidden.
struct PageBoxes {
    int first, second;
};
// Indexed by page, so the order must follow the page numbers 0, 1, 2.
constexpr std::array<PageBoxes, 3> kPageBoxes{{
    {kScaleInfoBox, kScaleListBox},
    {kMacroListBox, kMacroSettingsBox},
    {kScaleStatsBox, kGeneratorListBox},
}};
// Must name every box found in kPageBoxes: one missing here would not be hidden when another page
// is chosen.
constexpr std::array<int, 6> kAllPageBoxes{kScaleInfoBox, kScaleListBox, kMacroListBox,
                                           kMacroSettingsBox, kScaleStatsBox, kGeneratorListBox};

// Where the page's two boxes go: side by side at the top, or on the graph
// page around the graph (the circle graph takes the left half of both rows,
// the line graph the whole top row).
std::pair<BoxRect, BoxRect> pagePlaces(int page, int graphDisplay) {
    if (page == 2 && graphDisplay == 1) return {{504, 49, 976, 256}, {504, 272, 976, 479}};
    if (page == 2) return {{16, 272, 488, 479}, {504, 272, 976, 479}};
    return {{16, 49, 488, 256}, {504, 49, 976, 256}};
}

// Leaves the place at kKeep, so the entry changes visibility only and the box keeps its rectangle.
void show(std::vector<BoxState>& out, int tag, bool on) {
    BoxState b;
    b.tag = tag;
    b.shown = on ? 1 : 0;
    out.push_back(b);
}

} // namespace

WindowPlan planWindow(const WindowInputs& in) {
    WindowPlan p;
    const bool keyboardOnly = in.layoutMode == 1;
    p.width = int(in.baseWidth);
    p.height = int(in.baseHeight);
    // From 702, keyboard-only gives 256 and the help strip gives 750. Without master the base
    // height stands, so a shown strip takes its room from the overlay instead of lengthening the
    // window.
    if (in.master) {
        if (keyboardOnly) p.height -= kKeyboardOnlyCut;
        else if (in.mouseoverHelp) p.height += int(in.stripHeight);
    }
    p.hideTooltips = keyboardOnly || !in.mouseoverHelp ? 1 : 0;
    const int w = p.width, h = p.height;
    // Truncated just as in the height above, so the two cancel: 750 - 48 puts the overlay's bottom
    // back at 702.
    p.stripShown = in.mouseoverHelp && !keyboardOnly ? int(in.stripHeight) : 0;
    p.frame = {0, 0, w, h};
    p.resize = {w - 18, h - 18, w, h};
    // A window smaller than the header would turn the overlay inside out.
    BoxRect overlay{0, 32, w, h - p.stripShown};
    // Swapping keeps the edges in order: at a height of 20 without a strip, top 32 and bottom 20
    // become 20 and 32.
    if (overlay.right < overlay.left) std::swap(overlay.left, overlay.right);
    if (overlay.bottom < overlay.top) std::swap(overlay.top, overlay.bottom);
    p.overlay = overlay;
    // Both layouts have a keyboard 160 high. The keyboard-only one sits 446 higher (495 to 49),
    // which is kKeyboardOnlyCut, and the status line below moves by the same amount.
    p.keyboardBox = keyboardOnly ? BoxRect{16, 49, w - 16, 209} : BoxRect{16, 495, w - 16, 655};
    p.statusLine = keyboardOnly ? BoxRect{16, 210, w - 16, 257} : BoxRect{16, 656, w - 16, 703};
    p.undoRedoBox = keyboardOnly ? BoxRect{222, 0, 292, 33} : BoxRect{0, 0, 70, 33};
    return p;
}

TableHeights tuningTableHeights(bool tableMode, bool smallTuningLine) {
    const int t = tableMode ? kTableModeGrowth : 0;
    // Without the small tuning line, the table and its container take over its room. In table mode
    // that gives 354 and 329, the very edges placeBoxes gives the line; with the line shown they
    // end at 330 and 305.
    const int g = smallTuningLine ? 0 : 24;
    return {154 + g + t, 129 + g + t};
}

std::vector<BoxState> placeBoxes(const BoxInputs& in) {
    std::vector<BoxState> out;
    if (in.layoutMode == 1) {
        show(out, kKeyboardBox, true);
        for (int tag : {kScaleInfoBox, kScaleListBox, kScaleStatsBox, kGeneratorListBox, kMacroListBox,
                        kMacroSettingsBox, kTuningTableBox, kProcessMIDIBox, kLineGraphBox, kCircleGraphBox,
                        kScaleCreatorBox})
            show(out, tag, false);
        return out;
    }
    if (in.layoutMode != 0) return out;

    const int t = in.tableMode ? kTableModeGrowth : 0;
    BoxState box;
    box.tag = kTuningTableBox;
    box.place = BoxState::kHeight;
    box.height = 207 + t;
    // Pushed with shown still -1: whether the table box is visible is decided by a later entry for
    // the same tag.
    out.push_back(box);
    box.tag = kTuningTableFrame;
    box.height = 178 + t;
    out.push_back(box);
    BoxState line;
    line.tag = kSmallTuningLineBox;
    line.place = BoxState::kWhole;
    line.rect = in.tableMode ? BoxRect{0, 329, 960, 354} : BoxRect{0, 153, 960, 178};
    out.push_back(line);

    // In table mode the keyboard gives way only while the stretched table is what shows; the
    // creator, the graph page and the drop list each bring it back.
    show(out, kKeyboardBox,
         !in.tableMode || (in.generatorLayout && in.creatorDisplay == 0) || in.page == 2 || in.dropList);

    // Keeps the lookups in kPageBoxes within the array: page 7 gets the boxes of page 2.
    const int page = std::clamp(in.page, 0, 2);
    const auto [firstPlace, secondPlace] = pagePlaces(page, in.graphDisplay);
    for (int tag : kAllPageBoxes)
        if (tag != kPageBoxes[std::size_t(page)].first && tag != kPageBoxes[std::size_t(page)].second)
            show(out, tag, false);
    BoxState first;
    first.tag = kPageBoxes[std::size_t(page)].first;
    first.place = BoxState::kWhole;
    first.rect = firstPlace;
    first.shown = 1;
    out.push_back(first);
    // The copy brings along kWhole and shown = 1, so only the tag and the rectangle differ.
    BoxState second = first;
    second.tag = kPageBoxes[std::size_t(page)].second;
    second.rect = secondPlace;
    out.push_back(second);

    // Table, creator and MIDI box exclude one another. A generator scale on page 0 shows the
    // creator at creatorDisplay 0 and the table at 1, while a waiting drop list hides both and
    // shows the MIDI box on any page.
    show(out, kTuningTableBox,
         in.page != 2 && !in.dropList && (!in.generatorLayout || in.creatorDisplay == 1));
    show(out, kScaleCreatorBox, in.page != 2 && !in.dropList && in.generatorLayout && in.creatorDisplay == 0);
    show(out, kProcessMIDIBox, in.dropList);
    show(out, kShowCreatorDisplayMenu, in.generatorLayout);
    show(out, kLineGraphBox, in.page == 2 && in.graphDisplay == 0);
    show(out, kCircleGraphBox, in.page == 2 && in.graphDisplay == 1);
    return out;
}

} // namespace zirade
