/*
 * Turns script text into values: a line into words, then words into button bits, key codes and
 * menu paths. The functions share no state and report through their return value and reference
 * parameters. An output is reset on entry but may be partly filled after a failure, so callers
 * check the result before using it.
 */
#include "tools/script-input/ScriptWords.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/gui/CView.h"

using namespace VSTGUI;

namespace scriptinput {

// Quotes toggle inside a word and do not end it: a"b c"d is the one word ab cd, and "" is an empty
// word. Outside quotes a backslash is an ordinary character.
bool splitWords(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Trailing blanks end here; without this they would add an empty word.
        if (i >= line.size()) break;
        std::string w;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            const char c = line[i];
            if (c == '"') {
                quoted = !quoted;
                ++i;
            } else if (quoted && c == '\\' && i + 1 < line.size()) {
                const char e = line[i + 1];
                if (e == 'x' && i + 3 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 2])) &&
                    std::isxdigit(static_cast<unsigned char>(line[i + 3]))) {
                    // Takes exactly two hex digits, so \x414 is the character A followed by a 4.
                    w += char(std::strtol(line.substr(i + 2, 2).c_str(), nullptr, 16));
                    i += 4;
                } else if (e == '"' || e == '\\') {
                    w += e;
                    i += 2;
                } else {
                    error = "bad escape";
                    return false;
                }
            } else {
                w += c;
                ++i;
            }
        }
        if (quoted) {
            error = "unterminated quote";
            return false;
        }
        words.push_back(w);
    }
    return true;
}

long modifiers(const std::vector<std::string>& w, size_t from, long buttons, bool& ok) {
    ok = true;
    for (size_t i = from; i < w.size(); ++i) {
        const std::string& m = w[i];
        // A button word clears the other buttons first, so the last one named wins, while modifier
        // bits add up. That is how a caller's default left button gives way to "right".
        if (m == "left") buttons = (buttons & ~long(kLButton | kMButton | kRButton)) | kLButton;
        else if (m == "middle") buttons = (buttons & ~long(kLButton | kMButton | kRButton)) | kMButton;
        else if (m == "right") buttons = (buttons & ~long(kLButton | kMButton | kRButton)) | kRButton;
        else if (m == "shift") buttons |= kShift;
        else if (m == "ctrl") buttons |= kControl;
        else if (m == "alt") buttons |= kAlt;
        else if (m == "apple") buttons |= kApple;
        else if (m == "h") continue;
        else ok = false;
    }
    return buttons;
}

unsigned char keyCode(const std::string& name, char& character) {
    character = 0;
    static const std::pair<const char*, unsigned char> names[] = {
        {"return", VKEY_RETURN}, {"enter", VKEY_ENTER}, {"escape", VKEY_ESCAPE}, {"tab", VKEY_TAB},
        {"back", VKEY_BACK},     {"space", VKEY_SPACE}, {"left", VKEY_LEFT},     {"right", VKEY_RIGHT},
        {"up", VKEY_UP},         {"down", VKEY_DOWN},   {"home", VKEY_HOME},     {"end", VKEY_END}};
    // Full names are tried before single characters. A longer unknown name leaves both the code
    // and character at 0, which is how callers recognise it.
    for (auto& [n, code] : names)
        if (name == n) return code;
    if (name.size() == 1) character = name[0];
    return 0;
}

bool menuPath(const std::string& word, std::vector<long>& path) {
    path.clear();
    if (word == "cancel") return true;
    std::string item;
    std::istringstream parts(word);
    while (std::getline(parts, item, '/')) {
        char* end = nullptr;
        const long i = std::strtol(item.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so *end refuses "3x". An empty item,
        // as in "4//1", leaves *end at zero too and needs its own test.
        if (item.empty() || *end || i < 0) return false;
        path.push_back(i);
    }
    // An empty path means cancel, so an empty word must fail and not pass for one.
    return !path.empty();
}

} // namespace scriptinput
