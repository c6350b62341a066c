// A column heading: a kick-style text button that can show a sort mark. Its
// text may be replaced from any thread (setHeadingText: an atomic exchange of a
// copy; the drawing pass adopts it). Everything else: UI thread and the
// drawing thread under the view lock.
#pragma once

#include <atomic>
#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/KickButtons.h"

class CDIB;

class nTableHeading : public nTTKickButton, public nCanMIDILearn {
public:
    nTableHeading(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* text,
                  const TTFont* font, float fontSize, uint32_t activeColour, uint32_t inactiveColour, int alignment);
    ~nTableHeading() override;
    nTableHeading(const nTableHeading&) = delete;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isDirty() const override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return nullptr; }

    void setSortMark(bool shown, bool direction);
    bool isSortMarkShown() const { return sortMark; }
    bool getSortDirection() const { return sortDirection; }
    // Any thread.
    void setHeadingText(const char* text);
    void setInert(bool on) { inert = on; }
    const std::string& getText() const { return text; }
    // The text the next drawing pass shows: a waiting new text, else the
    // current one. Only where no drawing pass can run at the same time.
    std::string nextText() const {
        const char* waiting = pending.load(std::memory_order_acquire);
        return waiting ? std::string(waiting) : text;
    }

    // ASCII letters only, whatever the locale: "ÉtaT" -> "ÉTAT".
    static std::string upperAscii(const char* text);

private:
    bool sortMark = false, sortDirection = false, inert = false;
    int sortMarkTop = 5;
    CDIB* markSlot = nullptr;
    std::atomic<char*> pending{nullptr};
    std::atomic<VSTGUI::CFrame*> handoverFrame{nullptr};
};
