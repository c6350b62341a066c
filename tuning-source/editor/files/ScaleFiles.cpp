/*
 * Saves scales as JSON text files and turns .kbm files and macro presets into undoable edits.
 * Every save ends in writeScale, which takes the scale's text under its lock, writes it unlocked
 * and marks the scale saved only if the text is still the same. The two loaders read and check
 * their file first, then gather their entries in one group and push it to the edit log, so a file
 * that fails to read or parse pushes nothing. A negative index means the active scale to the
 * loaders, but no scale to the saves.
 */
#include "tuning-source/editor/files/ScaleFiles.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Utils/FileWriter.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/KeyboardMap.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/ScaleListExports.h"

namespace zirade {

// An empty result means the JSON could not be printed. A success is never empty, since at least
// the NUL is in it, and writeScale relies on that to tell the two apart.
static std::string fileTextOf(const Scale& scale) {
    JsonPtr tree(scale.toJson());
    JsonText text(jsonPrintBuffered(tree.get(), 8192, true));
    if (!text) return {};
    std::string out(text.get());
    out.push_back('\0'); // the readers take the text up to its NUL
    return out;
}

// The reference must hold a scale, as it is dereferenced without a test. The lock lasts until the
// text is complete, so no half-made edit gets into it.
std::string ScaleFiles::scaleFileText(const ScaleRef& scale) {
    auto s = scale.lock();
    return fileTextOf(*s);
}

bool ScaleFiles::writeScale(const std::string& path, int i, bool alert) {
    ScaleRef scale = ed_.engine().scaleReads().getScale(i);
    if (!scale) return false;
    // The file is written outside the scale's lock: the engine's threads take
    // it, and a write waits on the disk.
    const std::string text = scaleFileText(scale);
    // The size counts the closing NUL, so it is written too. A failed print and an overlong path
    // end up in the same failure as a refused write, and no file is touched for them.
    const bool ok = !text.empty() && path.size() <= kMaxPathBytes && writeFileReplacing(path, text.data(), text.size());
    if (ok) {
        // Marked saved only while it still is what the file holds: an edit may have come meanwhile.
        auto s = scale.lock();
        // Prints the scale a second time, under the lock, and compares. If an edit came in
        // between, the file holds the older state, the scale stays marked as modified, and the
        // save still counts as done.
        if (fileTextOf(*s) == text) s->commitAsSaved(s->hasScaleCache());
    }
    if (!ok && alert) queueFileAccessAlert(path, true);
    return ok;
}

// The extension is part of each name given out, so an empty string can only mean that there is no
// such scale.
std::string ScaleFiles::fileNameOf(int i) const {
    if (i < 0 || i >= ed_.engine().scaleReads().getNumScales()) return {};
    ScaleRef scale = ed_.engine().scaleReads().getScale(i);
    if (!scale) return {};
    // The safe name keeps "../x" and "a/b" inside the folder.
    return scale->getFileSafeName() + "." + kExtension;
}

// An empty folder stays empty: a slash added to it would turn a relative path into one from the
// root.
static std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool ScaleFiles::saveScaleToFolder(const std::string& folder, int i) {
    const std::string name = fileNameOf(i);
    return !name.empty() && writeScale(withSlash(folder) + name, i, true);
}

int ScaleFiles::saveScalesToFolder(const std::string& folder, const std::vector<int>& indices) {
    // Parallel lists: names[k] belongs to scales[k]. A bad index is left out of both, so with
    // three scales the indices 0, 99, 2 give scales {0, 2} and two names, and 99 is neither
    // counted nor reported.
    std::vector<int> scales;
    std::vector<std::string> names;
    for (int i : indices) {
        std::string name = fileNameOf(i);
        if (name.empty()) continue;
        scales.push_back(i);
        names.push_back(std::move(name));
    }
    // Scales of one name would replace each other's file: later ones are numbered.
    names = views::distinctExportNames(names);
    int written = 0;
    std::string failed;
    for (std::size_t k = 0; k < scales.size(); ++k) {
        const std::string path = withSlash(folder) + names[k];
        // Alerts are off here because the failed paths are gathered into the single alert below.
        // One failure does not stop the rest.
        if (writeScale(path, scales[k], false)) ++written;
        else failed += path + "\n";
    }
    if (!failed.empty())
        Alerts::instance().add(brandName() + " : File Access Error",
                               "Failed to write to the files\n" + failed +
                                   "This is often due to permissions settings\nYour data has not been saved");
    return written;
}

bool ScaleFiles::saveScaleAs(int i) {
    if (i < 0 || i >= ed_.engine().scaleReads().getNumScales()) return false;
    ScaleRef scale = ed_.engine().scaleReads().getScale(i);
    if (!scale) return false;
    // A reference to the remembered folder itself, so assignFolderOf below changes what the next
    // dialog proposes.
    std::string& folder = getScalesPresetFolder(ed_.getProductName());
    const std::string proposed = folder + scale->getFileSafeName() + "." + kExtension;
    // One byte more than the longest path writeScale takes, for the NUL. The zero fill lets the
    // chosen[0] test catch a dialog that returns without a name.
    char chosen[kMaxPathBytes + 1] = {};
    if (!askFileOfType(ed_.getFrame(), false, "Choose destination filename", proposed.c_str(), chosen, sizeof chosen,
                       kExtension, "Sorvane Zirade scale") ||
        !chosen[0])
        return false;
    const bool ok = writeScale(chosen, i, true);
    // Runs whether or not the write succeeded: the folder the user picked is remembered even after
    // a failure.
    assignFolderOf(folder, chosen);
    return ok;
}

void ScaleFiles::importKeyboardMap(const std::string& path, const ScaleRef& given, int i) {
    EngineFace& engine = ed_.engine();
    if (i < 0) i = engine.scaleReads().getActiveScaleIndex();
    // The given scale supplies the size and mapping state, but the entries below address the scale
    // by i, so a caller passing both must have them mean the same scale.
    ScaleRef scale = given ? given : engine.scaleReads().getScale(i);
    if (!scale) return;
    auto map = std::make_unique<KeyboardMap>();
    bool read = false;
    bool autoMapped = false;
    std::string why;
    {
        // The lock spans the read so that the size handed to readKbmFile and the mapping state
        // come from one state of the scale. It is released before the edit is pushed.
        auto s = scale.lock();
        read = readKbmFile(path, *map, s->getSize(), &why);
        autoMapped = s->hasScaleCache() && s->getAutoMappingTag() != -1;
    }
    if (!read) {
        Alerts::instance().add("Sorvane Zirade", kbmErrorText(why));
        return;
    }
    auto group = makeEDLGroupEntry();
    // This entry must come before the map's own entry in the group, so that the automatic mapping
    // is dealt with first and the file's map has the last word.
    if (autoMapped) // the map replaces the generator's automatic one
        group->entries.push_back(
            makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kSetAutoMap, i, -1, -1, -1, -1, 0, -1.0));
    auto entry = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kKbmMap, i, -1, -1, -1, -1, -1, -1.0);
    entry->kbm = std::move(map);
    group->entries.push_back(std::move(entry));
    engine.edits().pushEntry(std::move(group));
}

