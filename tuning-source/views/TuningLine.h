// The tuning line (and the generator's tuning line): the active scale's
// steps as markers on one line. Base of the line and circle graphs.
// Skeleton: a framed box that logs the editor's calls and keeps its settings.
// UI thread (or idle work under the view lock).
#pragma once

#include "tuning-source/views/LabelWidths.h"
#include "tuning-source/views/SkeletonBox.h"

namespace zirade {

class Plug;

class TuningLine : public SkeletonBox {
public:
    TuningLine(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font, Plug* plug,
               const LabelWidths* labelWidths, const char* className = "TuningLine");

    void refresh(bool full);
    void setEditable(bool on);
    bool isEditable() const { return editable; }
    void setShowMacroAdjustments(bool on);
    bool getShowMacroAdjustments() const { return showMacroAdjustments; }
    // The view placed against the line (its value text), re-placed with the line.
    void setAttachedView(VSTGUI::CView* view);
    bool hasAttachedView() const { return attachedView != nullptr; }
    void placeAttachedView();
    // True while a step marker is dragged.
    bool isDragging() const { return dragging; }
    // Ends a running drag.
    void releaseDrag();

    Plug* getPlug() const { return plug; }
    const LabelWidths* getLabelWidths() const { return labelWidths; }

protected:
    Plug* plug;
    const LabelWidths* labelWidths;
    VSTGUI::CView* attachedView = nullptr;
    bool editable = true;
    bool showMacroAdjustments = false;
    bool dragging = false;
};

} // namespace zirade
