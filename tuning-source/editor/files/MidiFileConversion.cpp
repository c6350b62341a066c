/*
 * Converts MIDI files between scales and puts the results in an export folder from which they can
 * be dragged out. One conversion moves each note to the destination key nearest in frequency; the
 * other builds a new scale from only the degrees the files use and rekeys the notes to it. Both
 * read the files, link note pairs, change keys in memory and end in writeMidiExportFiles. The
 * folder and the layout's export flag are changed together there, and fillDragData later reads the
 * files back from disk.
 */
#include "tuning-source/editor/files/MidiFileConversion.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FindNearestIndex.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade {

using sorvane::kits::MidiFile;

namespace {

constexpr double kKeyAbove127Freq = 440.0 * 0.5946035575013605; // 440 x 2^-0.75

// Returns copies, so the caller can work with the frequencies after the scale is released. The
// sorted copy is filled only when asked for, and comes from the same update as the result.
std::array<double, 128> keyFrequencies(const ScaleRef& scale, std::array<double, 128>* sorted) {
    auto s = scale.lock();
    s->updateFrequencies(false, false); // the key frequencies and their sorted copy, and a notice
    std::array<double, 128> out{};
    std::copy_n(s->frequencies().begin(), 128, out.begin());
    if (sorted) std::copy_n(s->sortedFrequencies().begin(), 128, sorted->begin());
    return out;
}

} // namespace

std::vector<MidiFile> MidiFileConversion::readAll(const std::vector<std::string>& paths) const {
    std::vector<MidiFile> files;
    std::string unread;
    for (const auto& p : paths) {
        MidiFile f;
        // A file that fails does not stop the rest; the messages are gathered into one alert. The
        // path is put in front only when the error text does not already contain it.
        if (f.read(p)) files.push_back(std::move(f));
        else unread += (f.error().find(p) == std::string::npos ? p + ": " + f.error() : f.error()) + "\n";
    }
    if (!unread.empty())
        Alerts::instance().add("Sorvane Zirade", "These MIDI files could not be read and were left out:\n" + unread);
    return files;
}

// table remembers the destination key for each source key, with -1 meaning not yet looked up. It
// is shared by all the files, so the same source key ends up on the same destination key
// throughout.
void MidiFileConversion::rekeyToNearest(std::vector<MidiFile>& files, const std::array<double, 128>& source,
                                        const std::array<double, 128>& destination,
                                        const std::array<double, 128>& sorted, std::array<int, 128>& table) {
    for (MidiFile& f : files) {
        // Pairs are linked while note-ons and note-offs still carry their original keys, before
        // setNoteKey changes any.
        f.linkNotePairs();
        for (size_t t = 0; t < f.tracks().size(); ++t) {
            auto& track = f.tracks()[t];
            for (size_t i = 0; i < track.size(); ++i) {
                if (!track[i].isNoteOn()) continue;
                const int k = track[i].bytes[1];
                if (table[size_t(k)] < 0) {
                    const double hz = k > 127 ? kKeyAbove127Freq : source[size_t(k)];
                    // The search runs on sorted frequencies, but the result must be a key, and a
                    // scale's keys need not rise in pitch. The loop below therefore finds the
                    // value again in key order. Exact comparison works because both arrays hold
                    // the same numbers; when several keys share a frequency, the lowest one wins.
                    const double nearest = sorted[size_t(::findNearestIndex(sorted.data(), 128, hz))];
                    int key = 0;
                    while (key < 127 && destination[size_t(key)] != nearest) ++key;
                    table[size_t(k)] = key;
                }
                f.setNoteKey(t, i, table[size_t(k)]);
            }
        }
    }
}

void MidiFileConversion::convertMidiFiles(const ScaleRef& destination, const ScaleRef& source,
                                          const std::vector<std::string>& paths) {
    if (!destination || !source) return;
    std::vector<MidiFile> files = readAll(paths);
    // With nothing readable the export folder of an earlier conversion is left as it is.
    if (files.empty()) return;
    // The two scales are locked one after the other, never together, so source and destination may
    // be the same scale.
    const std::array<double, 128> from = keyFrequencies(source, nullptr);
    std::array<double, 128> sorted{};
    const std::array<double, 128> to = keyFrequencies(destination, &sorted);
    std::array<int, 128> table;
    table.fill(-1);
    rekeyToNearest(files, from, to, sorted, table);
    writeMidiExportFiles(files);
}

