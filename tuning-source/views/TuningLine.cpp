#include "tuning-source/views/TuningLine.h"

namespace zirade {

TuningLine::TuningLine(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                       Plug* p, const LabelWidths* widths, const char* name)
    : SkeletonBox(size, listener, tag, font, name), plug(p), labelWidths(widths) {}

void TuningLine::refresh(bool full) {
    log.record("refresh", full);
    setDirty(true);
}

void TuningLine::setEditable(bool on) {
    log.record("setEditable", on);
    editable = on;
}

void TuningLine::setShowMacroAdjustments(bool on) {
    log.record("setShowMacroAdjustments", on);
    showMacroAdjustments = on;
    setDirty(true);
}

void TuningLine::setAttachedView(VSTGUI::CView* view) {
    log.record("setAttachedView", view != nullptr);
    attachedView = view;
}

void TuningLine::placeAttachedView() { log.record("placeAttachedView"); }

void TuningLine::releaseDrag() {
    log.record("releaseDrag");
    dragging = false;
}

} // namespace zirade
