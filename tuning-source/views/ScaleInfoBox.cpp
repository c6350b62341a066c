/*
 * Shows the active scale's main properties as a page of value fields and turns reset clicks and
 * file drops into edit entries. The constructor builds the child fields, then fill copies a
 * snapshot, taken by read under the scale's lock, into their values and defaults; updateFields
 * repeats that fill later. Changes to the scale go the other way, through post, to the entry sink
 * or the engine's edit log, so this code does not alter the scale directly. Two rows have a first
 * field as wide as its text, and drawing refits them first, guarded by the atomics for pressed and
 * fitting.
 */
#include "tuning-source/views/ScaleInfoBox.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDragContainer.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/DropFiles.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ScaleInfoFields.h"
#include "tuning-source/views/TuningDragAmounts.h"

using namespace VSTGUI;

namespace zirade {

namespace {
// The assertions stop the build if a tag name ever yields another number.
constexpr int kHighlightTag = guiTag("kGUIScaleInfoHighlight");
static_assert(kHighlightTag == 748);
constexpr int kLinkTag = guiTag("kLinkTonicKey");
static_assert(kLinkTag == 573);
const std::initializer_list<const char*> kScaleFiles = {"RoredoRuzod", "tun", "scl"};

constexpr uint32_t kCaptionColour = 0xff808080;
constexpr uint32_t kValueColour = 0xff8bafc6;
constexpr uint32_t kHighlightColour = 0xff4ca0df;
constexpr uint32_t kIconColour = 0x424242;
constexpr float kLeft = 116;
constexpr double kMapStartIconRaise = 3;
constexpr double kRefIconLower = 2;

float textWidth(const TTFont* font, float size, const char* text) {
    float w = 0;
    measureText(font, size, text, &w, nullptr);
    return w;
}

// Maps 20 octaves down to 20 octaves up onto 0..1, with 1/1 in the middle. For 2/1, log2 is 1, so
// the result is (1 / 20 + 1) / 2 = 0.525. A zero denominator counts as ratio 1, and a ratio that
// is negative, zero or not a number also gives 0.5.
double ratioNormalized(double num, double den) {
    const double r = den != 0 ? num / den : 1.0;
    if (!(r > 0)) return 0.5;
    return (std::log2(r) / 20.0 + 1.0) / 2.0;
}

// Linear from 0.001 Hz at 0 to 22000 Hz at 1, so 440 Hz lands at about 0.02.
float freqNormalized(double hz) { return float((hz - 0.001) / 21999.999); }

// The saved value becomes the field's default and the current one its value. A missing field is
// skipped.
void setBoth(CControl* c, float value, float saved) {
    if (!c) return;
    c->setDefaultValue(saved);
    c->setValue(value);
    c->setDirty(true);
}

} // namespace

ScaleInfoBox::ScaleInfoBox(const CRect& size, CFrame* frame, long tag, int page, CControlListener* l, PlugEd* ed,
                           EngineFace* p, ActiveScaleFn activeScale, const TTFont* f)
    : nPage(size, frame, tag, page),
      editor(ed),
      engine(p),
      listener(l),
      scaleSource(std::move(activeScale)),
      font(f) {
    setTransparency(true);
    // The fields must exist before fill, which skips null ones. This first fill leaves out the key
    // lists; updateFields turns them on.
    buildFields(l);
    fill(false);
}

bool ScaleInfoBox::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ScaleInfoBox") == 0) || nPage::isTypeOf(type);
}

