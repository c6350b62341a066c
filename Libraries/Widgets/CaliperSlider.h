// A vertical gain control in decibels: a small box with an arrow (the
// caliper) slides along a track drawn by other views, its position following
// the meters' gain law, with the parameter's label in the box and an
// editable value text under it. UI thread under the view lock.
#pragma once

#include <cstdint>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/nFader.h"

class CaliperSlider : public nFader, public nCanLink {
public:
    static constexpr int kBoxWidth = 44, kBoxHeight = 13, kMirrorShift = 22, kTravelInset = 28;
    static constexpr uint32_t kLabelColour = 0x5785A6, kLearnColour = 0x489660, kLinkColour = 0x858132;

    // The decibel range is the parameter's plain value at 0 (minDb) and 1 (maxDb).
    CaliperSlider(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, iWidgetEditor* editor,
                  const TTFont* font, const char* label, float minDb, float maxDb, bool mirrored);
    ~CaliperSlider() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    using nFader::onWheel;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool attached(VSTGUI::CView* parent) override;
    void setValue(float value) override;
    void setDefaultValue(float value) override;
    void setMIDILearn(bool on) override;
    void setLinked(bool on) override;
    bool isTypeOf(const char* type) const override;

    // The law position (0 bottom .. 1 top) of a parameter value.
    float positionOfValue(float v) const;
    // The parameter value of a law position, limited to the control's range.
    float valueOfPosition(float p) const;
    float getPosition() const { return position; }
    const VSTGUI::CRect& getCaliperBox() const { return box; }
    const char* getLabel() const { return label; }
    CTTText* getValueText() const { return valueText; }
    float caliperTravel() const;

    long zoomTag = 0; // kept for the owner
    int lawMode = 0;  // 0: the gain law, the only one built

protected:
    virtual uint32_t labelColour() const;
    void moveCaliper(float p);

    bool mirrored;
    float maxDb, minDb;
    char label[36] = {};
    const TTFont* font;
    VSTGUI::CRect box;
    float position = 0;
    CTTText* valueText;
    bool textAdded = false;
    float dragAnchorP = 0, dragAnchorY = 0;
    int dragState = 0;
};

class TintableCaliperSlider : public CaliperSlider {
public:
    using CaliperSlider::CaliperSlider;
    static constexpr uint32_t kTintColour = 0x956F4B;

    bool isTypeOf(const char* type) const override;
    void setTinted(bool on);
    bool isTinted() const { return tinted; }

protected:
    uint32_t labelColour() const override;

    uint32_t tint = kTintColour;
    bool tinted = false;
};
