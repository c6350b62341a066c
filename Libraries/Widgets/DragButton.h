// A framed kick button that starts a drag-and-drop of files once the pointer
// moved more than 3 pixels while pressed. The editor fills the dragged items
// (iDropDataSource); the drag itself runs through the process-wide
// DragDriver (the window's modal drag session, or a scripted one in tests
// and the gallery). UI thread under the view lock.
#pragma once

#include <string>
#include <vector>

#include "Libraries/Widgets/KickButtons.h"

// What a drag carries: file paths.
class DragItems {
public:
    void add(std::string item) { items.push_back(std::move(item)); }
    size_t count() const { return items.size(); }
    const std::vector<std::string>& all() const { return items; }

private:
    std::vector<std::string> items;
};

class iDropDataSource {
public:
    virtual ~iDropDataSource() = default;
    virtual void fillDropSource(DragItems& items) = 0;
};

class DragDriver {
public:
    virtual ~DragDriver() = default;
    // Runs the drag; answers 0 nothing dropped, 1 moved, 2 copied.
    virtual int doDrag(const DragItems& items, const VSTGUI::CPoint& offset, CDIB* image) = 0;
};
void setDragDriver(DragDriver* driver); // null: every drag drops nothing
DragDriver* getDragDriver();

class nDragButton : public nStrokedTTKickButton {
public:
    nDragButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                const char* text, VSTGUI::CColor stroke, VSTGUI::CColor fill, int verticalOffset, float fontSize,
                iDropDataSource* dropData);
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    // The button's text rendered for the pointer during the drag; the caller deletes it.
    CDIB* makeDragImage() const;

    float contentScale = 1.0f;

private:
    VSTGUI::CPoint pressPoint;
    iDropDataSource* dropData;
};
