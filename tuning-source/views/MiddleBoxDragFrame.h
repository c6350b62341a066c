// The rounded frame around the middle box that takes dropped MIDI files: a
// drag holding Standard MIDI Files highlights it (its tag with value 1, then 0);
// an accepted drop tells the editor (kGUIMidiDrop, 797) with the frame's tag,
// and the editor fetches the paths with droppedMidiFiles during that notice.
// Other drags go on to the boxes inside. UI thread (drawn under the view lock).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Libraries/Widgets/roundEdgedFrame.h"

namespace zirade {

class EngineFace;

class MiddleBoxDragFrame : public roundEdgedFrame {
public:
    MiddleBoxDragFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CColor stroke,
                       VSTGUI::CColor fill, int flags, int radius, EngineFace* engine, VSTGUI::CControlListener* listener);

    bool isTypeOf(const char* type) const override;
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    // The .mid files of the drop in progress (empty outside a drop notice).
    void droppedMidiFiles(std::vector<std::string>& paths) const;
    // The folder exported MIDI files are written to (they are not taken back);
    // the factory hands in the editor's MIDI export folder.
    void setExportFolder(std::function<std::string()> folder) { exportFolder = std::move(folder); }

    VSTGUI::CColor getFill() const { return fill; }
    int getFlags() const { return flags; }
    int getRadius() const { return radius; }
    EngineFace* getEngine() const { return engine; }
    VSTGUI::CControlListener* getListener() const { return listener; }
    int getDropState() const { return dropState; }
    double getDropTime() const { return dropTime; }
    // The paths of a drag given without its container (empty when none).
    void setDragPaths(std::vector<std::string> paths) { dragPaths = std::move(paths); }
    // The drop's Standard MIDI Files (".mid" or ".midi", any case).
    std::vector<std::string> droppedMidiFiles() const;

private:
    bool listIsFull() const;
    void tell(float value);

    EngineFace* engine;
    VSTGUI::CControlListener* listener;
    int dropState = -1;
    double dropTime = 0.0;
    std::vector<std::string> dragPaths;
    VSTGUI::CDragContainer* storedDrag = nullptr;
    std::function<std::string()> exportFolder;
};

} // namespace zirade