// Lays the rows out from top to bottom, with captions ending at 110 and values starting at kLeft.
// The pointers kept in `fields` are what fill, fitRow and the lookups use later.
void ScaleInfoBox::buildFields(CControlListener* l) {
    iWidgetEditor* we = widgetEditorOf(l);
    const int fs = int(widgets::standardFontSize);
    auto caption = [&](double top, double bottom, const char* text) {
        auto* label = new CStaticTextLabel(CRect(0, top, 110, bottom), text, font, 2, fs, kCaptionColour);
        label->setMouseEnabled(false);
        addView(label);
    };
    // Returns the label without adding it, because the caller keeps the pointer: fitRow has to
    // move this label when the field before it changes width.
    auto equals = [&](double left, double top) {
        const float w = textWidth(font, 12, " = ");
        auto* label = new CStaticTextLabel(CRect(left, top, left + w, top + 20), " = ", font, 1, 12, kHighlightColour);
        label->setMouseEnabled(false);
        return label;
    };
    auto valueText = [&](const CRect& r, long tag, double coarse, double fine, float step, int positions) {
        return new CTTText(r, l, tag, we, font, 0, fs, kValueColour, false, coarse, fine, kHighlightColour, step,
                           positions, true);
    };

    caption(4, 24, "DESCRIPTION  :");
    fields.description = new CMultiLineNameTTText(CRect(kLeft, 4, 465, 64), l, tags::kScaleInfo, we, font, fs, 3);
    addView(fields.description);

    // The period row: the ratio, " = ", the logarithmic value.
    const TuningDragAmounts drag = currentTuningDragAmounts();
    caption(68, 88, "PERIOD  :");
    // "2/1" is just a starting width. It is measured at kFitTextSize, the size fitRow measures
    // with, so a period that reads "2/1" needs little or no correction.
    const float periodWidth = textWidth(font, kFitTextSize, "2/1");
    fields.period = new CTuningTTText(CRect(kLeft, 68, kLeft + periodWidth, 88), l, tags::kScaleInfoPeriod, we, font,
                                      0, fs, kValueColour, kHighlightColour, drag.coarse, drag.fine);
    addView(fields.period);
    fields.periodEquals = equals(kLeft + periodWidth, 68);
    addView(fields.periodEquals);
    // The second field starts where the equals sign ends. fitRow shifts both by the same distance,
    // so they stay joined.
    const double logLeft = fields.periodEquals->getViewSize().right;
    fields.periodLog = new CTuningTTText(CRect(logLeft, 68, logLeft + 150, 88), l, tags::kScaleInfoPeriodLog, we,
                                         font, 0, fs, kValueColour, kHighlightColour, drag.coarse, drag.fine);
    addView(fields.periodLog);

    caption(88, 108, "STEPS  :");
    // Steps run from 1 to 2048 in whole numbers; fill raises a smaller count to 1 to stay in this
    // range.
    fields.steps = valueText(CRect(kLeft, 88, 214, 108), tags::kSteps, 1.0, 0.1, 1.0f, 2048);
    fields.steps->setMin(1);
    fields.steps->setMax(2048);
    fields.steps->setSteps(1.0f, 2048, 0.1f);
    addView(fields.steps);

    caption(112, 132, "MAP SIZE  :");
    // This field carries two tags, one for the size itself and one for its snapping.
    fields.mapSize = new nSnappedTTText(CRect(kLeft, 112, 214, 132), l, tags::kMapSize, tags::kMapSizeSnap, we, font,
                                        0, false, 1.0f, scaleinfo::kMapSizeMax, 2);
    // A map holds 1..128 keys.
    fields.mapSize->setMin(float(scaleinfo::kMapSizeMin));
    fields.mapSize->setMax(float(scaleinfo::kMapSizeMax));
    fields.mapSize->setSteps(1.0f, scaleinfo::kMapSizeMax, 1.0f);
    addView(fields.mapSize);

    caption(132, 152, "MAP START  :");
    fields.mapStart = new CNoteTTText(CRect(kLeft, 132, 166, 152), l, tags::kMapStartKey, we, font, 0, fs,
                                      kValueColour, false, 1.0, 0.1, kHighlightColour, 1.0f, 128, true);
    // Keys 0 to 127 make 128 positions.
    fields.mapStart->setMin(0);
    fields.mapStart->setMax(127);
    fields.mapStart->setSteps(1.0f, 128, 1.0f);
    addView(fields.mapStart);

    // The reference row: the key, " = ", the frequency.
    caption(152, 172, "REF NOTE  :");
    const float keyWidth = textWidth(font, kFitTextSize, "A3");
    fields.refKey = new CNoteTTText(CRect(kLeft, 152, kLeft + keyWidth, 172), l, tags::kRefKey, we, font, 0, fs,
                                    kValueColour, false, 1.0, 0.1, kHighlightColour, 1.0f, 129, true);
    // No maximum is set here, because it depends on the scale's mapping; fill sets it together
    // with the step count.
    fields.refKey->setMin(0);
    addView(fields.refKey);
    fields.refEquals = equals(kLeft + keyWidth, 152);
    addView(fields.refEquals);
    const double freqLeft = fields.refEquals->getViewSize().right;
    // The field holds the frequency in the 0..1 form of freqNormalized, not in hertz.
    fields.refFreq = new CTTText(CRect(freqLeft, 152, freqLeft + 140, 172), l, tags::kRefFreq, we, font, 0, fs,
                                 kValueColour, false, 0.1, 0.001, kHighlightColour, 0, 0, true);
    addView(fields.refFreq);

    for (CTTText* t : {static_cast<CTTText*>(fields.steps), static_cast<CTTText*>(fields.mapSize)})
        t->setDisabledColour(kCaptionColour);

    // The map start and reference icons, and the link between them. The link's
    // row overlaps both icons' rows, and the icon glyphs reach into it (the
    // keyboard sits on the baseline, low in its row; the note's beam is near
    // the top of its): each icon is moved away from the link, the least that
    // keeps their inks apart at every scale.
    for (const auto& [top, glyph] :
         {std::pair{132.0 - kMapStartIconRaise, "\xC6\xA3"}, std::pair{152.0 + kRefIconLower, "\xC6\xA2"}}) {
        // The map start icon spans 129 to 149 and the reference icon 154 to 174, while the link
        // spans 142 to 162. The link overlaps both, so the icons have the mouse turned off.
        auto* icon = new CStaticTextLabel(CRect(9, top, 29, top + 20), glyph, font, 1, 18, kIconColour);
        icon->setMouseEnabled(false);
        addView(icon);
    }
    fields.link = new nLinkIconButton(CRect(0, 142, 29, 162), l, kLinkTag, font, kValueColour, kCaptionColour);
    addView(fields.link);
}

