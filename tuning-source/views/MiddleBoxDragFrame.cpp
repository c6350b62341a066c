/*
 * Decides on entry whether a drag belongs to the frame and keeps the answer in dropState: 0 means
 * it was accepted, -1 that the base class handles it. Move, leave and drop only look at that
 * state. The listener hears of each change through a message carrying the frame's tag, and during
 * a drop it calls back for the paths.
 */
#include "tuning-source/views/MiddleBoxDragFrame.h"

#include <cstring>

#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CControlListener.h"
#include "platform/gui/CDragContainer.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/DropFiles.h"

using namespace VSTGUI;

namespace zirade {

namespace {
constexpr int kMidiDrop = guiTag("kGUIMidiDrop");
static_assert(kMidiDrop == 797);
constexpr int kMaxScales = 128;
} // namespace

MiddleBoxDragFrame::MiddleBoxDragFrame(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag,
                                       VSTGUI::CColor stroke, VSTGUI::CColor fill, int flags, int radius, EngineFace* p,
                                       VSTGUI::CControlListener* l)
    : roundEdgedFrame(size, frame, tag, stroke, fill, flags, radius), engine(p), listener(l) {}

bool MiddleBoxDragFrame::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "MiddleBoxDragFrame") == 0) || roundEdgedFrame::isTypeOf(type);
}

// Without an engine the list counts as not full; otherwise 128 scales are the limit.
bool MiddleBoxDragFrame::listIsFull() const { return engine && engine->scaleReads().getNumScales() >= kMaxScales; }

void MiddleBoxDragFrame::tell(float value) {
    if (!listener) return;
    // The message lives on the stack, so a listener must not keep its address after valueChanged
    // returns.
    CTagUpdate message(getTag(), value);
    listener->valueChanged(&message);
}

long MiddleBoxDragFrame::onDragEnter(CDragContainer* drag, const CPoint& where) {
    dropState = -1;
    const std::string folder = exportFolder ? exportFolder() : std::string();
    // One MIDI file from outside the export folder is enough to accept the drag. With no folder
    // known the test is skipped, since an empty prefix would match every path.
    for (const std::string& path : dropfiles::filesWith(drag, {"mid", "midi"})) {
        // Files dragged out of the program are not taken back.
        if (!folder.empty() && path.compare(0, folder.size(), folder) == 0) continue;
        dropState = 0;
    }
    // Other drags go on to the boxes inside.
    if (dropState != 0) return roundEdgedFrame::onDragEnter(drag, where);
    if (listIsFull()) {
        dropState = -1;
        return kDropNone;
    }
    tell(1.0f);
    return kDropCopy;
}

long MiddleBoxDragFrame::onDragMove(CDragContainer* drag, const CPoint& where) {
    return dropState == 0 ? long(kDropCopy) : roundEdgedFrame::onDragMove(drag, where);
}

void MiddleBoxDragFrame::onDragLeave(CDragContainer* drag, const CPoint& where) {
    if (dropState != 0) return roundEdgedFrame::onDragLeave(drag, where);
    dropState = -1;
    tell(0.0f);
}

bool MiddleBoxDragFrame::onDrop(CDragContainer* drag, const CPoint& where) {
    if (dropState != 0) return roundEdgedFrame::onDrop(drag, where);
    // Puts dropState back to -1 and sends the value 0, so the highlight ends whether or not the
    // drop is then taken.
    onDragLeave(drag, where);
    // Asked again because the number of scales can have grown since the drag entered.
    if (listIsFull()) return false;
    // The container is reachable only while the listener is being told, so the paths have to be
    // fetched inside that call; the pointer is cleared straight after it.
    storedDrag = drag;
    tell(float(kMidiDrop));
    storedDrag = nullptr;
    return true;
}

void MiddleBoxDragFrame::droppedMidiFiles(std::vector<std::string>& paths) const {
    paths.clear();
    if (storedDrag) {
        paths = dropfiles::filesWith(storedDrag, {"mid", "midi"});
        return;
    }
    // Without a stored container the paths handed in beforehand are used, filtered by the same
    // extensions.
    for (const std::string& path : dragPaths)
        if (dropfiles::hasAnyExtension(path, {"mid", "midi"})) paths.push_back(path);
}

std::vector<std::string> MiddleBoxDragFrame::droppedMidiFiles() const {
    std::vector<std::string> paths;
    droppedMidiFiles(paths);
    return paths;
}

} // namespace zirade
