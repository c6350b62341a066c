/*
 * Turns text typed into a control into a parameter value, choosing the reading by the control's
 * tag. Channel, bank and device numbers are clamped to their limits before they are shifted to the
 * parameter's own scale, and text that is no number counts as 0 there. Ratios have a reader of
 * their own, and tags without a case leave the text to the framework.
 */
#include "midi-client/editor/TypedValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Libraries/Utils/FileUtils.h"
#include "midi-client/engine/ClientParameters.h"

namespace midiclient {

namespace {

// A number of the text; 0 when it does not read as one.
double number(const char* text) {
    const double v = parseNumber(text);
    return std::isfinite(v) ? v : 0.0;
}

TypedValue plain(double v) { return {TypedValue::kPlain, v}; }

// Leading and trailing blanks are not part of the word.
bool isWord(const char* text, const char* word) {
    while (*text == ' ' || *text == '\t') ++text;
    const std::size_t n = std::strlen(word);
    if (strncasecmp(text, word, n) != 0) return false;
    for (text += n; *text; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

} // namespace

TypedValue readRatioSemitones(const char* text) {
    const char* slash = std::strchr(text, '/');
    if (!slash) return {};
    // strtod stops at the slash, so "3/2" gives 3 and 2, and 12 * log2(1.5) is about 7.02
    // semitones.
    const double a = std::strtod(text, nullptr);
    double b = std::strtod(slash + 1, nullptr);
    if (!std::isfinite(a) || !std::isfinite(b) || a <= 0.0 || b < 0.0) return {TypedValue::kRefused, 0.0};
    if (b == 0.0) b = 1.0;
    return plain(12.0 * std::log(a / b) / std::log(2.0));
}

TypedValue readTypedValue(int32_t tag, const char* text, bool hexDeviceId) {
    if (!text) return {TypedValue::kRefused, 0.0};
    switch (tag) {
    case kPBUpRange:
    case kPBDownRange: return readRatioSemitones(text);
    case kChanLo:
    // A typed 10 is stored as 9; text that is no number reads as 0, clamps to 1 and is stored as
    // 0.
    case kChanHi: return plain(std::clamp(std::round(number(text)), 1.0, 16.0) - 1.0);
    case kSysexDeviceID1: {
        double id = 0.0;
        if (hexDeviceId) {
            const long v = std::strtol(text, nullptr, 16);
            id = double(std::clamp(v, 0L, 127L));
        } else {
            id = std::clamp(std::round(number(text)), 0.0, 127.0);
        }
        return plain(id + 1.0);
    }
    case kTuningBankNum:
        if (isWord(text, "off")) return plain(kParameterRanges[kTuningBankNum].minimum);
        // A typed 5 is stored as 6; only "off" takes the range's minimum.
        return plain(std::clamp(std::round(number(text)), 0.0, 127.0) + 1.0);
    case kGlideTime: return plain(number(text) / 1000.0);
    default: return {};
    }
}

} // namespace midiclient
