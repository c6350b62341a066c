// What a press on the circle graph does, decided from the pointer's place
// and the buttons before any marker is touched. Pure; GUI thread callers.
#pragma once

#include "tuning-source/views/CircleGeometry.h"

namespace zirade::circle {

enum class PressAction {
    OpenInnerMenu,   // kGUICircleGraphInner 1
    ShowHarmonics,   // kCircleGraphInner 0
    ShowRuler,       // kCircleGraphInner 1
    ShowReference,   // kCircleGraphInner 2
    InsertStep,      // kind 36, then the table's single-line insertion
    ClearHarmonics,  // every step's harmonics off
    ToggleHarmonics, // the step at the band's angle
    Consumed,        // nothing happens
    StepPress,       // the tuning line's press: pick the step, start the drag
};

struct PressInput {
    long buttons = 0;          // the GUI library's bits (left 2, right 8, alternate 64, context 128, double 1024)
    bool onName = false;       // the caption's reference name
    bool onHarmonics = false;  // "HARMONICS"
    bool onUnits = false;      // the unit name
    bool inBottomStrip = false;
    bool dotUnderPointer = false;
    bool resetHeld = false;    // the editor's reset modifier
    float distance = 0;        // from the centre
    float dotSize = 6;
    int innerMode = 0;
    bool generatorDriven = false;
};

PressAction pressAction(const PressInput& in);

// Tag of the value typed at a step's label (2000 + step as ratios, 5000 +
// step in units), or -1 when entry is refused: outside the interval labels
// or for the tonic.
long labelEntryTag(int labelMode, int step, bool asUnits);

} // namespace zirade::circle
