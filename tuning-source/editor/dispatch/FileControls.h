// The file controls of the tag dispatch: the bulk-export locations (add,
// remove, format cells 80100 + row; at most 100 rows), the Process MIDI Files
// box (conversion and subset buttons, their scale pickers, close), the MIDI
// export copy, the box frames' drop highlights and MIDI drops, re-initialise
// and the macro-assignment sub-menus of the edited steps. One table of tags.
// UI thread, inside the dispatch frame (worker held; released before dialogs,
// popups and conversions).
#pragma once

#include "tuning-source/editor/dispatch/ControlPart.h"

#include <string>
#include <vector>

namespace VSTGUI {
class CControl;
}

namespace zirade {

class PlugEd;
class WorkerHold;

class FileControls {
public:
    explicit FileControls(PlugEd& editor) : ed_(editor) {}

    PartOutcome handle(VSTGUI::CControl* control, int tag, double value, WorkerHold& hold);

    // The MIDI files dropped on the tuning-table frame, waiting in the Process MIDI Files box.
    const std::vector<std::string>& droppedFiles() const { return dropped_; }
    void setDroppedFiles(std::vector<std::string> files);

    // Rows of the export-location table: path cells 80000 + row and format
    // cells 80100 + row would meet from row 100.
    static constexpr int kMaxExportLocations = 100;
    static constexpr unsigned kHighlightStroke = 0xFF8BAFC6, kNormalStroke = 0xFF162E40;
    static constexpr unsigned kExportedColour = 0xFF426F9B;

    // Copies every file to the folder under its own name; a name already there
    // gets " (2)", " (3)" ... before its extension. Each copy arrives whole or
    // not at all; the ones that did not go to failed. Answers how many arrived.
    static int copyFilesInto(const std::vector<std::string>& files, const std::string& folder,
                             std::vector<std::string>* failed = nullptr);

private:
    using Handler = PartOutcome (FileControls::*)(VSTGUI::CControl* control, int tag, double v, WorkerHold& hold);
    struct Row {
        int first, last;
        Handler handler;
    };
    static const Row kRows[];

    PartOutcome exportFormat(VSTGUI::CControl*, int tag, double v, WorkerHold&);
    PartOutcome addLocation(VSTGUI::CControl*, int, double, WorkerHold& hold);
    PartOutcome removeLocation(VSTGUI::CControl*, int, double v, WorkerHold&);
    PartOutcome convertFromMenu(VSTGUI::CControl*, int tag, double v, WorkerHold& hold);
    PartOutcome pickerOpen(VSTGUI::CControl*, int tag, double, WorkerHold&);
    PartOutcome picker(VSTGUI::CControl*, int tag, double v, WorkerHold&);
    PartOutcome subset(VSTGUI::CControl*, int, double, WorkerHold& hold);
    PartOutcome convertDropped(VSTGUI::CControl*, int tag, double, WorkerHold& hold);
    PartOutcome closeBox(VSTGUI::CControl*, int, double, WorkerHold&);
    PartOutcome exportMidi(VSTGUI::CControl*, int, double v, WorkerHold& hold);
    PartOutcome boxFrame(VSTGUI::CControl*, int tag, double v, WorkerHold&);
    PartOutcome reinitialise(VSTGUI::CControl*, int, double v, WorkerHold&);
    PartOutcome editedStepsMenu(VSTGUI::CControl* control, int, double, WorkerHold&);

    // Converts the files from scale source to scale destination.
    void convert(int destination, int source, const std::vector<std::string>& files);
    void makeActive(int scale);
    void emptyDropList();
    void markExported();

    PlugEd& ed_;
    std::vector<std::string> dropped_;
};

} // namespace zirade
