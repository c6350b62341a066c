// The scale list's exports: the files one scale gives for "Export", for the
// several-scales export and for each "Bulk export" location, and writing them.
// Names come from Scale::getFileSafeName, so no name leaves its folder.
// Path rules are pure; writing runs on the GUI thread, each scale under its lock.
#pragma once

#include <string>
#include <vector>

#include "tuning-source/model/ScaleRef.h"

struct JsonNode;

namespace zirade::views {

struct ExportFile {
    enum Kind { kTun, kScl, kKbm };
    Kind kind;
    std::string path;
};

// folder + '/' (unless it ends in one) + safeName.
std::string exportBase(const std::string& folder, const std::string& safeName);
// "Bulk export" for one location: 0 .tun; 1 .scl; 2 .kbm then .scl; others nothing.
std::vector<ExportFile> bulkExportFiles(const std::string& folder, const std::string& safeName, int format);
// "Export" of several scales into a chosen folder: 0 .tun; 1 .scl; 2 .scl then .kbm.
std::vector<ExportFile> folderExportFiles(const std::string& folder, const std::string& safeName, int value);
// "Export" of one scale to a chosen path: 0 .tun; 1 .scl; 2 .scl and its .kbm
// companion (kbmCompanionPath).
std::vector<ExportFile> chosenExportFiles(const std::string& chosenPath, int value);

// The names of several scales exported into one folder: a name met before
// gets " (2)", " (3)" ..., so no scale's files replace another's.
std::vector<std::string> distinctExportNames(const std::vector<std::string>& safeNames);

// Writes the files of one scale under its lock; appends the paths that failed.
void writeExportFiles(const ScaleRef& scale, const std::vector<ExportFile>& files, std::vector<std::string>& failed);
// The bytes the writer of kind gives for the scale under fileName (the
// writers name the file in the text), through a private temporary folder.
bool scaleFileBytes(const ScaleRef& scale, ExportFile::Kind kind, const std::string& fileName, std::string& bytes);
// One alert "Sorvane Zirade" naming every failed file; none when all were written.
void alertFailedExports(const std::vector<std::string>& failed);

// Locations of the "ExportLocations" preference that have both a "path" text
// and a "format" number (keys without case).
struct ExportLocation {
    std::string path;
    int format = 0;
};
std::vector<ExportLocation> exportLocationsOf(const JsonNode* locations);
// The same from the preference.
std::vector<ExportLocation> readExportLocations();

} // namespace zirade::views
