// The views of an open editor that other editor code addresses, as the element
// factory keeps them. Non-owning: the frame owns the views; all null while the
// editor is closed. GUI thread (or the idle work under the view lock).
#pragma once

class nTableContainer;
class nToolTips;
class nQuexTuningControlText;

namespace zirade {

class ScaleInfoBox;
class Keyboard;
class TuningLine;
class LineGraph;
class CircleGraph;
class GraphTooltip;

struct ChildViews {
    ScaleInfoBox* scaleInfoBox = nullptr;
    nTableContainer* tuningTableContainer = nullptr;
    nTableContainer* macroListContainer = nullptr;
    nTableContainer* macroStepListContainer = nullptr;
    nTableContainer* macroDiscreteListContainer = nullptr;
    nTableContainer* scaleListContainer = nullptr;
    nTableContainer* generatorListContainer = nullptr;
    nTableContainer* exportLocationContainer = nullptr;
    nTableContainer* macroPrimeTableContainer = nullptr;
    nTableContainer* setupPrimeTableContainer = nullptr;
    nToolTips* connectionStatusLine = nullptr;
    nToolTips* macroInfoLine = nullptr;
    Keyboard* keyboard = nullptr;
    TuningLine* tuningLine = nullptr;
    TuningLine* creatorTuningLine = nullptr;
    LineGraph* lineGraph = nullptr;
    CircleGraph* circleGraph = nullptr;
    GraphTooltip* graphTooltip = nullptr;
    nQuexTuningControlText* periodText = nullptr;

    void clear() { *this = ChildViews{}; }
};

} // namespace zirade
