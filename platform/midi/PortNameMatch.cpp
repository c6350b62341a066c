/*
 * Compares port names first as written, then with the trailing ALSA client and port numbers cut
 * off.
 */
#include "platform/midi/PortNameMatch.h"

namespace sorvane::midi {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

std::string_view withoutAlsaNumbers(std::string_view name) {
    size_t i = name.size();
    const size_t portEnd = i;
    while (i > 0 && isDigit(name[i - 1])) --i;
    // Scans from the back: "Synth 20:0" passes 0, ':', 20 and the blank, leaving "Synth"; a
    // missing part returns the name whole.
    if (i == portEnd || i == 0 || name[i - 1] != ':') return name;
    --i;
    const size_t clientEnd = i;
    while (i > 0 && isDigit(name[i - 1])) --i;
    if (i == clientEnd || i == 0 || name[i - 1] != ' ') return name;
    return name.substr(0, i - 1);
}

int matchPortName(const std::vector<std::string>& names, std::string_view wanted) {
    if (wanted.empty()) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == wanted) return static_cast<int>(i);
    // Tried only after the exact comparisons failed, so same-named devices stay distinct while
    // their numbers hold.
    const std::string_view base = withoutAlsaNumbers(wanted);
    for (size_t i = 0; i < names.size(); ++i)
        if (withoutAlsaNumbers(names[i]) == base) return static_cast<int>(i);
    return -1;
}

} // namespace sorvane::midi
