// QuexEd: presets, the preset menu and the preset dialogs.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Utils/FileWriter.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/os/ModuleFolder.h"
#include "platform/vst2/AudioEffectX.h"

using namespace VSTGUI;

namespace {
// 268,435,456 bytes; readPresetFile checks a file's length against it before reserving memory.
constexpr long long kMaxPresetBytes = 256LL << 20;
}

// The effect's own product string wins; the brand name stands in when the effect isn't an
// AudioEffectX or gives no string. Preset extension, description and folders are all built on this
// result, so a changed name makes the editor look for other files.
std::string QuexEd::getProductName() const {
    char text[256] = {};
    if (auto* fx = dynamic_cast<AudioEffectX*>(effect); fx && fx->getProductString(text)) {
        return text;
    }
    return brandName();
}

// Drops white space from the product name and adds "Preset": "My Synth" gives "MySynthPreset". The
// dot isn't included; callers add it.
std::string QuexEd::getPresetExtension() const {
    std::string ext;
    for (char c : getProductName()) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            ext += c;
        }
    }
    return ext + "Preset";
}

std::string QuexEd::getPresetDescription() const { return getProductName() + " preset"; }

std::string QuexEd::getPresetRootFolder() const { return getPresetFolder(getProductName()); }

// Hands out a reference on purpose: loadPreset and savePreset write the folder of the chosen file
// back through it.
std::string& QuexEd::getPresetDialogFolder() {
    std::string& s = presetDialogFolderString();
    initPresetFolderString(s, getProductName(), getPresetSubFolder());
    return s;
}

void QuexEd::fillFolderMenu(CPresetSubMenu* menu, long tag, const std::vector<std::string>& extensions,
                            const char* subFolder) {
    if (!menu) {
        return;
    }
    std::string folder = getPresetRootFolder();
    if (subFolder && *subFolder) {
        folder += subFolder;
        folder += '/';
    }
    // The menu has to know its folder, because loadPresetFromMenu builds the file path from it and
    // the entry's title.
    menu->setFolder(folder);
    fillPresetMenuFromFolder(menu, this, folder, tag, extensions);
}

// Order matters here: presets come first, then a separator, then the fixed entries, which
// valueChanged and loadPresetFromMenu find by counting back from the end. With 10 presets at the
// top level, they are 0 to 9, the separator is 10 and the commands are 11 to 14.
void QuexEd::rebuildPresetMenu(CPresetSubMenu* menu) {
    presetMenuRebuild = false;
    if (!menu) {
        return;
    }
    const std::vector<std::string> extensions{getPresetExtension()};
    presetMenuSource = menu;
    menu->removeAllEntry();
    fillFolderMenu(menu, TagDictionary::instance().indexOf("kGUIPresetMenu"), extensions, getPresetSubFolder());
    // Despite its name, currentPresetName holds the folder of the last preset used, so it is
    // matched against sub-menu folders. If none matches, the source stays null and
    // loadPresetFromMenu falls back to the main menu.
    if (!currentPresetName.empty()) {
        // The main menu is not compared: only a sub-menu of that folder counts.
        presetMenuSource = nullptr;
        for (long i = 0; i < menu->getNbEntries() && !presetMenuSource; ++i) {
            if (auto* sub = dynamic_cast<CPresetSubMenu*>(menu->getSubMenu(i))) {
                presetMenuSource = sub->findSubMenu(currentPresetName);
            }
        }
    }
    menu->setValue(-1);
    menu->addSeparator();
    for (const char* fixed : {"Load Preset...", "Save Preset...", "Save as Default", "Reset to Default"}) {
        menu->addEntry(fixed);
    }
    // Must equal the number of entries in the list above, and their order must match the switch in
    // valueChanged.
    fixedPresetEntries = 4;
    presetLoaded();
}

