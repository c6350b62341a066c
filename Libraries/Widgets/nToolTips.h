// The tooltip and status strip: a one-line text in a fixed 512-byte buffer,
// behind a round "i" icon unless the icon is switched off. UI thread under the
// view lock; drawn on the drawing thread.
#pragma once

#include "Libraries/Widgets/Labels.h"

class nToolTips : public CStaticTextLabel {
public:
    nToolTips(const VSTGUI::CRect& size, long tag, const TTFont* font, uint32_t textColour);
    ~nToolTips() override;
    void draw(VSTGUI::CDrawContext* context) override;

    // Copies the text (cut to 511 bytes at a character boundary) and marks dirty.
    void setTipText(const char* text);
    const char* getTipText() const { return buffer; }
    void setShowIcon(bool on) { showIcon = on; setDirty(true); }
    void setTextAlignment(int a) { textAlignment = a; setDirty(true); }
    void setTextSize(int s) { textSize = s; setDirty(true); }

    static constexpr size_t kBufferBytes = 512;
    static constexpr uint32_t kIconColour = 0xFF808080;

protected:
    char buffer[kBufferBytes] = {};
    CDIB* icon = nullptr;
    CDIB* iconSlot = nullptr;
    int textAlignment = 0;
    bool showIcon = true;
};