// Finds the eight value fields by tag. The link button and the labels are not in the list, so
// their tags give null.
CTTText* ScaleInfoBox::field(long tag) const {
    for (CTTText* t : {static_cast<CTTText*>(fields.description), static_cast<CTTText*>(fields.period),
                       static_cast<CTTText*>(fields.periodLog), fields.steps, static_cast<CTTText*>(fields.mapSize),
                       static_cast<CTTText*>(fields.mapStart), static_cast<CTTText*>(fields.refKey), fields.refFreq})
        if (t && t->getTag() == tag) return t;
    return nullptr;
}

// Changes current values and leaves the defaults alone. Children that are not controls are passed
// over by the cast.
void ScaleInfoBox::setTagValue(long tag, float value) {
    log.record("setTagValue", tag, value);
    for (CView* v : getChildren())
        if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() == tag) {
            c->setValue(value);
            c->setDirty(true);
        }
    // Both period fields hold the same normalized number and differ in how they show it, so the
    // logarithmic one can take the value unchanged.
    if (tag == tags::kScaleInfoPeriod && fields.periodLog) {
        fields.periodLog->setValue(value);
        fields.periodLog->setDirty(true);
    }
}

// A result of 0 can also be a real value, such as an unlinked link button; currentValue tells the
// cases apart with an empty optional.
float ScaleInfoBox::getTagValue(long tag) const {
    for (CView* v : getChildren())
        if (auto* c = dynamic_cast<CControl*>(v); c && c->getTag() == tag) return c->getValue();
    return 0.0f;
}

void ScaleInfoBox::updateFields() {
    log.record("updateFields");
    fill(true);
}

