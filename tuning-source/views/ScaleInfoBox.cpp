#include "tuning-source/views/ScaleInfoBox.h"

namespace zirade {

ScaleInfoBox::ScaleInfoBox(const VSTGUI::CRect& size, VSTGUI::CFrame*, long tag, int page,
                           VSTGUI::CControlListener* listener, PlugEd* ed, Plug* p, ActiveScaleFn activeScale,
                           const TTFont* f)
    : SkeletonBox(size, listener, tag, f, "ScaleInfoBox"),
      pageNumber(page),
      editor(ed),
      plug(p),
      scaleSource(std::move(activeScale)) {}

void ScaleInfoBox::setTagValue(long tag, float value) {
    log.record("setTagValue", tag, value);
    fields[tag] = value;
    setDirty(true);
}

float ScaleInfoBox::getTagValue(long tag) const {
    const auto it = fields.find(tag);
    return it == fields.end() ? 0.0f : it->second;
}

void ScaleInfoBox::updateFields() {
    log.record("updateFields");
    setDirty(true);
}

} // namespace zirade
