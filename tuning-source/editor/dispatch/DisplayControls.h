// The graph and display controls of the tag dispatch: the graph menu and its
// harmonics choices, graph type, inner ring, labels and reference scale, the
// page selector, the display menu (ratios or interval measure, cents or
// commas, layout, manual), the comma presets and the MIDI-learn tags.
// One table of tags. UI thread, inside the dispatch frame (worker held).
#pragma once

#include "tuning-source/editor/dispatch/ControlPart.h"

#include <functional>
#include <string>

namespace zirade {

class PlugEd;
class WorkerHold;

class DisplayControls {
public:
    explicit DisplayControls(PlugEd& editor) : ed_(editor) {}

    PartOutcome handle(int tag, double value, WorkerHold& hold);

    // Raised while a graph-menu entry goes to the table menu's handler, which
    // then reads the entry of the graph menu.
    bool forwardingGraphMenu() const { return forwardingGraphMenu_; }
    // Opens the manual; the frame's help viewer unless a test gives its own.
    std::function<bool(const std::string& path)> openHelp;
    // The manual's path (the bundle's resources).
    std::function<std::string()> manualPath;

private:
    using Handler = PartOutcome (DisplayControls::*)(int tag, double value, WorkerHold& hold);
    struct Row {
        int tag;
        Handler handler;
    };
    static const Row kRows[];

    PartOutcome graphMenuOpen(int, double v, WorkerHold& hold);
    PartOutcome graphMenu(int, double v, WorkerHold&);
    PartOutcome snapSource(int, double v, WorkerHold&);
    PartOutcome harmonics(int, double v, WorkerHold&);
    PartOutcome harmonicType(int, double v, WorkerHold&);
    PartOutcome autoShow(int, double v, WorkerHold&);
    PartOutcome harmonicsNoneAll(int, double v, WorkerHold&);
    PartOutcome harmonicsRange(int, double v, WorkerHold&);
    PartOutcome harmonicsPrimes(int, double v, WorkerHold&);
    PartOutcome harmonicSelect(int, double v, WorkerHold&);
    PartOutcome labels(int tag, double v, WorkerHold&);
    PartOutcome centsScale(int, double v, WorkerHold&);
    PartOutcome refScale(int, double v, WorkerHold&);
    PartOutcome refScaleMenuOpen(int, double v, WorkerHold& hold);
    PartOutcome innerMenuOpen(int, double v, WorkerHold& hold);
    PartOutcome inner(int, double v, WorkerHold&);
    PartOutcome valueDisplayToggle(int, double v, WorkerHold&);
    PartOutcome menuOpen(int tag, double v, WorkerHold& hold);
    PartOutcome creatorDisplay(int tag, double v, WorkerHold&);
    PartOutcome graphType(int tag, double v, WorkerHold&);
    PartOutcome page(int, double v, WorkerHold&);
    PartOutcome learn(int, double v, WorkerHold&);
    PartOutcome cancelLearn(int, double v, WorkerHold&);
    PartOutcome displayMenuOpen(int, double v, WorkerHold& hold);
    PartOutcome displayMenu(int, double v, WorkerHold&);
    PartOutcome valueOrMeasure(int tag, double v, WorkerHold&);
    PartOutcome commaRatio(int, double v, WorkerHold&);

    void send(int tag, double value);
    void refreshHarmonics(int first, int kind);
    void graphsTakeSettings();
    void setCommas(double num, double den);
    void popup(int menuTag, WorkerHold& hold);

    PlugEd& ed_;
    bool forwardingGraphMenu_ = false;
};

} // namespace zirade