// The lock is held until the return, so the values all belong to one state of the scale. The
// caller must pass a scale that is not null, as it is locked without a test.
ScaleInfoBox::Read ScaleInfoBox::read(const ScaleRef& scale, bool keyLists) {
    Read r{};
    auto held = scale.lock();
    const ScaleDefinition& s = held->savedDefinition();
    r.steps = held->getSize();
    r.savedSteps = s.octsize;
    r.mapSize = held->getMapSize();
    r.savedMapSize = s.mapsize;
    r.mapStart = held->getTonicKey();
    r.savedMapStart = s.tonickey;
    r.period = held->periodNormalized();
    // The saved period is a plain ratio and has to be normalized here to be comparable with the
    // current one.
    r.savedPeriod = ratioNormalized(s.period.num, s.period.den);
    r.refFreq = held->getRefFreq();
    r.savedRefFreq = s.reffreq;
    r.linked = held->isTonicLinked();
    r.generated = held->hasScaleCache();
    r.autoMapTag = held->getAutoMappingTag();
    // Both keys are converted against the current mapping with the same list setting, so the value
    // and its default are positions on one scale.
    r.refKey = scaleinfo::refKeyOf(*held, held->getRefKey(), keyLists);
    r.savedRefKey = scaleinfo::refKeyOf(*held, s.refkey, keyLists);
    return r;
}

// Applies the same conversions as fill, so the answer equals what updateFields would put in the
// field. A change to one of them must be made in the other too.
std::optional<float> ScaleInfoBox::currentValue(long tag) const {
    ScaleRef scale = activeScale();
    if (!scale) return std::nullopt;
    const Read r = read(scale, true);
    switch (tag) {
    case tags::kScaleInfo: return 1.0f;
    case tags::kSteps: return float(std::max(1, r.steps));
    case tags::kMapSize: return float(scaleinfo::fieldMapSize(r.mapSize));
    case tags::kMapStartKey: return float(r.mapStart);
    case tags::kRefKey: return float(r.refKey.value);
    case tags::kRefFreq: return freqNormalized(r.refFreq);
    case tags::kScaleInfoPeriod:
    case tags::kScaleInfoPeriodLog: return float(r.period);
    case kLinkTag: return r.linked ? 1.0f : 0.0f;
    default: return std::nullopt;
    }
}

// Without an active scale the fields keep what they showed. read has released the lock before any
// field is touched.
void ScaleInfoBox::fill(bool keyLists) {
    ScaleRef scale = activeScale();
    if (!scale) return;
    const Read r = read(scale, keyLists);
    if (fields.description) {
        // Its value 1 makes it fetch the text from the editor.
        fields.description->setValue(1.0f);
        fields.description->setDirty(true);
    }
    // Views treat a map size or step count below 1 as 1.
    setBoth(fields.steps, float(std::max(1, r.steps)), float(std::max(1, r.savedSteps)));
    // The current and the saved size pass through the same conversion, so a reset default stays in
    // the field's range as well.
    setBoth(fields.mapSize, float(scaleinfo::fieldMapSize(r.mapSize)), float(scaleinfo::fieldMapSize(r.savedMapSize)));
    // The size can't be edited while a generated scale has an automatic mapping, marked by a tag
    // of 0 or more.
    if (fields.mapSize) fields.mapSize->setDisabled(r.generated && r.autoMapTag >= 0);
    setBoth(fields.period, float(r.period), float(r.savedPeriod));
    setBoth(fields.periodLog, float(r.period), float(r.savedPeriod));
    setBoth(fields.refFreq, freqNormalized(r.refFreq), freqNormalized(r.savedRefFreq));
    if (fields.link) {
        fields.link->setValue(r.linked ? 1.0f : 0.0f);
        fields.link->setDirty(true);
    }
    if (fields.refKey) {
        // Positions run from 0 to n, which makes n + 1 steps: n = 127 gives 128. The range is set
        // before the value because it can change with the mapping.
        const int n = r.refKey.positions;
        fields.refKey->setMax(float(n));
        fields.refKey->setSteps(1.0f, n + 1, 1.0f);
        fields.refKey->setWheelInc(float(n));
        setBoth(fields.refKey, float(r.refKey.value), float(r.savedRefKey.value));
    }
    setBoth(fields.mapStart, float(r.mapStart), float(r.savedMapStart));
}

