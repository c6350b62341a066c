// Where the relayout puts the window's fixed views and the boxes of the main
// area, as plain rectangles from the view settings: the window plan (size,
// strip, overlay, keyboard, status line, undo/redo box) and the box table
// (page, graph type, table mode, layout mode, generator mode, drop list).
// Pure functions; any thread.
#pragma once

#include <vector>

namespace zirade {

struct BoxRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BoxRect&) const = default;
};

struct WindowInputs {
    float baseWidth = 992, baseHeight = 702;
    float stripHeight = 48;
    bool master = true;
    int layoutMode = 0; // 1: keyboard only
    bool mouseoverHelp = false;
};

struct WindowPlan {
    int width = 0, height = 0; // unzoomed
    int hideTooltips = 1;
    int stripShown = 0;         // the strip's height when it ends the overlay, else 0
    BoxRect frame, resize, overlay, keyboardBox, statusLine, undoRedoBox;
};

// The keyboard-only layout is this much lower than the full one.
inline constexpr int kKeyboardOnlyCut = 446;

WindowPlan planWindow(const WindowInputs& in);

struct BoxInputs {
    int layoutMode = 0;
    int page = 0;         // 0 scale, 1 macro, 2 graph
    int graphDisplay = 0; // 0 line, 1 circle
    bool tableMode = false;
    bool smallTuningLine = true;
    bool generatorLayout = false; // the active scale is driven by a generator
    int creatorDisplay = 0;
    bool dropList = false; // MIDI files wait to be processed
};

// One box: a new rectangle (whole, or only its bottom below its own top) and
// the value its tag takes (-1: left as it is).
struct BoxState {
    enum Place { kKeep, kWhole, kHeight };
    int tag = -1;
    Place place = kKeep;
    BoxRect rect;    // kWhole
    int height = 0;  // kHeight: bottom = top + height
    int shown = -1;
};

// In the order the relayout applies them; a layout mode other than 0 and 1
// gives none.
std::vector<BoxState> placeBoxes(const BoxInputs& in);

// The tuning-table container's and the table's bottoms inside their box.
struct TableHeights {
    int container = 0, table = 0;
};
TableHeights tuningTableHeights(bool tableMode, bool smallTuningLine);

} // namespace zirade
