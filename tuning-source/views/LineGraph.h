// The line graph: the active scale's steps, the reference scale and the
// harmonics on a zoomable line, with a grid in interval-measure units.
// Skeleton: a framed box that logs the editor's calls and keeps its settings
// and view state. UI thread (or idle work under the view lock).
#pragma once

#include <vector>

#include "tuning-source/views/Harmonic.h"
#include "tuning-source/views/TuningLine.h"

struct JsonNode;

namespace zirade {

class GraphTooltip;

class LineGraph : public TuningLine {
public:
    LineGraph(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font, Plug* plug,
              const LabelWidths* labelWidths, std::vector<Harmonic>* harmonics);

    // The tooltip the graph feeds; null until the layout links one.
    void setTooltip(GraphTooltip* t) { tooltip = t; }
    GraphTooltip* getTooltip() const { return tooltip; }

    void setHarmonicsFollowAdjustments(bool on);
    bool getHarmonicsFollowAdjustments() const { return harmonicsFollowAdjustments; }
    // Middle line: 0 interval-measure scale, 1 harmonics.
    void setMiddleLineMode(int mode);
    int getMiddleLineMode() const { return middleLineMode; }
    void setShowUnitsRuler(bool on);
    bool getShowUnitsRuler() const { return showUnitsRuler; }
    // Drags adjust finely unless the modifier is held.
    void setFineByDefault(bool on);
    bool getFineByDefault() const { return fineByDefault; }
    void setMarkedSteps(const std::vector<int>& steps);
    const std::vector<int>& getMarkedSteps() const { return markedSteps; }
    void setHarmonicsPending();
    void resetZoom();
    // The spacing, in interval-measure units, of the grid last drawn.
    double gridUnits() const { return grid; }

    // "LineGraph" {"scroll", "zoom"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    float getScroll() const { return scroll; }
    float getZoom() const { return zoom; }
    std::vector<Harmonic>* getHarmonics() const { return harmonics; }

private:
    std::vector<Harmonic>* harmonics;
    GraphTooltip* tooltip = nullptr;
    std::vector<int> markedSteps;
    double grid = 100.0;
    float scroll = 0.0f;
    float zoom = 1.0f;
    int middleLineMode = 0;
    bool harmonicsFollowAdjustments = false;
    bool showUnitsRuler = false;
    bool fineByDefault = false;
};

} // namespace zirade
