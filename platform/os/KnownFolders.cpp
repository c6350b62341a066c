/*
 * Works out the user's folders from environment variables, then the user-dirs.dirs file, then
 * fixed names below the home folder. The file lookup itself depends on config() and home(), so
 * those two must not call userFolder. Nothing is cached: each call reads the environment again.
 */
#include "platform/os/KnownFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace sorvane::folders {

namespace {

// A variable set to empty text counts as unset.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

// Looks NAME up in $XDG_CONFIG_HOME/user-dirs.dirs (lines NAME="$HOME/x").
std::string fromUserDirs(const char* name) {
    std::ifstream in(config() + "user-dirs.dirs");
    std::string line;
    const std::string prefix = std::string(name) + "=";
    while (std::getline(in, line)) {
        // The name must start the line, so commented-out entries do not match; the first match
        // decides.
        if (line.rfind(prefix, 0) != 0) continue;
        std::string v = line.substr(prefix.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) {
            // home() already ends in '/', so the slash after $HOME is skipped too: "$HOME/Music"
            // keeps "Music".
            v = home() + v.substr(v.size() > 5 && v[5] == '/' ? 6 : 5);
        } else if (v.empty() || v.front() != '/') {
            // A relative or empty entry is refused, and userFolder then takes its fallback.
            return {};
        }
        return v;
    }
    return {};
}

std::string userFolder(const char* envName, const char* fallback) {
    std::string v = env(envName);
    if (v.empty()) v = fromUserDirs(envName);
    if (v.empty()) v = home() + fallback;
    return withSlash(v);
}

} // namespace

std::string withSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    return path;
}

std::string home() {
    std::string h = env("HOME");
    if (h.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) h = pw->pw_dir;
    }
    if (h.empty()) h = "/tmp";
    return withSlash(h);
}

std::string config() {
    std::string v = env("XDG_CONFIG_HOME");
    return v.empty() ? home() + ".config/" : withSlash(v);
}

std::string state() {
    std::string v = env("XDG_STATE_HOME");
    return v.empty() ? home() + ".local/state/" : withSlash(v);
}

std::string documents() { return userFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::string desktop() { return userFolder("XDG_DESKTOP_DIR", "Desktop"); }

} // namespace sorvane::folders
