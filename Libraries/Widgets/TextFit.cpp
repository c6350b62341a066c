/*
 * Shortens or wraps UTF-8 text by measuring candidate strings against a width. The single-line
 * path searches for the longest prefix that fits with its ellipsis. The multi-line path fills
 * lines word by word, hyphenates words too wide for a line, and uses the single-line path when
 * leftovers do not fit the last line. Measurements go through the caller's TextMeasure, which
 * counts them.
 */
#include "Libraries/Widgets/TextFit.h"

#include <algorithm>
#include <cstring>

#include "Libraries/TrueType/Text.h"

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so counting or cutting at the other bytes never
// splits a character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t characterCount(const char* s) {
    size_t n = 0;
    for (; *s; ++s) n += !isContinuation(*s);
    return n;
}

// Removes the last whole character of s (empty stays empty).
std::string popCharacter(std::string& s) {
    size_t i = s.size();
    while (i > 0 && isContinuation(s[i - 1])) --i;
    if (i > 0) --i;
    std::string c = s.substr(i);
    s.erase(i);
    return c;
}

void trimTrailingSpace(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

} // namespace

float TextMeasure::width(const char* text) {
    ++count;
    float w = 0;
    // A missing font or an empty text measures 0 and so fits any width that is not negative.
    if (font && text && *text) measureText(font, size, text, &w, nullptr);
    return w;
}

bool fitWithEllipsis(TextMeasure& measure, const char* text, float maxWidth, std::string& out) {
    if (!text) text = "";
    if (measure.width(text) <= maxWidth) {
        out = text;
        return false;
    }
    // truncateWithEllipsis keeps limit - 1 characters; widths grow with the
    // limit, so the largest limit that fits is found by bisection.
    char buf[260];
    const int most = int(std::min<size_t>(characterCount(text), 253));
    int lo = 1, hi = most; // lo always acceptable: only the ellipsis
    while (lo < hi) {
        // Rounds up so that lo = mid makes progress: with lo 4 and hi 5, rounding down would test
        // 4 forever.
        const int mid = lo + (hi - lo + 1) / 2;
        truncateWithEllipsis(buf, text, mid);
        if (measure.width(buf) <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    // buf may hold a probe that was too wide, so the result is built again from lo.
    truncateWithEllipsis(buf, text, lo);
    out = buf;
    return true;
}

bool layoutLines(TextMeasure& measure, const std::string& text, float maxWidth, int lineCount,
                 std::vector<std::string>& lines) {
    lines.clear();
    if (lineCount <= 0) return !text.empty();
    // A text that fits is kept as it is, inner whitespace included; splitting into words below
    // reduces each run of whitespace to one space.
    if (measure.width(text.c_str()) <= maxWidth) {
        if (!text.empty()) lines.push_back(text);
        return false;
    }
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && std::strchr(" \t\r\n", text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !std::strchr(" \t\r\n", text[j])) ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    // The line being built ends in a space that will not be stored, so it must not count towards
    // the width.
    auto fits = [&](const std::string& s) {
        std::string t = s;
        trimTrailingSpace(t);
        return measure.width(t.c_str()) <= maxWidth;
    };
    bool truncated = false, stopped = false;
    std::string line;
    size_t w = 0;
    for (; w < words.size() && int(lines.size()) < lineCount && !stopped; ++w) {
        const std::string& word = words[w];
        const std::string before = line;
        line += word + " ";
        if (fits(line)) continue;
        // A word moves down whole only if it fits on a line of its own; otherwise it is broken,
        // starting on the current line.
        if (!before.empty() && fits(word)) {
            std::string stored = before;
            trimTrailingSpace(stored);
            lines.push_back(stored);
            line = word + " ";
            // The break skips the loop's own increment. Without the extra step, the word already
            // held in line would also count as unread.
            if (int(lines.size()) >= lineCount) {
                // No room for the word that moved down: it goes to the end below.
                ++w;
                break;
            }
            continue;
        }
        // Break: hyphenate while the line is too wide.
        while (!fits(line)) {
            trimTrailingSpace(line);
            std::string carry;
            line += "-";
            // Characters move from the end of line to the front of carry until the rest fits with
            // its hyphen. If four equal characters fit, "abcdef" becomes "abc-" and carries "def"
            // to the next line.
            while (!fits(line)) {
                line.pop_back(); // the hyphen
                if (line.empty()) break;
                carry = popCharacter(line) + carry;
                line += "-";
            }
            if (line.empty() || line == "-") {
                // Not even one character and the hyphen fit: the layout ends here.
                truncated = true;
                stopped = true;
                line.clear();
                break;
            }
            if (measure.width(line.c_str()) > 0) lines.push_back(line);
            line = carry + " ";
            if (int(lines.size()) >= lineCount) {
                truncated = true;
                stopped = true;
                break;
            }
        }
    }
    const bool allRead = w >= words.size() && !stopped;
    // Reached when every word was placed with a line to spare, so the rest becomes the final line
    // and nothing is lost.
    if (int(lines.size()) < lineCount && allRead) {
        trimTrailingSpace(line);
        if (!line.empty()) lines.push_back(line);
        return truncated;
    }
    const bool wasTruncated = truncated;
    if (w < words.size()) truncated = true; // words never read are dropped
    trimTrailingSpace(line);
    // Only happens when not even one character and a hyphen fitted, so the caller gets a single
    // empty line.
    if (lines.empty()) {
        lines.push_back(line);
    } else if (!line.empty()) {
        // A word that moved down needs its space back, while the rest of a broken word follows its
        // hyphen directly. The joined line is usually too wide, and the ellipsis step below then
        // shortens it.
        if (!wasTruncated) lines.back() += " ";
        lines.back() += line;
    }
    if (!fits(lines.back())) {
        std::string shortened;
        fitWithEllipsis(measure, lines.back().c_str(), maxWidth, shortened);
        lines.back() = shortened;
        truncated = true;
    }
    return truncated;
}
