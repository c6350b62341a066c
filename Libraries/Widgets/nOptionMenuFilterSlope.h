// The filter slope menu: eight entries "6 dB/Oct" to "48 dB/Oct", drawn as
// the number in the menu's colour followed by "dB/Oct" in the unit colour,
// each through its own label slot. UI thread under the view lock.
#pragma once

#include <string>

#include "Libraries/Widgets/nOptionMenu.h"

class nOptionMenuFilterSlope : public nOptionMenu {
public:
    static constexpr uint32_t kColour = 0x5785A6, kUnitColour = 0x2E6288, kDisabledColour = 0x8B3A0F,
                              kLearnColour = 0x489660;
    static constexpr int kEntries = 8, kStep = 6; // 6, 12, ... 48 dB per octave

    nOptionMenuFilterSlope(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                           float fontSize, iWidgetEditor* editor = nullptr);
    ~nOptionMenuFilterSlope() override;

    void draw(VSTGUI::CDrawContext* context) override;

    // The leading digits of the current entry ("" without one).
    std::string numberText() const;
    static const char* unitText() { return "dB/Oct"; }
    uint32_t numberColour() const;
    uint32_t unitColour() const;

private:
    CDIB* unitCache = nullptr;
};
