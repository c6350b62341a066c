// A text field: a left click opens it for typing (the frame's open entry);
// Return confirms and closes it, Escape closes it without the Return flag,
// Tab confirms and moves the focus. Left, Right, Home and End move the caret
// (Shift extends the selection), Ctrl+A selects all; Backspace, Delete and
// typing replace the selection; Ctrl+C, X and V go through the frame's
// clipboard. Every close commits the typed text and tells
// the listener. The open entry is drawn by the control itself, with a
// caret that blinks on the frame's clock. UI thread under the view lock.
#pragma once

#include <string>

#include "platform/gui/CParamDisplay.h"

namespace VSTGUI {

class CTextEdit : public CParamDisplay {
public:
    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    ~CTextEdit() override;

    void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    bool isOpen() const { return open; }
    const std::string& getEntryText() const { return entry; }
    // Byte offsets into the entry text: the caret, and the selection's other end.
    size_t getCaret() const { return caret; }
    size_t getSelectionAnchor() const { return anchor; }
    // True when the last edit ended with Return (or Tab).
    bool bWasReturnPressed = false;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    bool wantsFocus() const override { return true; }
    bool isTypeOf(const char* type) const override;

    static constexpr uint64_t kCaretBlinkMs = 500;

protected:
    std::string text;
    std::string entry;
    size_t caret = 0, anchor = 0;
    bool open = false;

private:
    void eraseSelection();
    void paste(const std::string& text);
    size_t previousChar(size_t at) const;
    size_t nextChar(size_t at) const;
};

} // namespace VSTGUI
