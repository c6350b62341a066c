/*
 * Holds the built-in draw scripts as raw string literals and picks one by scene name. Each script
 * sets its canvas size first, then lists one drawing command per line.
 */
#include "tools/editor-snapshot/DrawScript.h"

// The match is exact and case-sensitive; an unknown name falls through to the empty string at the
// end, which neither script can equal.
std::string sceneScript(const std::string& name) {
    if (name == "shapes")
        return R"(# Rectangles, polygons, lines, rounded rectangles and discs.
canvas 240 160
rect 0 0 240 160 1B2430FF
rect 8 8 72 48 3A6EA5FF E0E0E0FF
rect 80 8 112 48 D04040FF
poly 40C060FF 120 8 160 8 140 48
poly FFFFFF80 170 10 230 20 200 50 175 45
line 8 60 120 100 1 FFD040FF
line 8 70 120 110 3.5 40D0FFFF
line 130 60 130 110 2 FFFFFFFF
line 140 80 230 80 1.5 FF8080FF
rrect 8 116 60 30 6 3 2E6288FF 8BAFC6FF
rrect 76 116 60 30 8 1 80404080 FFFFFFFF
rrect 144 116 40 30 0 0 00000000 FFFFFFFF
disc 190 100 40 40 15 FFFFFFFF
disc 200 60 20 20 7 FFD040FF
)";
    // Being raw, the literal keeps \xE9 as four characters, so decoding is left to whatever reads
    // the script. Script text containing a closing parenthesis directly followed by a double quote
    // would end the literal early.
    if (name == "text")
        return R"(# Text in both fonts, accents, ellipsis, glows and icons.
canvas 320 200
rect 0 0 320 200 1B2430FF
text OpenSans-Regular 15 8 6 312 26 0 FFFFFFFF 0 "The quick brown fox jumps over 13 dogs"
text Montserrat-Bold 15 8 28 312 48 0 8BAFC6FF 0 "MONTSERRAT Bold 0123456789"
text OpenSans-Regular 14 8 50 312 70 0 FFFFFFFF 0 "Café résumé naïve — “quotes” …"
text OpenSans-Regular 13 8 72 312 92 2 FFD040FF 0 "right aligned"
rect 0 92 320 138 8898A8FF
text OpenSans-Regular 15 8 94 312 114 1 FFFFFFFF 2 "centred with glow 2"
label OpenSans-Regular 15 8 116 156 136 0 FFFFFFFF 0 "label glow 0"
label OpenSans-Regular 15 160 116 312 136 0 FFFFFFFF 2 "label glow 2"
text OpenSans-Regular 15 8 138 312 158 0 FF8080FF 0 "Latin-1 bytes: \xE9t\xE9 \xFF"
text Montserrat-Bold 18 8 164 312 190 0 FFFFFFFF 0 "\xEF\x80\x9E \xEF\x83\x88 \xEF\x83\x89 \xEF\x83\x8A \xEF\x83\xA2 \xEF\x84\xA9 ă Ą Ċ ċ Ņ ņ Ň Ƨ"
)";
    return {};
}
