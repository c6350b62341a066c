// What the macro views ask of the world outside them: the processing object's
// entry queue and undo group, automated parameter changes, the macro learn
// target, tag messages to the editor and to the tuning table, and the macro
// page's selection. One place so that a test can stand in for all of it.
// UI thread.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/macros/MacroListRef.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/SnapToRatio.h"

#include <vector>

struct JsonNode;

namespace VSTGUI {
class CControlListener;
class CView;
}

namespace zirade {

class Macros;
class EngineFace;

class MacroEntryPort {
public:
    // engine and editor may be null (then entries and messages go nowhere).
    MacroEntryPort(EngineFace* engine, VSTGUI::CControlListener* editor, VSTGUI::CView* view);
    virtual ~MacroEntryPort() = default;

    virtual void push(EDLEntryPtr entry);
    virtual bool isUndoGroupOpen() const;
    virtual void beginUndoGroup();
    virtual void endUndoGroup();
    virtual void setParameterAutomated(int index, float value);
    virtual float plainToNormalised(int index, float plain) const;
    virtual float parameterValue(int index) const;
    // A macro parameter's plain value (0..127).
    virtual double parameterPlain(int index) const;

    virtual int learnTarget() const;
    virtual void setLearnTarget(int target);

    // A tag message to the editor's dispatch.
    virtual void tellEditor(long tag, float value);
    // A choice handed to the tuning table's listener; false without a table.
    virtual bool tellTuningTable(long tag, float value);
    // Whether a dragged JSON object comes from this processing object.
    virtual bool isOwnJson(const JsonNode* tree) const;
    // The Alt key at a drop.
    virtual bool altKeyDown() const;

    // The macro page: whether it shows the active scale's macros, the selected
    // macro's combined index (-1 none), the active scale and its index.
    virtual bool showsScaleMacros() const;
    virtual int selectedMacro() const;
    virtual ScaleRef activeScale() const;
    virtual int activeScaleIndex() const;
    // The active scale's step count (0 without one).
    virtual int activeStepCount() const;
    // The interval of a step item of the active scale (the last item: the period).
    virtual Ratio stepInterval(int item) const;
    // The editor shows ratios rather than interval measures.
    virtual bool showsRatios() const;
    // The global snap settings applied to a ratio: its best approximations,
    // and the snapped ratio (false when the snap found none).
    virtual std::vector<RatioApproximation> approximations(const Ratio& ratio) const;
    virtual bool snap(const Ratio& ratio, Ratio& snapped) const;

    // The list of a scale argument (-1 the global list, else the active
    // scale's); list is null when there is none. The scale stays alive while held.
    // The list (-1: global, else the active scale's), its scale kept alive by the hold.
    virtual MacroListRef macroList(int scale) const;

    EngineFace* engine() const { return engine_; }

private:
    EngineFace* engine_;
    VSTGUI::CControlListener* editor_;
    VSTGUI::CView* view_;
};

} // namespace zirade