// ---- width fitting ----

void ScaleInfoBox::fitRows() {
    fitRow(fields.period, fields.periodEquals, fields.periodLog);
    fitRow(fields.refKey, fields.refEquals, fields.refFreq);
}

// A row is left alone while one of its fields is open, so it does not move under the text being
// edited.
void ScaleInfoBox::fitRow(CTTText* first, CStaticTextLabel* label, CTTText* second) {
    if (!first || !label || !second || first->isOpen() || second->isOpen()) return;
    int idle = 0;
    // Fitting can be started from drawing on the render thread and from a click on the UI thread.
    // The one that finds the flag taken returns without waiting, so a row isn't shifted twice for
    // one change; a later pass can fit what was left out.
    if (!fitting.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return;
    const CRect r = first->getViewSize();
    const float d = scaleinfo::widthChange(textWidth(font, kFitTextSize, first->getText()), float(r.getWidth()),
                                           isPressed());
    // With d = 6 the first field's right edge moves 6 to the right, and the equals sign and second
    // field shift by 6 at unchanged widths. The mouse areas must follow, or clicks would land at
    // the old places.
    if (d != 0.0f) {
        const CRect wider(r.left, r.top, r.right + d, r.bottom);
        first->setViewSize(wider, true);
        first->setMouseableArea(wider);
        for (CView* v : {static_cast<CView*>(label), static_cast<CView*>(second)}) {
            CRect moved = v->getViewSize();
            moved.offset(d, 0);
            v->setViewSize(moved, true);
            v->setMouseableArea(moved);
        }
        setDirty(true);
    }
    // Each path after the successful swap must reach this line. A return in between would leave
    // the flag at 1 and stop fitting for both rows.
    fitting.store(0, std::memory_order_release);
}

void ScaleInfoBox::drawRect(CDrawContext* context, const CRect& updateRect) {
    // Runs before the hidden test, so the rows of a hidden box keep up with their texts too.
    fitRows();
    if (hidden) return;
    nPage::drawRect(context, updateRect);
}

// ---- mouse ----

CTTText* ScaleInfoBox::valueFieldAt(const CPoint& local) const {
    // The description is left out, so a reset click on it goes on to the normal mouse handling.
    for (CTTText* t : {static_cast<CTTText*>(fields.period), static_cast<CTTText*>(fields.periodLog), fields.steps,
                       static_cast<CTTText*>(fields.mapSize), static_cast<CTTText*>(fields.mapStart),
                       static_cast<CTTText*>(fields.refKey), fields.refFreq})
        if (t && t->getViewSize().pointInside(local)) return t;
    return nullptr;
}

CMouseEventResult ScaleInfoBox::onMouseDown(CPoint& where, const long& buttons) {
    if (hidden) return kMouseEventNotHandled;
    // Set before any other work, since fitRow hands this state to the width calculation.
    pressed.store(true, std::memory_order_relaxed);
    const bool reset = (buttons & kLButton) && (buttons & widgets::resetModifier) && !(buttons & kShift);
    if (reset) {
        // The click arrives in the coordinates that `size` uses, and the fields lie relative to
        // the box's corner. A box at left 200 turns a click at 320 into 120.
        const CPoint local(where.h - size.left, where.v - size.top);
        if (CTTText* t = valueFieldAt(local)) {
            resetField(t->getTag());
            // This result asks for no mouse-up, so the flag has to be cleared here.
            pressed.store(false, std::memory_order_relaxed);
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
    }
    // The click must reach a field at its final place: under the view lock
    // the fitting runs here rather than waiting for a drawing pass.
    if (buttons & kDoubleClick) fitRows();
    const CMouseEventResult result = nPage::onMouseDown(where, buttons);
    // No mouse-up follows a click ended at once, nor a context menu.
    if (result != kMouseEventHandled || (buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple)))
        pressed.store(false, std::memory_order_relaxed);
    return result;
}

CMouseEventResult ScaleInfoBox::onMouseUp(CPoint& where, const long& buttons) {
    // Cleared before the hidden test, so a box hidden during a press does not stay pressed.
    pressed.store(false, std::memory_order_relaxed);
    if (hidden) return kMouseEventNotHandled;
    return nPage::onMouseUp(where, buttons);
}

// Copies the current and saved values under the lock and releases it before posting. Unlike read,
// it takes the period as numerator and denominator, so the entries can restore the exact ratio.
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
        // Tells resetEntries whether the saved reference key has a step in the mapping as it is
        // now; a negative step means it has none.
        savedKeyMapped = held->stepOfKey(s.refkey) >= 0;
    }
    const int index = engine ? engine->scaleReads().getActiveScaleIndex() : 0;
    // The result may be empty, in which case nothing is posted; otherwise the entries go out in
    // their given order.
    for (EDLEntryPtr& e : scaleinfo::resetEntries(int(tag), index, now, saved, savedKeyMapped)) post(std::move(e));
}

