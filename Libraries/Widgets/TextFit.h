// Fitting texts to a width: one line shortened with an ellipsis (the longest
// prefix that fits, found by bisection), and a text wrapped over a number of
// lines with words broken by hyphens. Pure functions of the drawing thread.
#pragma once

#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"

struct TextMeasure {
    const TTFont* font;
    float size;
    int count = 0; // measurements made, for tests and benchmarks
    float width(const char* text);
};

// The whole text when it fits; otherwise the longest prefix of whole
// characters, followed by an ellipsis, that fits (only the ellipsis when
// none does). Returns true when the text was shortened.
bool fitWithEllipsis(TextMeasure& measure, const char* text, float maxWidth, std::string& out);

// Wraps text over at most lineCount lines of maxWidth. Returns true when the
// layout dropped or shortened text.
bool layoutLines(TextMeasure& measure, const std::string& text, float maxWidth, int lineCount,
                 std::vector<std::string>& lines);
