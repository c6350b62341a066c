// The editor's scale, keyboard-map and macro-preset files: saving a scale as
// a scale file into a folder or under a name the user picks, reading a .kbm
// into a scale's mapping and a macro preset into the shown macro list. Reads
// become edit-log entries, so each is one undoable step.
// Threading: UI thread only.
#pragma once

#include <string>
#include <vector>

namespace zirade {

class PlugEd;
class ScaleRef;

class ScaleFiles {
public:
    static constexpr const char* kExtension = "RoredoRuzod";
    // Macro presets above this size are refused.
    static constexpr long kMaxMacroPresetBytes = 16L << 20;

    explicit ScaleFiles(PlugEd& editor) : ed_(editor) {}

    // Writes scale i as folder + its safe name + ".RoredoRuzod". Every save
    // here makes a written scale's definition its saved one (the modified
    // marks clear). False (and one alert) when nothing was written; false
    // without alert for a bad index.
    bool saveScaleToFolder(const std::string& folder, int i);
    // Each scale as saveScaleToFolder does, with one alert naming every file
    // not written; a name met before gets " (2)", " (3)" ... The number written.
    int saveScalesToFolder(const std::string& folder, const std::vector<int>& indices);
    // Proposes the scales folder and the scale's name in the save dialog and
    // writes there; the folder is remembered. False when cancelled or failed.
    bool saveScaleAs(int i);
    // i below 0: the active scale. A bad file gives the alert "Error reading
    // kbm file." and changes nothing.
    void importKeyboardMap(const std::string& path, const ScaleRef& scale, int i);
    // Replaces the shown macro list (the scale's while scale macros are shown,
    // else the global one) with the preset's macros, as one undoable step.
    void loadMacroPreset(const std::string& path, const ScaleRef& scale, int i);

    // The scale file's bytes: the JSON text and its terminating NUL.
    static std::string scaleFileText(const ScaleRef& scale);

private:
    bool writeScale(const std::string& path, int i, bool alert);
    // Scale i's file name in a folder; empty for no such scale.
    std::string fileNameOf(int i) const;

    PlugEd& ed_;
};

} // namespace zirade
