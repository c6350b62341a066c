// A framed kick button that starts a drag-and-drop once the pointer moved
// more than 3 pixels while pressed. The editor fills the dragged items
// (iDropDataSource); the drag runs through the process-wide DragDriver when
// one is set (a scripted one in tests and the gallery), else as the view's
// own modal drag through its frame's window. UI thread under the view lock.
#pragma once

#include <string>
#include <vector>

#include "Libraries/Widgets/KickButtons.h"
#include "platform/gui/CDropSource.h"

// What a drag carries: paths, texts, named binaries, private blocks.
using DragItems = VSTGUI::CDropSource;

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
void setDragDriver(DragDriver* driver); // null: the view's own drag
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
