// The rounded frame around the middle box that takes dropped MIDI files: a
// drag holding Standard MIDI Files highlights it (its tag with value 1, then 0)
// and its drop reports kGUIMidiDrop as the tag's value; other drags go on to
// the boxes inside. Holds the plug, the listener, a drop state (-1 none) and
// a drop time. UI thread (drawn under the view lock).
#pragma once

#include "Libraries/Widgets/roundEdgedFrame.h"

#include <string>
#include <vector>

namespace zirade {

class Plug;

class MiddleBoxDragFrame : public roundEdgedFrame {
public:
    MiddleBoxDragFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CColor stroke,
                       VSTGUI::CColor fill, int flags, int radius, Plug* plug, VSTGUI::CControlListener* listener);

    bool isTypeOf(const char* type) const override;
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;

    VSTGUI::CColor getFill() const { return fill; }
    int getFlags() const { return flags; }
    int getRadius() const { return radius; }
    Plug* getPlug() const { return plug; }
    VSTGUI::CControlListener* getListener() const { return listener; }
    int getDropState() const { return dropState; }
    double getDropTime() const { return dropTime; }
    // The paths of the drag over the frame (empty when none).
    void setDragPaths(std::vector<std::string> paths) { dragPaths = std::move(paths); }
    // The drag's Standard MIDI Files (".mid" or ".midi", any case).
    std::vector<std::string> droppedMidiFiles() const;

private:
    void report(float value);

    Plug* plug;
    VSTGUI::CControlListener* listener;
    int dropState = -1;
    double dropTime = 0.0;
    std::vector<std::string> dragPaths;
};

} // namespace zirade
