// The file controls of the tag dispatch.
#include "tuning-source/editor/dispatch/FileControls.h"

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileWriter.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/roundEdgedFrame.h"
#include "platform/gui/CControl.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/files/MidiFileConversion.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MiddleBoxDragFrame.h"
#include "tuning-source/views/TuningTable.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace VSTGUI;

namespace zirade {

namespace {

// Sends each event of a file-related control through one table of tag ranges to the handler whose
// range holds the tag. The handlers share the list of dropped MIDI files: a drop on the box frame
// fills it, and converting, making a subset or closing the box empties it and asks for a relayout.
// Export locations have no copy here; their handlers read the preference's array, change it and
// store the whole array again. Handlers that open a file or folder dialog or start a conversion
// let go of the worker hold first, after the checks that need no user input.
constexpr int kFormatCells = tags::kExportTableFormat; // path cells are kExportTableLocation + row
constexpr int kActiveScaleParameter = 2;

// CColor takes red, green, blue, alpha, so the top byte moves to the end: 0xFF8BAFC6 becomes red
// 0x8B, green 0xAF, blue 0xC6 with alpha 0xFF.
VSTGUI::CColor argb(unsigned c) {
    return VSTGUI::CColor{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)}; // from 0xAARRGGBB
}

// The preference's array (a new one when it has none or holds something else).
JsonNode* exportLocations() {
    // The caller owns the result in both cases: release() hands the stored tree over, and
    // addLocation puts it back into a JsonPtr.
    JsonPtr stored = QuexGlobalPreferences::instance().getValueItem("ExportLocations");
    if (stored && jsonKind(stored.get()) == JsonArray) return stored.release();
    return jsonCreateArray();
}

// The slash stays on the result: "/a/b/c.mid" gives "/a/b/", and a bare file name gives an empty
// string.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// Both ends of a range count, and the first row that fits wins. The rows from one named tag to
// another need the first number not above the second, and a tag lying between them would reach the
// same handler.
const FileControls::Row FileControls::kRows[] = {
    {kFormatCells, kFormatCells + kMaxExportLocations - 1, &FileControls::exportFormat},
    {guiTag("kAddExportLocation"), guiTag("kAddExportLocation"), &FileControls::addLocation},
    {guiTag("kExportTableRemove"), guiTag("kExportTableRemove"), &FileControls::removeLocation},
    {guiTag("kConvertMidiFromMenu"), guiTag("kConvertMidiToMenu"), &FileControls::convertFromMenu},
    {guiTag("kGUIBuildConvertMidiDestScaleSelectMenu"), guiTag("kGUIBuildConvertMidiDestScaleSelectMenu"),
     &FileControls::pickerOpen},
    {guiTag("kGUIBuildConvertMidiSrcScaleSelectMenu"), guiTag("kGUIBuildConvertMidiSrcScaleSelectMenu"),
     &FileControls::pickerOpen},
    {guiTag("kConvertMidiDestScaleSelectMenu"), guiTag("kConvertMidiDestScaleSelectMenu"), &FileControls::picker},
    {guiTag("kConvertMidiSrcScaleSelectMenu"), guiTag("kConvertMidiSrcScaleSelectMenu"), &FileControls::picker},
    {guiTag("kGUICreateSubsetFromMidi"), guiTag("kGUICreateSubsetFromMidi"), &FileControls::subset},
    {guiTag("kGUIConvertMidiFromScale"), guiTag("kGUIConvertMidiToScale"), &FileControls::convertDropped},
    {guiTag("kGUICloseProcessMIDI"), guiTag("kGUICloseProcessMIDI"), &FileControls::closeBox},
    {guiTag("kGUIExportMidi"), guiTag("kGUIExportMidi"), &FileControls::exportMidi},
    {guiTag("kGUIScaleInfoHighlight"), guiTag("kGUIScaleCreatorHighlight"), &FileControls::boxFrame},
    {guiTag("kGUITuningTableFrame"), guiTag("kGUITuningTableFrame"), &FileControls::boxFrame},
    {guiTag("kReinitializeSorvane"), guiTag("kReinitializeSorvane"), &FileControls::reinitialise},
    {90005, 90006, &FileControls::editedStepsMenu},
    {90008, 90009, &FileControls::editedStepsMenu},
    {90011, 90012, &FileControls::editedStepsMenu},
};

// A tag found in no row is answered with Pass and has no effect here.
PartOutcome FileControls::handle(CControl* control, int tag, double value, WorkerHold& hold) {
    for (const Row& row : kRows)
        if (tag >= row.first && tag <= row.last) return (this->*row.handler)(control, tag, value, hold);
    return PartOutcome::Pass;
}

// Tells the relayout part whether files are waiting but asks for no relayout; the callers do that
// themselves.
void FileControls::setDroppedFiles(std::vector<std::string> files) {
    dropped_ = std::move(files);
    ed_.relayoutPart().setMidiFilesDropped(!dropped_.empty());
}

// Asks for the relayout even when the list was empty already.
void FileControls::emptyDropList() {
    setDroppedFiles({});
    ed_.requestRelayout();
}

// ---- export locations ----

PartOutcome FileControls::exportFormat(CControl*, int tag, double v, WorkerHold&) {
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    JsonPtr locations = prefs.getValueItem("ExportLocations");
    // The row comes from the tag and the format from the value: tag 80103 changes the format of
    // row 3.
    JsonNode* item = locations ? jsonGetArrayItem(locations.get(), tag - kFormatCells) : nullptr;
    // A missing row, or one without a "format" member, leaves the preference as it was.
    if (item && jsonGetObjectItem(item, "format")) {
        // The old number goes out before the new one comes in, so the item keeps a single
        // "format".
        jsonDeleteItemFromObject(item, "format");
        // Stored with both its integer and its double form.
        jsonAddItemToObject(item, "format", jsonCreateNumber(double(int(v))));
        prefs.setItem("ExportLocations", locations.release());
    }
    return PartOutcome::Forward; // the cell shows the value either way
}

PartOutcome FileControls::addLocation(CControl*, int, double, WorkerHold& hold) {
    hold.release();
    JsonPtr locations(exportLocations());
    // Asked before the dialog, so a full table costs the user no folder choice. Row 100 would have
    // path tag 80100, which is already the format cell of row 0.
    if (jsonGetArraySize(locations.get()) >= kMaxExportLocations) {
        Alerts::instance().add("Sorvane Zirade", "No more than 100 export locations can be added.");
        return PartOutcome::End;
    }
    // A reference, so assigning to it below moves the start folder of the next dialog.
    std::string& last = getExportLocationFolder();
    char chosen[4096];
    // A cancelled dialog or an empty path stores nothing, and the array is freed with its JsonPtr.
    if (!askFolderPath(ed_.getFrame(), "Select folder to add", last.c_str(), chosen, sizeof chosen) || !*chosen)
        return PartOutcome::End;
    std::string folder = chosen;
    last = folder;
    JsonNode* item = jsonCreateObject();
    jsonAddItemToObject(item, "path", jsonCreateString(folder.c_str()));
    // Each new row needs this member from the start, because exportFormat changes only items that
    // have one.
    jsonAddItemToObject(item, "format", jsonCreateNumber(0));
    jsonAddItemToArray(locations.get(), item);
    QuexGlobalPreferences::instance().setItem("ExportLocations", locations.release());
    // Adding and removing a row both go through this flag; a format change does not, since the set
    // of rows stays the same.
    ed_.refreshFlags().exportLocationsDirty.tryLock();
    return PartOutcome::End;
}

// Here the row is in the value, not in the tag as it is for the format cells.
PartOutcome FileControls::removeLocation(CControl*, int, double v, WorkerHold&) {
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    JsonPtr locations = prefs.getValueItem("ExportLocations");
    const int row = int(v);
    if (!locations || row < 0 || row >= jsonGetArraySize(locations.get())) return PartOutcome::End;
    // Later rows move up by one: after removing row 1 of three, the old row 2 is row 1, so row
    // numbers from before the call no longer hold.
    jsonDeleteItemFromArray(locations.get(), row);
    prefs.setItem("ExportLocations", locations.release());
    ed_.refreshFlags().exportLocationsDirty.tryLock();
    return PartOutcome::End;
}

// ---- MIDI files ----

void FileControls::makeActive(int scale) {
    // As a host edit of the scale choice: one gesture the host hears.
    ed_.engine().params().setParameterPlain(kActiveScaleParameter, float(scale));
}

// Takes the destination first and the source second. The indices are not checked here;
// convertFromMenu and convertDropped check the chosen one before they call.
void FileControls::convert(int destination, int source, const std::vector<std::string>& files) {
    EngineFace& engine = ed_.engine();
    ed_.convertMidiFiles(engine.scaleReads().getScale(destination), engine.scaleReads().getScale(source), files);
}

// The chosen scale s is the source for the "from" menu and the destination for the "to" menu; the
// active scale takes the other part.
PartOutcome FileControls::convertFromMenu(CControl*, int tag, double v, WorkerHold& hold) {
    EngineFace& engine = ed_.engine();
    const int s = int(v);
    if (s < 0 || s >= engine.scaleReads().getNumScales()) return PartOutcome::End;
    hold.release();
    std::vector<std::string> files;
    VstFileType midi = makeFileType("MIDI File", "mid");
    std::string& last = getImportFolder();
    if (!askOpenFiles(ed_.getFrame(), "Select files to convert", last.c_str(), files, &midi, 1) || files.empty())
        return PartOutcome::End;
    last = folderOf(files.front());
    // Read before makeActive, which would turn the active index into s. With scale 2 active and s
    // = 5, the "from" menu converts from 5 to 2; the "to" menu makes 5 active and converts from 2
    // to 5.
    const int active = engine.scaleReads().getActiveScaleIndex();
    if (tag == guiTag("kConvertMidiFromMenu")) {
        convert(active, s, files);
    } else {
        makeActive(s);
        convert(s, active, files);
    }
    return PartOutcome::End;
}

// The button's tag only says which of the two scale menus to fill and show; the choice itself
// arrives later in picker under that menu's own tag.
PartOutcome FileControls::pickerOpen(CControl*, int tag, double, WorkerHold&) {
    const int menuTag = tag == guiTag("kGUIBuildConvertMidiDestScaleSelectMenu")
                            ? guiTag("kConvertMidiDestScaleSelectMenu")
                            : guiTag("kConvertMidiSrcScaleSelectMenu");
    EditorMenus& menus = ed_.menus();
    COptionMenu* menu = menus.staticMenu(menuTag);
    if (!menu) return PartOutcome::End;
    menus.buildScaleChoiceMenu(menu, false, false, false, false, -1);
    // Converting a scale to itself is ruled out by greying the active one. Entry numbers are scale
    // indices, which picker relies on too.
    menu->setEntryEnabled(ed_.engine().scaleReads().getActiveScaleIndex(), false);
    // The hold stays: the choice comes back while the menu is up.
    ed_.popupMenuAtMouse(menu);
    return PartOutcome::End;
}

// The value is a scale index, or -1 for one scale back and -2 for one forward.
PartOutcome FileControls::picker(CControl*, int tag, double v, WorkerHold&) {
    const bool source = tag == guiTag("kConvertMidiSrcScaleSelectMenu");
    const ViewSettings& s = ed_.viewSettings();
    const int own = source ? s.midiConvertSrcScale.load() : s.midiConvertDestScale.load();
    const int active = ed_.engine().scaleReads().getActiveScaleIndex();
    const int chosen = int(v);
    int index;
    // A step jumps over the active scale: from 4 with 3 active, -1 gives 2; from 4 with 5 active,
    // -2 gives 6. The result is not limited to the list here; convertDropped checks the stored
    // index before using it.
    if (chosen == -1) index = own - 1 == active ? own - 2 : own - 1;
    else if (chosen == -2) index = own + 1 == active ? own + 2 : own + 1;
    else index = chosen;
    ed_.setConvertScaleIndex(index, source);
    return PartOutcome::End;
}

PartOutcome FileControls::subset(CControl*, int, double, WorkerHold& hold) {
    hold.release();
    // With no files waiting nothing is created, but the box is still emptied below.
    if (!dropped_.empty()) ed_.createSubsetFromMidiFiles(ed_.engine().scaleReads().getActiveScale(), dropped_);
    emptyDropList();
    return PartOutcome::End;
}

PartOutcome FileControls::convertDropped(CControl*, int tag, double, WorkerHold& hold) {
    EngineFace& engine = ed_.engine();
    const bool from = tag == guiTag("kGUIConvertMidiFromScale");
    const int other = from ? ed_.viewSettings().midiConvertSrcScale.load() : ed_.viewSettings().midiConvertDestScale.load();
    // An index outside the list ends the call with the dropped files kept, so another scale can be
    // picked for them.
    if (other < 0 || other >= engine.scaleReads().getNumScales()) return PartOutcome::End;
    hold.release();
    if (!dropped_.empty()) {
        const int active = engine.scaleReads().getActiveScaleIndex();
        if (from) {
            convert(active, other, dropped_);
        } else {
            makeActive(other);
            convert(other, active, dropped_);
        }
    }
    // Has to come last: convert gets dropped_ by reference, and emptying it earlier would leave
    // nothing to convert.
    emptyDropList();
    return PartOutcome::End;
}

// Closing is just emptying the list, which tells the relayout part that no files wait any more.
PartOutcome FileControls::closeBox(CControl*, int, double, WorkerHold&) {
    emptyDropList();
    return PartOutcome::End;
}

void FileControls::markExported() {
    // Recolours the buttons that exist now; views of another type in the list are skipped.
    for (CView* view : ed_.layoutViews().exportFolderViews)
        if (auto* button = dynamic_cast<nDragButton*>(view)) {
            button->setColour(kExportedColour);
            button->setDirty(true);
        }
    // The next relayouts keep the exported colour.
    ed_.relayoutPart().setExportFolder(ed_.relayoutPart().exportFolderExists(), true);
}

// For a failed file the list gets the target path when the writing failed, but the source path
// when the file could not be opened.
int FileControls::copyFilesInto(const std::vector<std::string>& files, const std::string& folder,
                                std::vector<std::string>* failed) {
    namespace fs = std::filesystem;
    int arrived = 0;
    for (const std::string& file : files) {
        const fs::path from(file);
        // Only the last dot splits the name: "a.b.mid" has stem "a.b" and extension ".mid", so its
        // second copy is "a.b (2).mid".
        const std::string stem = from.stem().string(), ext = from.extension().string();
        fs::path to = fs::path(folder) / from.filename();
        // A name already there keeps its file: the copy takes the next free "name (n)".
        std::error_code ec;
        // Also parts equal names within one call, because the earlier copy is on disk by then.
        // With the error code, exists() answers false on a failure instead of throwing, which ends
        // the search.
        for (int n = 2; fs::exists(to, ec) && n < 10000; ++n)
            to = fs::path(folder) / (stem + " (" + std::to_string(n) + ")" + ext);
        std::ifstream in(from, std::ios::binary);
        // Reading through stream buffer iterators leaves the stream's end and fail flags alone, so
        // in still tells below whether the file opened. Without that test an unreadable file would
        // arrive as an empty copy.
        const std::string bytes = in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
        // Whole or not at all: a full disk leaves no cut copy behind.
        if (in && !in.bad() && writeFileReplacing(to.string(), bytes)) ++arrived;
        else if (failed) failed->push_back(in ? to.string() : file);
    }
    return arrived;
}

// Value -1 only marks the files as exported, 0 asks for a folder and copies them, and other values
// do nothing.
PartOutcome FileControls::exportMidi(CControl*, int, double v, WorkerHold& hold) {
    if (v == -1.0) {
        markExported();
        return PartOutcome::End;
    }
    if (v != 0.0) return PartOutcome::End;
    std::vector<std::string> files;
    PlugEd::listFilesRecursive(files, ed_.midiFiles().exportFolderPath());
    // Nothing to export ends the call before any dialog opens.
    if (files.empty()) return PartOutcome::End;
    hold.release();
    std::string& last = getMidiExportFolder();
    char chosen[4096];
    if (!askFolderPath(ed_.getFrame(), "Choose MIDI export destination", last.c_str(), chosen, sizeof chosen) ||
        !*chosen)
        return PartOutcome::End;
    std::string folder = chosen;
    // The path is not empty here, so back() is valid.
    if (folder.back() != '/') folder += '/';
    last = folder;
    std::vector<std::string> failed;
    // The count is not needed, as an empty failed list already means that everything arrived.
    copyFilesInto(files, folder, &failed);
    // One failed file is enough to keep the buttons in their old colour, though the other copies
    // stay in the folder.
    if (failed.empty()) {
        markExported();
    } else {
        std::string list;
        for (const std::string& f : failed) list += f + "\n";
        Alerts::instance().add("Sorvane Zirade", "These MIDI files could not be exported:\n" + list +
                                                     "The folder may be read-only or the disk full.");
    }
    return PartOutcome::End;
}

// ---- box frames, re-initialise, edited steps ----

PartOutcome FileControls::boxFrame(CControl*, int tag, double v, WorkerHold&) {
    // The first control of the tag must wrap a framework frame; anything else is skipped.
    CView* view = ed_.relayoutPart().viewOfTag(tag);
    // The value doubles as a message: the number of the drop tag means files were dropped, any
    // other non-zero value switches the highlight on, and 0 switches it off.
    if (v == double(guiTag("kGUIMidiDrop"))) {
        auto* frame = dynamic_cast<MiddleBoxDragFrame*>(view);
        if (!frame) return PartOutcome::End;
        setDroppedFiles(frame->droppedMidiFiles());
        // A drop without MIDI files still replaces the waiting list, but asks for no relayout.
        if (!dropped_.empty()) ed_.requestRelayout();
        return PartOutcome::End;
    }
    if (auto* frame = dynamic_cast<roundEdgedFrame*>(view)) {
        frame->setColour(argb(v != 0.0 ? kHighlightStroke : kNormalStroke));
        frame->setDirty(true);
    }
    return PartOutcome::End;
}

PartOutcome FileControls::reinitialise(CControl*, int, double v, WorkerHold&) {
    // Acts on the button's release only.
    if (v != 0.0) return PartOutcome::End;
    ed_.setParameter(guiTag("kGUIFrame"), 0.0f);
    // The change itself travels as an entry of the edit log, not as a direct call on the engine.
    ed_.engine().edits().pushEntry(makeEDLEntry(EDLKind::kRegisterMaster, 0));
    return PartOutcome::End;
}

PartOutcome FileControls::editedStepsMenu(CControl* control, int, double, WorkerHold&) {
    TuningTable* table = ed_.tuningTable();
    if (!table) return PartOutcome::End;
    table->selectStep(-1);
    // Collected under the scale's lock and used after it is gone, so the table is never called
    // with the scale locked.
    std::vector<int> edited;
    {
        ScaleRef scale = ed_.engine().scaleReads().getActiveScale();
        auto s = scale.lock();
        for (int i = 0; i < s->getSize(); ++i)
            if (!s->isStepUnchanged(i)) edited.push_back(i);
    }
    // The table counts its rows' steps from the tonic.
    for (int i : edited) table->setStepSelected(i + 1, true);
    // Called once, after the last step is selected, so the table handles the whole selection
    // together.
    table->valueChanged(control);
    return PartOutcome::End;
}

} // namespace zirade
