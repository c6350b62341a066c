// The scale information box: the active scale's reference key, frequency,
// period and generator settings. Skeleton: a framed box that keeps the values
// the editor sets and logs its calls. UI thread (or idle work under the view lock).
#pragma once

#include <functional>
#include <map>

#include "Libraries/Framework/EDLEntry.h"

#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/SkeletonBox.h"

namespace VSTGUI {
class CFrame;
}

namespace zirade {

class Plug;
class PlugEd;

class ScaleInfoBox : public SkeletonBox {
public:
    using ActiveScaleFn = std::function<ScaleRef()>;

    ScaleInfoBox(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, int pageNumber,
                 VSTGUI::CControlListener* listener, PlugEd* editor, Plug* plug, ActiveScaleFn activeScale,
                 const TTFont* font);

    // One field by tag (kRefKey, kRefFreq, kScaleInfoPeriod).
    void setTagValue(long tag, float value);
    float getTagValue(long tag) const;
    // Every field from the active scale.
    void updateFields();
    // The reset click on the field `tag`: posts the edit that sets the active
    // scale's saved value back, when it differs from the current one.
    void resetField(long tag);
    // Where entries go; the plug's edit log when unset.
    void setEntrySink(std::function<void(EDLEntryPtr)> sink) { entrySink = std::move(sink); }
    // One dropped scale file (.RoredoRuzod, .tun, .scl) loads into the active scale.
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    int getDragKind() const { return dragKind; }
    // The control that depends on the scale's generator; none yet.
    VSTGUI::CView* generatorControl() const { return nullptr; }

    int getPageNumber() const { return pageNumber; }
    PlugEd* getPlugEd() const { return editor; }
    Plug* getPlug() const { return plug; }
    ScaleRef activeScale() const { return scaleSource ? scaleSource() : ScaleRef(); }

private:
    void post(EDLEntryPtr entry);
    void tellEditor(long tag, float value);

    int pageNumber;
    PlugEd* editor;
    Plug* plug;
    ActiveScaleFn scaleSource;
    std::map<long, float> fields;
    std::function<void(EDLEntryPtr)> entrySink;
    int dragKind = -1; // -1 nothing acceptable, 0 one scale file
};

} // namespace zirade
