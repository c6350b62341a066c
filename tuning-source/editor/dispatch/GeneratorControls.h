// The scale generator's controls of the tag dispatch: the parameter cells
// (100000 + 1000 c + p, applied at once; the gesture's end makes the undo
// step), their menu buttons (1000000 + ...) and step arrows (2000000 + ...),
// the parameter menu's choice and the generator box's MIDI menu.
// UI thread, inside the dispatch frame (worker held).
#pragma once

#include "tuning-source/editor/dispatch/ControlPart.h"

#include <string>
#include <vector>

namespace zirade {

class PlugEd;
class WorkerHold;

class GeneratorControls {
public:
    explicit GeneratorControls(PlugEd& editor) : ed_(editor) {}

    PartOutcome handle(int tag, double value, WorkerHold& hold);

    // The number a step arrow moves to from cur among the menu's titles
    // (value -1 next, -2 previous); false at either end or when cur is not listed.
    static bool steppedValue(const std::vector<std::string>& titles, int cur, int direction, int& out);

private:
    using Handler = PartOutcome (GeneratorControls::*)(int tag, double value, WorkerHold& hold);
    struct Row {
        int first, last;
        Handler handler;
    };
    static const Row kRows[];

    PartOutcome cell(int tag, double v, WorkerHold& hold);
    PartOutcome menuButton(int tag, double v, WorkerHold& hold);
    PartOutcome arrows(int tag, double v, WorkerHold& hold);
    PartOutcome menuChoice(int tag, double v, WorkerHold& hold);
    PartOutcome midiMenu(int tag, double v, WorkerHold& hold);

    void apply(int paramTag, double v1, double v2);
    std::vector<std::string> menuTitles(int generator, int param) const;

    PlugEd& ed_;
};

} // namespace zirade
