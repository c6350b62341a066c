// The scale information box: the active scale's description, period, steps,
// map size and start, reference key and frequency as value fields, each with
// the saved definition's value as its default; a reset click sets a field
// back, and one dropped scale file loads into the active scale. UI thread;
// drawn (and the row widths fitted) under the view lock, also on the render thread.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "Libraries/Framework/EDLEntry.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nPage.h"

#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/ScaleInfoFields.h"
#include "tuning-source/views/ViewCallLog.h"

class CTTText;
class CTuningTTText;
class CNoteTTText;
class CMultiLineNameTTText;
class CStaticTextLabel;
class nSnappedTTText;
class nLinkIconButton;

namespace VSTGUI {
class CControlListener;
}

namespace zirade {

class EngineFace;
class PlugEd;

class ScaleInfoBox : public nPage, public LoggedView {
public:
    using ActiveScaleFn = std::function<ScaleRef()>;

    ScaleInfoBox(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                 VSTGUI::CControlListener* listener, PlugEd* editor, EngineFace* engine, ActiveScaleFn activeScale,
                 const TTFont* font);

    const char* viewClassName() const override { return "ScaleInfoBox"; }
    bool isTypeOf(const char* type) const override;

    // Every child field of the tag takes the value; the period sets its
    // logarithmic field too.
    void setTagValue(long tag, float value);
    // The value of the first field of the tag (0 when there is none).
    float getTagValue(long tag) const;
    // The value the field of `tag` shows for the active scale as it is now
    // (none for tags without a field, or without a scale); takes the scale's lock.
    std::optional<float> currentValue(long tag) const;
    // Every field from the active scale: value from the current definition,
    // default from the saved one.
    void updateFields();
    // The reset click on the field `tag`: posts the edit that sets the active
    // scale's saved value back, when it differs from the current one.
    void resetField(long tag);
    // Where entries go; the plug's edit log when unset.
    void setEntrySink(std::function<void(EDLEntryPtr)> sink) { entrySink = std::move(sink); }

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    // One dropped scale file (.RoredoRuzod, .tun, .scl) loads into the active scale.
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    int getDragKind() const { return dragKind; }

    // Fits the period row and the reference row to their texts (the drawing
    // pass does this first); under the view lock.
    void fitRows();
    bool isPressed() const { return pressed.load(std::memory_order_relaxed); }

    // The fields, for the editor's walk and for tests.
    CTTText* field(long tag) const;
    CStaticTextLabel* periodEquals() const { return fields.periodEquals; }
    CStaticTextLabel* refEquals() const { return fields.refEquals; }
    nLinkIconButton* linkButton() const { return fields.link; }

    PlugEd* getPlugEd() const { return editor; }
    EngineFace* getEngine() const { return engine; }
    const TTFont* getFont() const { return font; }
    ScaleRef activeScale() const { return scaleSource ? scaleSource() : ScaleRef(); }

    // The size the first field of a fitted row is measured at.
    static constexpr float kFitTextSize = 15.0f;

private:
    struct Fields {
        CMultiLineNameTTText* description = nullptr;
        CTuningTTText* period = nullptr;
        CTuningTTText* periodLog = nullptr;
        CTTText* steps = nullptr;
        nSnappedTTText* mapSize = nullptr;
        CNoteTTText* mapStart = nullptr;
        CNoteTTText* refKey = nullptr;
        CTTText* refFreq = nullptr;
        nLinkIconButton* link = nullptr;
        CStaticTextLabel* periodEquals = nullptr;
        CStaticTextLabel* refEquals = nullptr;
    };

    struct Read {
        int steps, savedSteps, mapSize, savedMapSize, mapStart, savedMapStart, autoMapTag;
        double period, savedPeriod, refFreq, savedRefFreq;
        bool linked, generated;
        scaleinfo::RefKeyField refKey, savedRefKey;
    };
    // The current and saved values under the scale's lock.
    static Read read(const ScaleRef& scale, bool keyLists);

    void buildFields(VSTGUI::CControlListener* listener);
    // Fills the fields; `keyLists` uses the white or black key lists for a
    // generated scale's automatic mapping (not on the first fill).
    void fill(bool keyLists);
    void fitRow(CTTText* first, CStaticTextLabel* label, CTTText* second);
    // The value field under a point of the box (box coordinates), or null.
    CTTText* valueFieldAt(const VSTGUI::CPoint& local) const;
    void post(EDLEntryPtr entry);
    void tellEditor(long tag, float value);

    PlugEd* editor;
    EngineFace* engine;
    VSTGUI::CControlListener* listener;
    ActiveScaleFn scaleSource;
    const TTFont* font;
    Fields fields;
    std::atomic<bool> pressed{false};
    // Set while a row is being fitted (compare-and-swap 0 to 1).
    std::atomic<int> fitting{0};
    std::function<void(EDLEntryPtr)> entrySink;
    int dragKind = -1; // -1 nothing acceptable, 0 one scale file
};

} // namespace zirade