// The sink takes precedence over the engine's log. With neither, the entry is dropped.
void ScaleInfoBox::post(EDLEntryPtr entry) {
    if (entrySink)
        entrySink(std::move(entry));
    else if (engine)
        engine->edits().pushEntry(std::move(entry));
}

// Sends a tag and value through the listener without a real control behind them. The message lives
// on the stack, so the listener must not keep the pointer.
void ScaleInfoBox::tellEditor(long tag, float value) {
    if (listener) {
        CTagUpdate message(tag, value);
        listener->valueChanged(&message);
    }
}

// ---- drops ----

long ScaleInfoBox::onDragEnter(CDragContainer* drag, const CPoint&) {
    // Exactly one matching file is accepted; two scale files give -1 and no highlight. The result
    // is kept for onDragMove and onDrop.
    dragKind = dropfiles::filesWith(drag, kScaleFiles).size() == 1 ? 0 : -1;
    if (dragKind != 0) return kDropNone;
    tellEditor(kHighlightTag, 1.0f);
    return kDropCopy;
}

long ScaleInfoBox::onDragMove(CDragContainer*, const CPoint&) { return dragKind == 0 ? kDropCopy : kDropNone; }

// onDrop calls this as well, so the highlight goes off after a drop just as after leaving.
void ScaleInfoBox::onDragLeave(CDragContainer*, const CPoint&) {
    dragKind = -1;
    tellEditor(kHighlightTag, 0.0f);
}

bool ScaleInfoBox::onDrop(CDragContainer* drag, const CPoint& where) {
    // Must be copied first, because onDragLeave sets dragKind back to -1.
    const int kind = dragKind;
    onDragLeave(drag, where);
    const std::vector<std::string> files = dropfiles::filesWith(drag, kScaleFiles);
    if (kind != 0 || files.empty()) return false;
    const int index = engine ? engine->scaleReads().getActiveScaleIndex() : 0;
    bool generated = false;
    // The lock lasts for this one statement and is gone before the entries are posted.
    if (ScaleRef scale = activeScale()) generated = scale.lock()->hasScaleCache();
    auto load = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
    load->index = index;
    load->sources.push_back(files.front());
    // Leaving the generator and loading the file travel as one group, with the exit in front of
    // the load.
    auto group = makeEDLGroupEntry();
    // A generated scale leaves its generator before it takes the file.
    if (generated)
        group->entries.push_back(
            makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kExitScaleCreatorCancel, index, -1, 0, 0, 1));
    group->entries.push_back(std::move(load));
    // Posted as an entry of its own, ahead of the group, so it comes before the load in the log.
    post(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    post(std::move(group));
    return true;
}

} // namespace zirade
