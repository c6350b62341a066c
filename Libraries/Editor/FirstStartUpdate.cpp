/*
 * Brings a user's product folder up to the current data version and finds the product's manual. A
 * plan describes the product, its former folder name and the file endings to change;
 * updatePresetsAndResources compares the stored version, moves or creates folders, renames files
 * and copies factory presets. It runs either directly through setupPresetFolders or on a thread,
 * after armPresetUpdate and then startPresetUpdateIfArmed. Two process-wide atomics tell other
 * code whether an update is pending and when one has finished.
 */
#include "Libraries/Editor/FirstStartUpdate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/vst3/ModuleThreads.h"

namespace {

// stat follows links, so a link to a folder counts as a folder here, unlike in the walk of
// renameInto.
bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Never replaces an existing target (files and folders alike).
bool moveNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step, so no file created in between can be overwritten.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size test comes first; without it the subtraction would wrap around for a text shorter
    // than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string underscored(const std::string& product) {
    std::string out = product;
    for (char& c : out) {
        // The cast matters: isalnum is undefined for negative char values, which bytes of accented
        // letters can have. "Sorvane MIDI Client" becomes "Sorvane_MIDI_Client".
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return out;
}

// folder must end in '/', as names are appended to it directly. Folders that cannot be opened are
// skipped silently.
void renameInto(const FirstStartPlan& plan, const std::string& folder, int depth) {
    if (depth > 64) {
        return;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // Names are gathered before anything is touched, so renames cannot disturb the running
    // readdir, and no directory handle stays open during the recursion.
    std::vector<std::string> names;
    while (const dirent* d = readdir(dir)) {
        // Besides hidden entries this drops "." and "..", which would otherwise send the recursion
        // round in circles.
        if (d->d_name[0] != '.') {
            names.emplace_back(d->d_name);
        }
    }
    closedir(dir);
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            renameInto(plan, path + "/", depth + 1); // links are not followed
            continue;
        }
        // The first matching ending wins, so the order of the plan's list counts. With the
        // client's plan "a.SorvaneMIDIClientPreset" becomes "a.MIDIClientPreset"; if that name is
        // taken, the file keeps its old one.
        for (const auto& [oldEnd, newEnd] : plan.renames) {
            if (endsWith(path, oldEnd)) {
                moveNoReplace(path, path.substr(0, path.size() - oldEnd.size()) + newEnd);
                break;
            }
        }
        for (const std::string& gone : plan.deletedEndings) {
            if (endsWith(path, gone)) {
                std::remove(path.c_str());
                break;
            }
        }
    }
}

} // namespace

// presetsFolder stays false, so the factory presets land in the product folder itself.
FirstStartPlan tuningSourcePlan(const std::string& product) {
    FirstStartPlan p;
    p.product = product;
    p.oldFolderName = "SorvaneMaster";
    p.renames = {{".SorvaneVaruriDedevu", ".VaruriDedevu"},
                 {".SorvaneRoredoRuzodPreset", ".RoredoRuzod"},
                 {".SorvaneMasterMacroPreset", ".ZarireZuvaru"}};
    p.deletedEndings = {"SorvaneMaster_Manual.pdf"};
    return p;
}

FirstStartPlan midiClientPlan() {
    FirstStartPlan p;
    p.product = "Sorvane MIDI Client";
    p.oldFolderName = "SorvaneMIDIClient";
    p.renames = {{".SorvaneMIDIClientPreset", ".MIDIClientPreset"}};
    p.deletedEndings = {"SorvaneMIDIClient_Manual.pdf"};
    p.presetsFolder = true;
    return p;
}

void renameLegacyPresetFiles(const FirstStartPlan& plan, const std::string& folder) { renameInto(plan, folder, 0); }

