// The scale list: one row per scale of the engine's list (at most 128), with
// the active scale as its value. Clicks and keys choose the active and morph
// scales and the selection; its menus and drops become edit-log entries
// through ScaleListCommands (the pending entry is posted by tag 531). UI
// thread (or idle work and drawing under the view lock); the table's section
// is taken before a scale's lock, never after.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/ScaleListCommands.h"
#include "tuning-source/views/ViewCallLog.h"

struct JsonNode;
class CDIB;
class CPresetSubMenu;
namespace VSTGUI {
class CDrawContext;
class CDropSource;
class COptionMenu;
}

namespace zirade {

class EngineFace;
class PlugEd;
class ScaleRef;

// In its own namespace: the engine's scale list has the same name.
namespace views {

struct ScaleFolderItem;

class ScaleList : public nTable, public LoggedView {
public:
    ScaleList(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, long tag, VSTGUI::CControlListener* listener,
              PlugEd* editor, const TTFont* font, EngineFace* engine);
    ~ScaleList() override;

    const char* viewClassName() const override { return "ScaleList"; }
    bool isTypeOf(const char* type) const override;

    int setRowCount(int n) override;
    // Selects the row alone, as the active scale.
    void selectRow(int row);
    void addRowToSelection(int row);
    void selectOnly(int row) override;
    void scrollToRow(int row) override;
    // Installs a selection: exactly these rows.
    void selectRows(const std::vector<int>& rows);
    void refreshCell(int row, long tag);
    void setCellText(int row, long tag, const char* text) override;
    // Runs on every idle tick, so it is counted rather than logged. The rows
    // are read only when a scale's marks or the engine's list may have changed.
    void refreshModifiedMarks();
    int modifiedMarkRefreshes() const { return markRefreshes; }
    int modifiedMarkReads() const { return markReads; }

    // The active scale, kept within the rows.
    void setValue(float value) override;
    int activeRow() const;
    std::vector<int> selectedRows() const;

    nTableRow* makeRow(const VSTGUI::CRect& rect, long tag, int row) override;
    // As the table's, then the rows are recoloured at the next drawing pass.
    void rebuildRows(bool rebuildCells) override;
    // The drawing pass's recolour: when asked for (any thread), the active
    // scale's row shows its texts and labels in kActiveRowColour and the
    // others their own colours. Skipped while the section is busy (the flag
    // stays set); allocates nothing. Answers whether it ran.
    bool recolourRows();
    bool recolourPending() const { return recolour.load(); }
    static constexpr uint32_t kActiveRowColour = 0xFFCCCCCC;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    // A press on a row moved more than 3 pixels drags the selected scales out.
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    long onKeyDown(VstKeyCode& key) override;

    // Menus: the list menu (91002) before a right click opens it, the insert
    // row's menu (91000); every choice comes back to valueChanged.
    void prepareRowMenu() override { buildContextMenu(); }
    void prepareInsertMenu() override;
    // The heading's "+": the insert menu for the end of the list, popped up at
    // a point in frame coordinates. Nothing while the list is full.
    void openInsertMenuAtEnd(VSTGUI::CPoint framePoint);
    void buildContextMenu();
    void valueChanged(VSTGUI::CControl* control) override;
    // "Free", a separator and the generators' names.
    void fillTypeMenu(VSTGUI::COptionMenu* menu) const;
    void fillNewScaleMenu(VSTGUI::COptionMenu* menu, long folderTag, long newTag, long copyTag);
    // Adds a walked folder's files and sub-folders; each file entry keeps its path.
    void addFolderToMenu(VSTGUI::COptionMenu* menu, const std::vector<ScaleFolderItem>& items, long tag);
    VSTGUI::COptionMenu* getTypeMenu() const { return typeMenu; }
    VSTGUI::COptionMenu* getMappingPresetMenu() const { return mappingMenu; }
    // The file a menu entry stands for ("" for none).
    std::string entryPath(const VSTGUI::COptionMenu* menu, long index) const;
    bool applyKbmFile(const std::string& path);

    // Drag and drop.
    long onDragEnter(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    long onDragMove(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void onDragLeave(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    bool onDrop(VSTGUI::CDragContainer* drag, const VSTGUI::CPoint& where) override;
    void fillDropSource(VSTGUI::CDropSource* source);
    std::string dragImageText() const;
    CDIB* makeDragImage(float contentScale = 1.0f) const;
    // Where a row's drag image sits: the row's position negated, moved up by
    // the image's height.
    VSTGUI::CPoint dragImageOffset(int row, int imageHeight) const;
    const std::vector<int>& insertionMarks() const { return marks; }
    // The morph scale's disc, made once per pixel scale and shared by the
    // rows; null when not drawing through OpenGL. Render thread, view lock held.
    CDIB* morphMarker(VSTGUI::CDrawContext* context);
    // The marker's size in pixels at a content scale, and where a row draws it
    // for the MORPH cell's centre and the row's middle, both in table
    // coordinates (the centre past the table's left cell inset, its margin).
    static int morphMarkerPixels(float contentScale);
    static VSTGUI::CRect morphMarkerRect(VSTGUI::CCoord cellCentreX, VSTGUI::CCoord rowMiddle);
    int dragKind() const { return kind; }

    // The pending entry, handed over when the editor takes tag 531.
    std::unique_ptr<ScaleListEDLEntry> takePendingEntry() { return commands.takePendingEntry(); }
    ScaleListCommands& getCommands() { return commands; }

    // "ScaleList" {"scroll"}.
    void saveViewState(JsonNode* tree) const;
    void loadViewState(const JsonNode* tree);
    float getViewScroll() const;

    PlugEd* getPlugEd() const { return owner; }
    EngineFace* getEngine() const { return engine; }

protected:
    // Between this pass's rebuild and the drawing of the rows.
    void scrollBarsDecided() override;

private:
    void activate(int row);
    // The tag of the row's cell under a point of the list, -1 for none.
    long cellTagAt(int row, const VSTGUI::CPoint& where) const;
    void runListCommand(const std::string& text);
    void exportScales(long tag, int value);
    void bulkExport();
    void importKbm();
    void loadFiles(int row);
    std::vector<int> draggedRowsOf(VSTGUI::CDragContainer* drag) const;
    void setMarks(const std::vector<int>& next);
    bool altDown() const;

    PlugEd* owner;
    EngineFace* engine;
    ScaleListPort port;
    ScaleListCommands commands;
    float pendingScroll = -1.0f;
    int markRefreshes = 0;
    int markReads = 0;
    // What the last full read saw: the scales' marks count, the list and the rows.
    uint64_t marksSeen = 0;
    std::weak_ptr<const std::vector<ScaleRef>> listSeen; // weak: a new list may reuse a freed one's address
    size_t rowsSeen = 0;
    bool marksKnown = false;
    VSTGUI::CPoint pressPoint;
    int pressRow = -1;    // the row under the last press, for a drag
    int pressedRow = -1;  // a selected row made active at mouse-up
    int dragRow = -1;     // the row a drag started from
    int active = 0;
    std::atomic<bool> recolour{true};
    bool renameRequested = false;
    int kind = -1;
    float lastAutoScroll = -1.0f;
    std::vector<int> marks;
    CDIB* marker = nullptr;
    int markerPixels = 0;
    VSTGUI::COptionMenu* typeMenu = nullptr;
    VSTGUI::COptionMenu* mappingMenu = nullptr;
    // The file paths of menu entries, by menu and entry index.
    std::map<const VSTGUI::COptionMenu*, std::map<long, std::string>> paths;
};

} // namespace views
} // namespace zirade
