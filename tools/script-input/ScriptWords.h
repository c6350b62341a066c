// The words of a drive script line and the names they use: modifier and key
// names, and menu answer paths. Shared by the widget gallery and the editor
// snapshot's driver. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

namespace scriptinput {

// Splits a line into words; quoted words take \" \\ and \xNN.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error);
// Buttons and modifiers from the words from `from` on ("left", "middle",
// "right", "shift", "ctrl", "alt", "apple"; "h" is skipped); ok false on
// another word.
long modifiers(const std::vector<std::string>& w, size_t from, long buttons, bool& ok);
// A key name ("return", "escape", "down", ...) as a virtual key, or 0 with
// character set for a one-character name.
unsigned char keyCode(const std::string& name, char& character);
// "3", "4/1" (through a sub-menu) or "cancel" (an empty path); false on
// anything else.
bool menuPath(const std::string& word, std::vector<long>& path);

} // namespace scriptinput