// Returns true only when the whole file was read; on failure after opening, bytes comes back
// empty. An empty file counts as a failure.
bool QuexEd::readPresetFile(const std::string& path, std::vector<char>& bytes) {
    FILE* f = openFileWithAlert(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    // Only regular files of a sane size: a folder opens too and reports a
    // huge length.
    struct stat st {};
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const long long size = regular ? static_cast<long long>(st.st_size) : -1;
    bool ok = size > 0 && size <= kMaxPresetBytes;
    if (ok) {
        // Even a length within the limit may not fit in memory; catching that here lets the file
        // be closed and the failure reported like a short read.
        try {
            bytes.resize(std::size_t(size));
            ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    std::fclose(f);
    if (!ok) {
        // A short read would put a cut state in: nothing changes.
        Alerts::instance().add(brandName() + " : File Access Error",
                               "Failed to read from file " + path + "\nYour data has not been loaded");
        bytes.clear();
    }
    return ok;
}

// Loads the entry chosenPresetIndex of presetMenuSource, so both must be set first, as
// valueChanged does. Sub-menus and separators are passed over without a load.
void QuexEd::loadPresetFromMenu() {
    if (!presetMenuSource) {
        presetMenuSource = presetMenu;
        chosenPresetIndex = 0;
    }
    CPresetSubMenu* source = presetMenuSource;
    if (!source) {
        return;
    }
    const long n = source->getNbEntries();
    if (chosenPresetIndex < 0) {
        chosenPresetIndex = 0;
        return;
    }
    // Only the main menu ends in the separator and the fixed entries, so they count as past its
    // end: with 15 entries the first index refused is 15 - 4 - 1 = 10.
    if (source == presetMenu && chosenPresetIndex >= n - fixedPresetEntries - 1) {
        chosenPresetIndex = int(n - fixedPresetEntries - 1);
        return;
    }
    if (chosenPresetIndex >= n) {
        chosenPresetIndex = int(n - 1);
        return;
    }
    if (source->getSubMenu(chosenPresetIndex) || source->isSeparator(chosenPresetIndex)) {
        return;
    }
    const std::string title = std::string(source->getEntry(chosenPresetIndex)).substr(0, 255);
    // Nothing is put between folder and title, so the menu's folder must already end in a
    // separator.
    const std::string path = source->getFolder() + title + "." + getPresetExtension();
    restoringState = true;
    std::vector<char> bytes;
    if (readPresetFile(path, bytes) && putWholeState(bytes, false, "file " + path)) {
        if (effect) {
            std::string name = title.substr(0, 63);
            effect->setProgramName(name.data());
        }
        // Remembered so that the next rebuildPresetMenu can find the sub-menu this preset came
        // from.
        currentPresetName = source->getFolder();
        presetLoaded();
    }
    restoringState = false;
}

bool QuexEd::loadPreset(const std::string& extension, const std::string& description, int flag) {
    VstFileType type = makeFileType(description.c_str(), extension.c_str());
    char path[2048] = {};
    std::string& folder = getPresetDialogFolder();
    if (!askOpenFile(frame, "Select preset file", folder.c_str(), path, sizeof path, &type, 1)) {
        return false;
    }
    // The chosen folder is kept before the file is read, so the next dialog starts there even if
    // this load fails.
    assignFolderOf(folder, path);
    restoringState = true;
    std::vector<char> bytes;
    const bool ok = readPresetFile(path, bytes) && putWholeState(bytes, flag != 0, std::string("file ") + path);
    if (ok) {
        setPresetNameFromFile(path, getPresetExtension());
    }
    restoringState = false;
    return ok;
}

// A cancelled dialog returns false with nothing changed. After that the program is renamed from
// the file name first, and only then is the state fetched from the effect.
bool QuexEd::savePreset(const std::string& extension, const std::string& description, bool isPreset) {
    char name[256] = {};
    if (effect) {
        effect->getProgramName(name);
    }
    std::string& folder = getPresetDialogFolder();
    const std::string initial = folder + name + "." + extension;
    VstFileType type = makeFileType(description.c_str(), extension.c_str());
    char path[2048] = {};
    if (!askSaveFile(frame, "Choose destination filename", initial.c_str(), path, sizeof path, &type)) {
        return false;
    }
    assignFolderOf(folder, path);
    currentPresetName = presetMenuSource ? presetMenuSource->getFolder() : std::string();
    setPresetNameFromFile(path, extension);
    void* data = nullptr;
    // The effect hands out a pointer to its own data, so it isn't freed here.
    const int32_t size = effect ? effect->getChunk(&data, isPreset) : 0;
    // Replaced whole or not at all: a full disk or a kill mid-write keeps the old preset.
    bool ok = false;
    if (size > 0 && data) ok = writeFileWithAlert(path, data, std::size_t(size));
    else queueFileAccessAlert(path, true);
    // Only a request: the menu is filled again later by rebuildPresetMenu, which also clears the
    // flag.
    presetMenuRebuild = true;
    return ok;
}

// Takes the text between the last separator and the last dot: "/Bank/Lead.v2.MySynthPreset" gives
// "Lead.v2". A path with another extension, compared case-sensitively, or without a separator
// leaves the program name alone.
void QuexEd::setPresetNameFromFile(const char* path, const std::string& extension) {
    if (!path || !effect) {
        return;
    }
    const char* dot = std::strrchr(path, '.');
    if (!dot || std::strcmp(dot + 1, extension.c_str()) != 0) {
        return;
    }
    const char* sep = nullptr;
    for (const char* p = path; p < dot; ++p) {
        if (*p == '/' || *p == '\\') {
            sep = p;
        }
    }
    if (!sep) {
        return;
    }
    std::string name(sep + 1, dot);
    // At most 63 characters are passed on, the same cut as in loadPresetFromMenu.
    name = name.substr(0, 63);
    effect->setProgramName(name.data());
}
