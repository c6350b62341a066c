/*
 * Builds the file lists for the scale exports, writes them, and gathers failures for a single
 * alert. The path functions return ExportFile lists, which writeExportFiles hands to the scale's
 * own writers, appending each failed path to a list that alertFailedExports can show.
 * scaleFileBytes reuses the same writing step through a temporary folder to get file contents in
 * memory. Bulk export locations come from the global preferences.
 */
#include "tuning-source/views/ScaleListExports.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Utils/Alerts.h"
#include "platform/os/SafeFileName.h"
#include "tuning-source/model/ScaleFiles.h"

namespace zirade::views {

std::string exportBase(const std::string& folder, const std::string& safeName) {
    std::string base = folder;
    // An empty folder gets no slash, so the result stays a relative name instead of landing in the
    // root directory.
    if (!base.empty() && base.back() != '/') base += '/';
    return base + safeName;
}

std::vector<ExportFile> bulkExportFiles(const std::string& folder, const std::string& safeName, int format) {
    const std::string base = exportBase(folder, safeName);
    switch (format) {
    case 0: return {{ExportFile::kTun, base + ".tun"}};
    case 1: return {{ExportFile::kScl, base + ".scl"}};
    case 2: return {{ExportFile::kKbm, base + ".kbm"}, {ExportFile::kScl, base + ".scl"}};
    default: return {};
    }
}

std::vector<ExportFile> folderExportFiles(const std::string& folder, const std::string& safeName, int value) {
    const std::string base = exportBase(folder, safeName);
    switch (value) {
    case 0: return {{ExportFile::kTun, base + ".tun"}};
    case 1: return {{ExportFile::kScl, base + ".scl"}};
    case 2: return {{ExportFile::kScl, base + ".scl"}, {ExportFile::kKbm, base + ".kbm"}};
    default: return {};
    }
}

// The chosen path is used as it is, with no extension added; an empty path gives no files.
std::vector<ExportFile> chosenExportFiles(const std::string& chosenPath, int value) {
    if (chosenPath.empty()) return {};
    switch (value) {
    case 0: return {{ExportFile::kTun, chosenPath}};
    case 1: return {{ExportFile::kScl, chosenPath}};
    case 2: return {{ExportFile::kScl, chosenPath}, {ExportFile::kKbm, kbmCompanionPath(chosenPath)}};
    default: return {};
    }
}

// The result has the same length and order as the input, so a caller can pair names with scales by
// index.
std::vector<std::string> distinctExportNames(const std::vector<std::string>& safeNames) {
    std::vector<std::string> out;
    std::set<std::string> used;
    for (const std::string& name : safeNames) {
        std::string chosen = name;
        // The insert is both the test and the reservation. Numbered names are reserved too: after
        // "a", "a" has taken "a (2)", a scale really named "a (2)" must be numbered in turn.
        for (int n = 2; !used.insert(chosen).second; ++n) chosen = numberedFileName(name, n);
        out.push_back(chosen);
    }
    return out;
}

void writeExportFiles(const ScaleRef& scale, const std::vector<ExportFile>& files, std::vector<std::string>& failed) {
    if (!scale) {
        // Without a scale every file counts as failed, so the caller can still report them.
        for (const ExportFile& f : files) failed.push_back(f.path);
        return;
    }
    // One lock spans all files, so a .scl and its .kbm describe the same state of the scale. A
    // failed file does not stop the ones after it.
    auto s = scale.lock();
    for (const ExportFile& f : files) {
        const bool ok = f.kind == ExportFile::kTun   ? s->writeTunFile(f.path)
                        : f.kind == ExportFile::kScl ? s->writeSclFile(f.path)
                                                     : s->writeKbmFile(f.path);
        if (!ok) failed.push_back(f.path);
    }
}

bool scaleFileBytes(const ScaleRef& scale, ExportFile::Kind kind, const std::string& fileName, std::string& bytes) {
    bytes.clear();
    // A slash would lead out of the temporary folder or into a subfolder that does not exist.
    if (!scale || fileName.empty() || fileName.find('/') != std::string::npos) return false;
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "sorvane-drag-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder's real name can only be read from
    // pattern afterwards. Returning here leaves nothing to clean up.
    if (ec || !mkdtemp(pattern.data())) return false;
    const std::filesystem::path folder = pattern;
    std::vector<std::string> failed;
    writeExportFiles(scale, {{kind, (folder / fileName).string()}}, failed);
    bool ok = failed.empty();
    if (ok) {
        std::ifstream in(folder / fileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that could not be opened leaves the stream failed without end of file, which
        // makes this false.
        ok = bool(in) || in.eof();
        bytes = text.str();
    }
    // Runs after success and failure alike; the error code overload keeps a failed removal from
    // throwing, and its result does not affect the answer.
    std::filesystem::remove_all(folder, ec);
    return ok && !bytes.empty();
}

void alertFailedExports(const std::vector<std::string>& failed) {
    if (failed.empty()) return;
    std::string text = "These files could not be written:\n";
    for (const std::string& p : failed) text += p + "\n";
    Alerts::instance().add("Sorvane Zirade", text);
}

std::vector<ExportLocation> exportLocationsOf(const JsonNode* locations) {
    std::vector<ExportLocation> out;
    if (jsonKind(locations) != JsonArray) return out;
    for (const JsonNode* loc = locations->child; loc; loc = loc->next) {
        const JsonNode* path = nullptr;
        const JsonNode* format = nullptr;
        for (const JsonNode* m = loc->child; m; m = m->next) {
            if (!m->key) continue;
            // With repeated keys the first one wins.
            if (!path && jsonStrCaseCmp(m->key, "path") == 0) path = m;
            if (!format && jsonStrCaseCmp(m->key, "format") == 0) format = m;
        }
        // An incomplete entry is skipped without losing the others. The format's range is not
        // checked here; bulkExportFiles gives no files for an unknown one.
        if (jsonKind(path) != JsonString || !path->valueString || jsonKind(format) != JsonNumber) continue;
        out.push_back({path->valueString, format->valueInt});
    }
    return out;
}

std::vector<ExportLocation> readExportLocations() {
    JsonPtr locations = QuexGlobalPreferences::instance().getValueItem("ExportLocations");
    return exportLocationsOf(locations.get());
}

} // namespace zirade::views
