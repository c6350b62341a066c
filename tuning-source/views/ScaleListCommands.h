// What the scale list's gestures, menus and drops do: they fill the pending
// scale-list entry and send tag 531 for the editor to post it, or push their
// own entries (type changes, mappings). Dialogs are run by the list; the
// commands take what the user chose. UI thread; each scale is read under its
// own lock, one at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/views/ScaleListDrop.h"

namespace VSTGUI {
class CControlListener;
}

namespace zirade {

class EngineFace;

namespace views {

// The world outside the list: the editor's tag messages and the processing
// object's entry queue. A test stands in for both.
class ScaleListPort {
public:
    ScaleListPort(EngineFace* engine, VSTGUI::CControlListener* editor) : engine_(engine), editor_(editor) {}
    virtual ~ScaleListPort() = default;
    // A tag update to the editor.
    virtual void tellEditor(long tag, float value);
    // The same as one gesture: begin, value, end.
    virtual void tellEditorGesture(long tag, float value);
    virtual void push(EDLEntryPtr entry);
    EngineFace* engine() const { return engine_; }

private:
    EngineFace* engine_;
    VSTGUI::CControlListener* editor_;
};

inline constexpr long kScaleListTag = 527, kScaleListEDLTag = 531, kMorphScaleTag = 3;
inline constexpr long kImportScaleTag = 534, kSaveScaleTag = 579, kSaveSelectedScalesTag = 580;

class ScaleListCommands {
public:
    explicit ScaleListCommands(ScaleListPort& port);

    // The pending entry's fields in a new entry; its lists move out.
    std::unique_ptr<ScaleListEDLEntry> takePendingEntry();
    const ScaleListEDLEntry& pending() const { return *pending_; }
    // The generator of the last "New" choice (-1 free): the entry has no
    // field for it, the editor puts the new scale under it.
    int pendingCreator() const { return creator_; }

    void postSelect(int row);
    void deleteRows(const std::vector<int>& rows);
    // Type menu value for the scale of row.
    void chooseType(int row, int value);
    // A mapping-preset choice for the selected rows.
    void applyPreset(int menuTag, int value, const std::vector<int>& rows);
    // False (one alert, nothing posted) when the file fails to read for any row.
    bool applyKbmFile(const std::string& path, const std::vector<int>& rows);
    // "Load files...": false (the "Load error..." alert, nothing posted) for a
    // path that is no scale file.
    bool loadFiles(const std::vector<std::string>& chosen, int row);
    // A file entry of an insert menu.
    void insertFile(const std::string& path, int row);
    // "New": value 0 free, 2 + g a scale of generator g, inserted at the
    // entry's index. Nothing at 128 scales.
    void insertNew(int row, int value);
    // Copies of scales, marked saved and named " (copy)", at row, row + 1, ...
    // Nothing at 128 scales; only as many as fit.
    void insertCopies(const std::vector<int>& sources, int row);
    // Rows moved to position (foreign and repeated indices dropped).
    void moveRows(const std::vector<int>& dragged, int position);
    // Files dropped at position; false when none was taken.
    bool dropFiles(const std::vector<DroppedItem>& items, int position);
    // A morph-cell click: tag 3 as begin, value, end.
    void setMorph(int row);

private:
    int scaleCount() const;
    void send(ScaleListEDLEntry::Action action, std::vector<int> positions);

    ScaleListPort& port_;
    std::unique_ptr<ScaleListEDLEntry> pending_;
    int creator_ = -1;
};

} // namespace views
} // namespace zirade
