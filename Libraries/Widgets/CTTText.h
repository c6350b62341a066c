// The editable value text: shows the editor's text of its tag's value, split
// into a number and a unit drawn in two colours, and changes the value by
// vertical drag, wheel, reset click or typed text. Every gesture is balanced:
// a drag from press to release, typing from the entry's opening to its close,
// a wheel turn as a deferred gesture. UI thread, under the frame's view lock.
#pragma once

#include <atomic>
#include <string>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "platform/gui/CTextEdit.h"

class CTTText : public VSTGUI::CTextEdit,
                public CHighlightControl,
                public nControlMouse,
                public nCanDisable,
                public nCanMIDILearn,
                public nCanLink {
public:
    CTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, iWidgetEditor* editor,
            const TTFont* font, int alignment, int fontSize, uint32_t numberColour, bool toggleDefault,
            double coarseSpeed, double fineSpeed, uint32_t unitColour, float step, int numSteps, bool splitDraw);
    CTTText(const CTTText& other);
    ~CTTText() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    bool wantsFocus() const override;
    void setValue(float value) override;
    VSTGUI::CView* newCopy() const override { return new CTTText(*this); }
    VSTGUI::CFrame* pointerFrame() const override { return getFrame(); }
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

    void setDisabled(bool on) override;
    void setMIDILearn(bool on) override;
    void setLinked(bool on) override;

    virtual int resetToDefault();
    virtual void setHideUnit(bool on) { hideUnit = on; }
    virtual void setDragSpeeds(double coarse, double fine) {
        coarseSpeed = coarse;
        fineSpeed = fine;
    }
    double getCoarseSpeed() const { return coarseSpeed; }
    double getFineSpeed() const { return fineSpeed; }
    virtual void setSteps(float step, int numSteps, float sensitivity);
    float getStep() const { return step; }
    int getNumSteps() const { return numSteps; }
    virtual void setDisplayMode(uint8_t mode);
    virtual uint8_t getDisplayMode() const { return displayMode; }
    virtual void setNoTextEntry(bool on) { noTextEntry = on; }
    virtual bool isDisabled() const { return disabled; }
    virtual void setDisabledColour(uint32_t c) { disabledColour = c; }
    uint32_t getDisabledColour() const { return disabledColour; }
    virtual void setSplitNumber(bool on) { splitNumber = on; }
    bool isSplitNumber() const { return splitNumber; }
    virtual void setAutoSize(bool on);
    virtual void setNumberColour(uint32_t c);
    uint32_t getNumberColour() const { return numberColour; }
    virtual long getLastButtons() const { return lastButtons; }
    virtual bool isNumberChar(char c) const;
    // True when the point lay outside the frame: the pointer went back to
    // where the drag began.
    virtual bool keepPointerInFrame(const VSTGUI::CPoint& where);

    // The number and unit parts of the shown text (after hideUnit).
    void splitText(char* number, char* unit, size_t capacity) const;
    bool isDragging() const { return dragOpen; }
    bool isEntryGestureOpen() const { return entryGesture; }

    static constexpr uint32_t kLinkedColour = 0x858132, kLearnColour = 0x489660, kDisabledColour = 0x8B3A0F;

protected:
    // What every press does before a drag: ignore it while disabled or open,
    // outside the mouseable area, or with Apple; toggle the display mode,
    // reset, or open the entry on a double click. True when the press was
    // taken here, with its answer in result; else result is not-handled.
    bool pressPrelude(VSTGUI::CPoint& where, long buttons, VSTGUI::CMouseEventResult& result);
    void updateMouseableArea();
    void refreshText(); // setValue with the current value
    void closeEntry();
    // A committed entry whose text changed (or any, with forceCommit).
    virtual void commitText(const std::string& typed);
    // In a table row, the gesture's begin and end and the value reach the
    // listener with the cell's row as the table's current row.
    void beginEdit() override;
    void endEdit() override;
    void reportValue(); // listener->valueChanged, the listener set
    // Any thread: ask the frame for a pass (hand-over setters).
    void wakeFrame();

    iWidgetEditor* editor;
    const TTFont* font;
    int alignment;
    int fontSize;
    uint32_t numberColour, unitColour;
    uint32_t disabledColour = kDisabledColour;
    bool toggleDefault;
    double coarseSpeed, fineSpeed;
    float step;
    int numSteps;
    float stepThreshold;
    float sensitivity = 1.0f;
    bool splitDraw;
    uint8_t displayMode = 0;
    bool autoSize = false;
    bool hideUnit = false;
    bool splitNumber = true;
    bool noTextEntry = false;
    float rememberedValue = -1.0f;
    float lastDragY = 0;
    float dragAccumulator = 0, wheelAccumulator = 0;
    VSTGUI::CPoint mouseDownPoint, dragStartPoint;
    long lastButtons = 0;
    float minTextWidth = 10, minTextHeight = 10;
    CDIB* numberCache = nullptr;
    CDIB* unitCache = nullptr;
    bool commitPending = false;
    bool forceCommit = false; // apply a committed entry even when unchanged
    bool dragOpen = false;     // between a drag's press and its release
    bool entryGesture = false; // the entry's begin was sent, its end not yet
    std::string textAtOpen;
    std::atomic<VSTGUI::CFrame*> handoverFrame{nullptr};
};
