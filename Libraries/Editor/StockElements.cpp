/*
 * Answers whether a name is in a fixed table by comparing it with the entries in turn.
 */
#include "Libraries/Editor/StockElements.h"

#include <strings.h>

bool isStockElementName(const char* name) {
    static const char* const names[] = {
        "CGViewContainer",   "COnOffButton",       "CParamDisplay",      "CTextLabel",       "CTextEdit",
        "COptionMenu",       "CKnob",              "CAnimKnob",          "CAnimKnob2",       "CVerticalSwitch",
        "CVerticalSwitch2",  "CHorizontalSwitch",  "CHorizontalSwitch2", "CRockerSwitch",    "CRockerSwitch2",
        "CMovieBitmap",      "CMovieBitmap2",      "CMovieButton",       "CMovieButton2",    "CAutoAnimation",
        "CAutoAnimation2",   "CSlider",            "CSlider2",           "CVerticalSlider",  "CVerticalSlider2",
        "CHorizontalSlider", "CHorizontalSlider2", "CKickButton",        "CKickButton2",     "CSplashScreen",
        "CVuMeter"};
    // strcasecmp needs two valid strings, so null is answered here.
    if (!name) {
        return false;
    }
    for (const char* n : names) {
        // Whole names must agree: cknob matches CKnob, but CKnob3 matches nothing.
        if (strcasecmp(n, name) == 0) {
            return true;
        }
    }
    return false;
}