void MidiFileConversion::createSubsetFromMidiFiles(const ScaleRef& source, const std::vector<std::string>& paths) {
    if (!source) return;
    std::vector<MidiFile> files = readAll(paths);
    if (files.empty()) return;

    int a = 0, m = 1, n = 1;
    std::array<int32_t, 128> map{};
    // Ratios relative to the source's 1/1. Degree 0 has no stored step and stays 1/1, so degree d
    // comes from step d - 1.
    std::vector<std::pair<double, double>> ratio; // per degree 0..N-1
    double periodNum = 2, periodDen = 1, tonicFreq = 0;
    std::string name;
    {
        // Everything needed from the source is copied inside this block, so its lock is not held
        // while the files are scanned and the new scale is built.
        auto s = source.lock();
        a = s->getTonicKey();
        m = std::max(1, s->getMapSize());
        n = std::max(1, s->getSize());
        std::copy_n(s->getMapping().begin(), 128, map.begin());
        ratio.assign(size_t(n), {1.0, 1.0});
        for (int d = 1; d < n; ++d) ratio[size_t(d)] = {s->stepNum(d - 1), s->stepDen(d - 1)};
        periodNum = s->periodNum();
        periodDen = s->periodDen();
        tonicFreq = std::max(0.001, s->getTonicFreq());
        name = s->getName();
    }

    SubsetPlan plan = planSubset(files, a, m, n, map);
    // When no note falls on a scale degree there is nothing to build, so neither the scale list
    // nor the export folder is touched.
    if (plan.used.empty()) return;
    const std::vector<int>& used = plan.used;
    const int count = int(used.size());

    EngineFace& engine = ed_.engine();
    ScaleRef subset = engine.edits().newScale();
    {
        auto s = subset.lock();
        s->setName((name + " (subset)").c_str());
        s->setSize(count);
        s->setPeriodRatio(periodNum, periodDen, true);
        const auto [baseNum, baseDen] = ratio[size_t(used[0])];
        for (int j = 0; j + 1 < count; ++j) {
            const auto [num, den] = ratio[size_t(used[size_t(j) + 1])];
            // Steps are taken relative to the lowest used degree, which becomes the subset's 1/1.
            // With 9/8 as that degree and 5/4 as the next, the step is (5 x 8) / (4 x 9) = 40/36,
            // or 10/9. A tonic of 200 Hz then gives a reference of 225 Hz.
            s->setStepRatio(j, num * baseDen, den * baseNum, false);
        }
        if (a >= 0 && a <= 127) s->setTonicKey(a, false);
        if (count >= 1 && count <= 128) s->setMapSize(count);
        if (a >= 0 && a <= 127) s->setRefKey(a, false);
        // The subset's 1/1 is the source's lowest used degree: its pitch stays.
        s->setRefFreq(tonicFreq * baseNum / baseDen, false);
        s->applyKeyboardMapping(kKeyboardMenuMapChromatic, false);
        s->fixMapping(true);
        s->recalculate();
        s->commitAsSaved(false);
    }

    // The subset goes directly after the active scale and is then selected. The adjuster entry is
    // pushed before the undo group opens, so the group holds only the insert and the selection.
    const int at = engine.scaleReads().getActiveScaleIndex() + 1;
    engine.edits().pushEntry(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
    engine.edits().beginUndoGroup();
    auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
    insert->positions.push_back(at);
    insert->scales.push_back(subset);
    engine.edits().pushEntry(std::move(insert));
    // The selection this queues reads the parameter when it is applied, after the insert.
    engine.params().setParameterPlain(kScale, float(at));
    engine.edits().endUndoGroup();

    rekeySubset(files, plan, a);
    writeMidiExportFiles(files);
}

// Finds the source degree and octave of each note-on without changing keys yet, since the new key
// depends on how many degrees are used in all the files together.
MidiFileConversion::SubsetPlan MidiFileConversion::planSubset(std::vector<MidiFile>& files, int a, int m, int n,
                                                             const std::array<int32_t, 128>& map) {
    SubsetPlan plan;
    m = std::max(1, m);
    n = std::max(1, n);
    std::vector<long> counts(size_t(n), 0);
    for (size_t fi = 0; fi < files.size(); ++fi) {
        MidiFile& f = files[fi];
        f.linkNotePairs();
        for (size_t t = 0; t < f.tracks().size(); ++t) {
            auto& track = f.tracks()[t];
            for (size_t i = 0; i < track.size(); ++i) {
                if (!track[i].isNoteOn()) continue;
                const int k = track[i].bytes[1];
                const int rel = k - a;
                const int slot = ((rel % m) + m) % m;
                // Rounds down, unlike plain division, so keys below a land in the octave beneath.
                // With a = 60 and m = 12, key 59 gives slot 11, octave -1; key 48 gives slot 0,
                // octave -1; key 74 gives slot 2, octave 1.
                int octave = rel >= 0 ? rel / m : -((-rel + m - 1) / m);
                int degree = k > 127 ? -1 : map[size_t(slot)];
                // A map entry naming the period is degree 0 one period up.
                if (degree == n) {
                    degree = 0;
                    ++octave;
                }
                // Notes on unmapped keys have no degree and are dropped from the file, so they
                // count towards no degree either.
                if (degree < 0 || degree >= n) {
                    f.dropNote(t, i);
                    continue;
                }
                plan.notes.push_back({fi, t, i, degree, octave});
                ++counts[size_t(degree)];
            }
        }
    }
    // Numbers the used degrees in rising order: if 0, 4 and 7 occur, their positions are 0, 1 and
    // 2, and the other degrees keep -1.
    plan.position.assign(size_t(n), -1);
    for (int d = 0; d < n; ++d)
        if (counts[size_t(d)] > 0) {
            plan.position[size_t(d)] = int(plan.used.size());
            plan.used.push_back(d);
        }
    return plan;
}

void MidiFileConversion::rekeySubset(std::vector<MidiFile>& files, const SubsetPlan& plan, int a) {
    const int count = int(plan.used.size());
    for (const SubsetPlan::Note& note : plan.notes) {
        // An octave is now count keys wide. With a = 60 and three used degrees, position 1 in
        // octave 1 becomes 3 + 1 + 60 = 64. Results outside 0..127 are clamped, so very high or
        // low notes can meet on an end key.
        const int key = std::clamp(note.octave * count + plan.position[size_t(note.degree)] + a, 0, 127);
        files[note.file].setNoteKey(note.track, note.index, key);
    }
    // Must come last: the plan addresses notes by event index, and removing events earlier would
    // shift those indices.
    for (MidiFile& f : files) f.removeEmptyEvents();
}

// Replaces the previous export. The old folder goes first, even when the editor has no frame or is
// closed and nothing new is written. A single failed file is reported but does not hold back the
// others.
void MidiFileConversion::writeMidiExportFiles(std::vector<MidiFile>& files) {
    removeMidiExportFolder();
    if (!ed_.getFrame() || ed_.isClosed()) return;
    if (!folder_.make()) {
        Alerts::instance().add("Sorvane Zirade",
                               "The MIDI export folder could not be made in the temporary folder.\n"
                               "The converted MIDI files have not been written.");
        ed_.requestRelayout(); // the previous folder's buttons go off
        return;
    }
    int written = 0;
    std::string failed;
    for (const MidiFile& f : files) {
        std::string name = f.fileName();
        // Keeps only the part after the last separator of either kind, so the source folder does
        // not become part of the exported name.
        const size_t slash = name.find_last_of("\\/");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        const std::vector<uint8_t> bytes = f.toBytes();
        if (folder_.writeFile(name, bytes.data(), bytes.size()).empty()) failed += name + "\n";
        else ++written;
    }
    if (!failed.empty())
        Alerts::instance().add("Sorvane Zirade", "These converted MIDI files could not be written (is the disk full?):\n" +
                                                     failed);
    // Nothing to drag out: the export buttons stay off.
    if (written == 0) {
        // The export flag is already off from the removal at the top, so only the empty folder has
        // to go.
        folder_.remove();
        ed_.requestRelayout();
        return;
    }
    ed_.relayoutPart().setExportFolder(true, false);
    ed_.requestRelayout(); // the export buttons become active
}

// Clears the flag along with the folder but asks for no relayout; a caller that wants the buttons
// updated requests it.
void MidiFileConversion::removeMidiExportFolder() {
    folder_.remove();
    ed_.relayoutPart().setExportFolder(false, false);
}

void MidiFileConversion::setConvertScaleIndex(int index, bool isSource) {
    EngineFace& engine = ed_.engine();
    const int count = engine.scaleReads().getNumScales();
    int chosen = -1;
    if (count > 1) {
        chosen = std::clamp(index, 0, count - 1);
        // The active scale cannot be chosen as its own partner. The choice moves one down, or to 1
        // when it was 0: with scale 2 active, asking for 2 gives 1. At least two scales exist
        // here, so the neighbour is valid; with fewer the result is -1.
        if (chosen == engine.scaleReads().getActiveScaleIndex()) chosen = chosen == 0 ? 1 : chosen - 1;
    }
    ViewSettings& s = ed_.viewSettings();
    (isSource ? s.midiConvertSrcScale : s.midiConvertDestScale).store(chosen);
    const int tag = isSource ? tags::kGUIConvertMidiSrcScaleSelectMenu : tags::kGUIConvertMidiDestScaleSelectMenu;
    engine.params().setParameterAutomated(tag, float(chosen));
}

void MidiFileConversion::fillDragData(VSTGUI::CDropSource* source) {
    if (!source || !folder_.exists()) return;
    std::vector<std::string> paths;
    // Lists what is on disk now, so a file deleted since the export is not offered. Files that
    // cannot be opened or are empty are skipped.
    ExportFolder::listFilesRecursive(paths, folder_.path());
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        if (!in) continue;
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.empty()) continue;
        const size_t slash = p.rfind('/');
        source->add(bytes.data(), long(bytes.size()), VSTGUI::CDropSource::kNamedBinary, p.substr(slash + 1).c_str());
    }
}

} // namespace zirade
