#include "tuning-source/views/ScaleInfoBox.h"

#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/ScaleInfoFields.h"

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

void ScaleInfoBox::resetField(long tag) {
    ScaleRef scale = activeScale();
    if (!scale) return;
    scaleinfo::Values now, saved;
    bool savedKeyMapped = false;
    {
        auto held = scale.lock();
        const ScaleDefinition& s = held->savedDefinition();
        now = {held->periodNum(), held->periodDen(), held->getSize(), held->getMapSize(),
               held->getTonicKey(), held->getRefKey(), held->getRefFreq()};
        saved = {s.period.num, s.period.den, s.octsize, s.mapsize, s.tonickey, s.refkey, s.reffreq};
        savedKeyMapped = held->stepOfKey(s.refkey) >= 0;
    }
    const int index = plug ? plug->getActiveScaleIndex() : 0;
    for (EDLEntryPtr& e : scaleinfo::resetEntries(int(tag), index, now, saved, savedKeyMapped)) {
        if (entrySink)
            entrySink(std::move(e));
        else if (plug)
            plug->pushEntry(std::move(e));
    }
}

} // namespace zirade