void ScaleFiles::loadMacroPreset(const std::string& path, const ScaleRef& given, int i) {
    FILE* f = openFileWithAlert(path.c_str(), "rb");
    if (!f) return;
    long size = -1;
    // A failed seek leaves -1, and ftell also gives -1 on failure, so both reach the access alert.
    // A file of exactly 16 MiB (16777216 bytes) still passes the limit.
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 0 || size > kMaxMacroPresetBytes) {
        std::fclose(f);
        if (size > kMaxMacroPresetBytes)
            Alerts::instance().add("Sorvane Zirade",
                                   "The macro preset " + path + " is larger than 16 MiB and was not loaded.");
        else
            queueFileAccessAlert(path, false);
        return;
    }
    std::rewind(f);
    // One byte more than the file, ending in NUL: a file without its own NUL
    // is still one terminated text.
    std::vector<char> buffer(std::size_t(size) + 1, '\0');
    // An empty file skips the read and leaves the lone NUL. A short read is treated as a failure,
    // so a truncated preset is never parsed.
    const std::size_t got = size ? std::fread(buffer.data(), 1, std::size_t(size), f) : 0;
    std::fclose(f);
    if (got != std::size_t(size)) {
        queueFileAccessAlert(path, false);
        return;
    }
    JsonPtr tree(jsonParse(buffer.data()));
    if (!tree) return;

    const bool scaleMacros = ed_.viewSettings().showScaleMacros.load();
    EngineFace& engine = ed_.engine();
    if (i < 0) i = engine.scaleReads().getActiveScaleIndex();
    ScaleRef scale = given ? given : engine.scaleReads().getScale(i);
    int count = 0;
    // Counts the macros of the list about to be replaced. The global list needs no scale, so a
    // missing one only ends the scale case.
    if (scaleMacros) {
        if (!scale) return;
        count = scale->macros.count();
    } else {
        count = engine.readouts().lockGlobalMacros()->count();
    }
    // The entries take -1 as the global macro list and a scale's index as that scale's list.
    const int target = scaleMacros ? i : -1;
    auto group = makeEDLGroupEntry();
    // Removal goes in ahead of the preset, so the indices refer to the old macros only: a count of
    // 3 lists 0, 1, 2. An empty list needs no removal entry.
    if (count > 0) {
        auto remove = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, target);
        for (int m = 0; m < count; ++m) remove->indices.push_back(m);
        group->entries.push_back(std::move(remove));
    }
    auto preset = std::make_unique<SubPresetEDLEntry>(2, target, path);
    preset->json = std::move(tree);
    group->entries.push_back(std::move(preset));
    engine.edits().pushEntry(std::move(group));
}

} // namespace zirade
