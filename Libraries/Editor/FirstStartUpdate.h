// The first-start update of the user's folders: the product folder made (or
// an earlier version's folder renamed to it), legacy file endings renamed,
// outdated manuals deleted, the bundle's factory presets copied in; due while
// the stored "VersionNumber" is below the data version. Also the manual path.
// Threading: the update touches only files and the preference store; it ends
// by raising presetRebuildGeneration, which every editor's idle reads.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

struct FirstStartPlan {
    std::string product;       // "Sorvane Zirade"
    std::string oldFolderName; // the earlier version's folder beside it
    std::vector<std::pair<std::string, std::string>> renames; // old ending -> new ending
    std::vector<std::string> deletedEndings;                  // legacy manuals
    bool presetsFolder = false; // the client: "Presets/" made, factory presets copied there
};

// The tuning-source variant for any product name, and the MIDI client's.
FirstStartPlan tuningSourcePlan(const std::string& product = "Sorvane Zirade");
FirstStartPlan midiClientPlan();
inline constexpr int kDataVersion = 110;

// Runs the update once, synchronously. resources: the bundle's Resources
// folder (factory presets in "Factory Presets/"). Answers whether it was due.
// "VersionNumber" is written after the work, so an interrupted update runs again.
// presetFolder: where the factory presets go (made when missing); empty: the
// plan's own folder.
bool updatePresetsAndResources(const FirstStartPlan& plan, int version, const std::string& resources,
                               const std::string& presetFolder = {});
// Renames the plan's legacy endings (never onto an existing file) and deletes
// legacy manuals, in folder and its sub-folders.
void renameLegacyPresetFiles(const FirstStartPlan& plan, const std::string& folder);

// The MIDI client's variant, run by its processing object: writes "Path" and
// a missing "PresetFolder", then the update into the stored preset folder.
// Answers whether the update was due.
bool setupPresetFolders(const std::string& resources);

// -1 armed, 1 running, 0 done or nothing to do. Process-wide.
std::atomic<int>& presetUpdateState();
// Editors arm the update only from 0 (compare and swap).
void armPresetUpdate();
// The first open that finds it armed starts the update thread; true when it did.
bool startPresetUpdateIfArmed(const FirstStartPlan& plan, const std::string& resources);
// Raised by every finished update; each editor's idle compares it with the
// value it saw last and rebuilds its preset menu when it changed.
std::atomic<unsigned>& presetRebuildGeneration();

// <Resources>/QuexSound_<product, non-alphanumerics as '_'>_Manual.html, else
// the same name ending in .pdf, or "" while there is neither (asked again
// next time).
std::string getManualPath(const std::string& product, const std::string& resources);
// Where the HTML manual belongs, whether or not it is there.
std::string expectedManualPath(const std::string& product, const std::string& resources);