bool updatePresetsAndResources(const FirstStartPlan& plan, int version, const std::string& resources,
                               const std::string& presetFolder) {
    const std::string key = productPreferenceKey(plan.product);
    const std::string product = productFolder(plan.product);
    std::string stored;
    bool due = true;
    // A missing value or one of 32 characters or more leaves due set. A stored "100" is due for
    // version 110, a stored "110" is not.
    if (readRegistryValue(key, "VersionNumber", stored) && stored.size() < 32) {
        due = std::atoi(stored.c_str()) < version; // not a number: 0, so it runs
    }
    if (due) {
        std::string presets = presetFolder;
        if (presets.empty()) {
            presets = plan.presetsFolder ? product + "Presets/" : product;
        } else if (presets.back() != '/') {
            presets += '/';
        }
        // Searching from size - 2 skips the trailing slash: "/h/P/" finds the slash at index 2 and
        // gives "/h/". This relies on product ending in '/'.
        const std::string parent = product.substr(0, product.rfind('/', product.size() - 2) + 1);
        const std::string old = parent + plan.oldFolderName + "/";
        if (!isFolder(old)) {
            createFolder(product.c_str());
            if (plan.presetsFolder) {
                createFolder((product + "Presets/").c_str());
            }
            createFolder(presets.c_str());
        } else {
            // Both names lose their trailing slash for the rename. If the product folder already
            // exists the move fails and the old folder stays, but the files in the product folder
            // still get their endings changed.
            moveNoReplace(old.substr(0, old.size() - 1), product.substr(0, product.size() - 1));
            renameLegacyPresetFiles(plan, product);
        }
        // Failure is ignored, as these older manuals are usually absent.
        std::remove((product + "QuexSound_" + underscored(plan.product) + "_Manual.pdf").c_str());
        std::remove((product + plan.product + ".chm").c_str());
        if (resources.size() > 1) {
            std::string source = resources;
            if (source.back() != '/') {
                source += '/';
            }
            source += "Factory Presets/";
            if (isFolder(source)) {
                createFolder(presets.c_str()); // a renamed old folder may lack it
                copyFolder(presets.c_str(), source.c_str());
            }
        }
    }
    // Written last: an update cut short runs again next time.
    writeRegistryValue(key, "VersionNumber", std::to_string(version).c_str());
    // Raised after the files are in place, and also when nothing was due. The release order makes
    // the preceding work visible to a thread that reads the new value with acquire.
    presetRebuildGeneration().fetch_add(1, std::memory_order_release);
    return due;
}

bool setupPresetFolders(const std::string& resources) {
    const FirstStartPlan plan = midiClientPlan();
    const std::string key = productPreferenceKey(plan.product);
    const std::string product = productFolder(plan.product);
    // "Path" is rewritten on each call, while "PresetFolder" is set just when missing, which keeps
    // a folder the user chose.
    writeRegistryValue(key, "Path", product.c_str());
    // Read whole: a cut path would send the factory presets somewhere else.
    std::string presets;
    if (!readRegistryValue(key, "PresetFolder", presets)) {
        presets = product + "Presets/";
        writeRegistryValue(key, "PresetFolder", presets.c_str());
    }
    return updatePresetsAndResources(plan, kDataVersion, resources, presets);
}

std::atomic<int>& presetUpdateState() {
    // A function-local static is initialised on first use, so it is ready even for calls made
    // during static initialisation.
    static std::atomic<int> state{0};
    return state;
}

std::atomic<unsigned>& presetRebuildGeneration() {
    static std::atomic<unsigned> generation{0};
    return generation;
}

void armPresetUpdate() {
    int expected = 0;
    presetUpdateState().compare_exchange_strong(expected, -1); // a running update is not re-armed
}

bool startPresetUpdateIfArmed(const FirstStartPlan& plan, const std::string& resources) {
    int expected = -1;
    // Of several editors opening at once, one swaps -1 for 1 and starts the thread; the others see
    // a different value and return false.
    if (!presetUpdateState().compare_exchange_strong(expected, 1)) {
        return false;
    }
    // plan and resources are captured by value, since the caller's objects may be gone before the
    // thread reads them.
    sorvane::ModuleThreads::spawn([plan, resources] {
        updatePresetsAndResources(plan, kDataVersion, resources);
        // Back to 0 after the work, which allows arming again.
        presetUpdateState().store(0, std::memory_order_release);
    });
    return true;
}

std::string expectedManualPath(const std::string& product, const std::string& resources) {
    std::string folder = resources;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + "QuexSound_" + underscored(product) + "_Manual.html";
}

std::string getManualPath(const std::string& product, const std::string& resources) {
    static std::mutex m;
    static std::string found;
    // Guards found, which keeps the first hit for the rest of the process. Later calls return it
    // without looking at their arguments or the disk; a miss is not kept.
    std::lock_guard<std::mutex> g(m);
    if (!found.empty()) {
        return found;
    }
    std::string folder = resources;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    // The bundles ship an HTML manual; a PDF of the same name is taken too.
    for (const char* extension : {".html", ".pdf"}) {
        const std::string path = folder + "QuexSound_" + underscored(product) + "_Manual" + extension;
        if (fileExists(path.c_str())) {
            found = path;
            break;
        }
    }
    return found;
}
