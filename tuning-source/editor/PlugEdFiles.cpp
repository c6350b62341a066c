// PlugEd's file operations: forwarders to its file parts.
#include "tuning-source/editor/PlugEd.h"

#include "tuning-source/editor/files/ExportFolder.h"
#include "tuning-source/editor/files/MidiFileConversion.h"
#include "tuning-source/editor/files/ScaleFiles.h"
#include "tuning-source/model/ScaleRef.h"

namespace zirade {

// The scale file calls go through scaleFiles_ with no null test, so that part must exist before
// any of them runs. The bool results are the part's own, passed back unchanged.
bool PlugEd::saveScaleToFolder(const std::string& folder, int i) { return scaleFiles_->saveScaleToFolder(folder, i); }
bool PlugEd::saveScaleAs(int i) { return scaleFiles_->saveScaleAs(i); }
void PlugEd::importKeyboardMap(const std::string& path, const ScaleRef& scale, int i) {
    scaleFiles_->importKeyboardMap(path, scale, i);
}
void PlugEd::loadMacroPreset(const std::string& path, const ScaleRef& scale, int i) {
    scaleFiles_->loadMacroPreset(path, scale, i);
}

// Destination comes first and source second, here and in the part. Both are ScaleRef, so swapped
// arguments would still compile.
void PlugEd::convertMidiFiles(const ScaleRef& destination, const ScaleRef& source,
                              const std::vector<std::string>& paths) {
    midiFiles_->convertMidiFiles(destination, source, paths);
}
void PlugEd::createSubsetFromMidiFiles(const ScaleRef& source, const std::vector<std::string>& paths) {
    midiFiles_->createSubsetFromMidiFiles(source, paths);
}
// The same vector is handed on by non-const reference, so changes the part makes to it reach the
// caller.
void PlugEd::writeMidiExportFiles(std::vector<sorvane::kits::MidiFile>& files) {
    midiFiles_->writeMidiExportFiles(files);
}
void PlugEd::removeMidiExportFolder() { midiFiles_->removeMidiExportFolder(); }
void PlugEd::setConvertScaleIndex(int index, bool isSource) { midiFiles_->setConvertScaleIndex(index, isSource); }
// Needs neither file part: the call goes to ExportFolder without an object, and the names go into
// the caller's list.
void PlugEd::listFilesRecursive(std::vector<std::string>& list, const std::string& folder) {
    ExportFolder::listFilesRecursive(list, folder);
}
void PlugEd::fillDragData(VSTGUI::CDropSource* source) { midiFiles_->fillDragData(source); }

} // namespace zirade
