// The user's folders, XDG style. Every answer ends in '/'. Environment
// variables override each folder so tests never touch a real home:
//   HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR.
#pragma once

#include <string>

namespace sorvane::folders {

std::string home();
// $XDG_CONFIG_HOME or ~/.config
std::string config();
// $XDG_STATE_HOME or ~/.local/state
std::string state();
// $XDG_DOCUMENTS_DIR, else user-dirs.dirs, else ~/Documents
std::string documents();
// $XDG_DESKTOP_DIR, else user-dirs.dirs, else ~/Desktop
std::string desktop();

// Appends '/' unless the text already ends in one (or is empty).
std::string withSlash(std::string path);

} // namespace sorvane::folders
