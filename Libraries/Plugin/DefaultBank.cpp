#include "Libraries/Plugin/DefaultBank.h"

#include <cstdio>

#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Plugin/GlobalPreferences.h"
#include "platform/os/ModuleFolder.h"
#include "Libraries/Plugin/PlugBaseJSON.h"

namespace {

bool readWhole(FILE* f, std::vector<char>& bytes) {
    bytes.clear();
    char buffer[16384];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    return !std::ferror(f);
}

} // namespace

std::string defaultBankFolder(const GlobalPreferences& preferences) {
    std::string folder;
    if (!preferences.readRegistryValue("Path", folder) || folder.empty()) folder = sorvane::module::resourcesFolder();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::size_t readDefaultBank(const GlobalPreferences& preferences, std::string& path, std::vector<char>& bytes) {
    bytes.clear();
    const std::string folder = defaultBankFolder(preferences);
    path = folder + "Default";
    FILE* f = openFileUtf8(path.c_str(), "rb");
    if (!f) f = openFileUtf8((folder + "Factory").c_str(), "rb");
    if (!f) return 0;
    const bool ok = readWhole(f, bytes);
    std::fclose(f);
    if (!ok) bytes.clear();
    return bytes.size();
}

bool loadDefaultBank(const GlobalPreferences& preferences, PlugBaseJSON& plug, std::string& path) {
    std::vector<char> bytes;
    if (readDefaultBank(preferences, path, bytes) == 0) return false;
    return plug.applyChunk(bytes.data(), bytes.size(), false);
}
