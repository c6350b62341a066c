// The zirade driver's lines for the editor's menus, standing in for the tag
// dispatch that opens them: build a menu with its builder, pop a static menu
// up (the choice it reports is printed), a modified click on a control, the
// engine's scale-select MIDI, the preset folder, and the print of a menu tree.
// UI thread.
#pragma once

#include <string>
#include <vector>

namespace zdriver {

struct Session;

// Whether the line is one of popup, build, modclick, scalemidi, presetfolder.
bool isMenuLine(const std::string& op);
bool menuLine(Session& s, const std::vector<std::string>& w, std::string& error);
// print menutree T: one line per menu and sub-menu, indented by depth.
bool printMenuTree(Session& s, const std::vector<std::string>& w, std::string& error);

} // namespace zdriver
