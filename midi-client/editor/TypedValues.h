// The client's typed texts: what a text typed into a value control means for
// its parameter. Pure; any thread.
#pragma once

#include <cstdint>

namespace midiclient {

struct TypedValue {
    enum Kind {
        kPlain,     // set the parameter to plain
        kFramework, // the framework's own reading of the text
        kRefused,   // the text is refused, the value kept
    };
    Kind kind = kFramework;
    double plain = 0.0;
};

// tag: the control's tag; hexDeviceId: the device ID is shown in hexadecimal.
TypedValue readTypedValue(int32_t tag, const char* text, bool hexDeviceId);

// Semitones of a ratio "a/b" (b = 0 reads as 1); refused for a <= 0 or b < 0,
// whose logarithm would not be a number. Framework for a text without '/'.
TypedValue readRatioSemitones(const char* text);

} // namespace midiclient
