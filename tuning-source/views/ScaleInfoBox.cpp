#include "tuning-source/views/ScaleInfoBox.h"

#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDragContainer.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/DropFiles.h"
#include "tuning-source/views/ScaleInfoFields.h"

using namespace VSTGUI;

namespace zirade {

namespace {
constexpr int kHighlightTag = guiTag("kGUIScaleInfoHighlight");
static_assert(kHighlightTag == 748);
const std::initializer_list<const char*> kScaleFiles = {"RoredoRuzod", "tun", "scl"};
} // namespace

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
    for (EDLEntryPtr& e : scaleinfo::resetEntries(int(tag), index, now, saved, savedKeyMapped)) post(std::move(e));
}

void ScaleInfoBox::post(EDLEntryPtr entry) {
    if (entrySink)
        entrySink(std::move(entry));
    else if (plug)
        plug->pushEntry(std::move(entry));
}

void ScaleInfoBox::tellEditor(long tag, float value) {
    if (CControlListener* l = getListener()) {
        CTagUpdate message(tag, value);
        l->valueChanged(&message);
    }
}

// ---- drops ----

long ScaleInfoBox::onDragEnter(CDragContainer* drag, const CPoint&) {
    dragKind = dropfiles::filesWith(drag, kScaleFiles).size() == 1 ? 0 : -1;
    if (dragKind != 0) return kDropNone;
    tellEditor(kHighlightTag, 1.0f);
    return kDropCopy;
}

long ScaleInfoBox::onDragMove(CDragContainer*, const CPoint&) { return dragKind == 0 ? kDropCopy : kDropNone; }

void ScaleInfoBox::onDragLeave(CDragContainer*, const CPoint&) {
    dragKind = -1;
    tellEditor(kHighlightTag, 0.0f);
}

bool ScaleInfoBox::onDrop(CDragContainer* drag, const CPoint& where) {
    const int kind = dragKind;
    onDragLeave(drag, where);
    const std::vector<std::string> files = dropfiles::filesWith(drag, kScaleFiles);
    if (kind != 0 || files.empty()) return false;
    const int index = plug ? plug->getActiveScaleIndex() : 0;
    bool generated = false;
    if (ScaleRef scale = activeScale()) generated = scale.lock()->hasScaleCache();
    auto load = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
    load->index = index;
    load->sources.push_back(files.front());
    auto group = makeEDLGroupEntry();
    // A generated scale leaves its generator before it takes the file.
    if (generated)
        group->entries.push_back(
            makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kExitScaleCreatorCancel, index, -1, 0, 0, 1));
    group->entries.push_back(std::move(load));
    post(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    post(std::move(group));
    return true;
}

} // namespace zirade
