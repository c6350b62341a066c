// MIDI-file conversion of the editor: dropped Standard MIDI Files re-keyed
// from one scale to the nearest pitches of another, or into a new subset
// scale of the degrees they play, written into the export folder from which
// the export buttons drag them out.
// Threading: UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kits/MidiFile.h"
#include "tuning-source/editor/files/ExportFolder.h"

namespace VSTGUI {
class CDropSource;
}

namespace zirade {

class PlugEd;
class ScaleRef;

class MidiFileConversion {
public:
    explicit MidiFileConversion(PlugEd& editor) : ed_(editor) {}

    // Moves every note to the destination key nearest in pitch to its key in
    // the source; nothing happens without both scales or a readable file.
    void convertMidiFiles(const ScaleRef& destination, const ScaleRef& source, const std::vector<std::string>& paths);
    // Inserts a scale of the source's degrees that the files play, makes it
    // active and re-keys the notes onto it.
    void createSubsetFromMidiFiles(const ScaleRef& source, const std::vector<std::string>& paths);
    // Replaces the export folder with a new one holding the files (only while
    // the editor is open). Two files of one name get distinct names.
    void writeMidiExportFiles(std::vector<sorvane::kits::MidiFile>& files);
    void removeMidiExportFolder();
    // Stores a conversion scale choice: clamped to the list, moved off the
    // active scale, -1 with a single scale; shown on its menu.
    void setConvertScaleIndex(int index, bool isSource);
    // One binary item per file of the export folder.
    void fillDragData(VSTGUI::CDropSource* source);

    const std::string& exportFolderPath() const { return folder_.path(); }
    ExportFolder& exportFolder() { return folder_; }

    // The note re-keying itself, on key frequencies of the two scales: each
    // source key goes to the lowest destination key of the nearest frequency
    // (a tie to the lower). table carries the choices across files.
    static void rekeyToNearest(std::vector<sorvane::kits::MidiFile>& files, const std::array<double, 128>& source,
                               const std::array<double, 128>& destination, const std::array<double, 128>& sorted,
                               std::array<int, 128>& table);

    // The subset's degrees: every note-on's degree and octave from the key
    // map (map start a, map size m, N degrees; a map entry N is degree 0 one
    // period up); notes of unmapped keys are dropped with their note-offs.
    struct SubsetPlan {
        struct Note {
            size_t file, track, index;
            int degree, octave;
        };
        std::vector<Note> notes;   // in scan order
        std::vector<int> used;     // the degrees played, increasing
        std::vector<int> position; // per degree its place among used, -1 unused
    };
    static SubsetPlan planSubset(std::vector<sorvane::kits::MidiFile>& files, int a, int m, int n,
                                 const std::array<int32_t, 128>& map);
    // Each note to octave x used-count + its degree's place + a (0..127);
    // then the emptied events go.
    static void rekeySubset(std::vector<sorvane::kits::MidiFile>& files, const SubsetPlan& plan, int a);

private:
    std::vector<sorvane::kits::MidiFile> readAll(const std::vector<std::string>& paths) const;

    PlugEd& ed_;
    ExportFolder folder_;
};

} // namespace zirade
