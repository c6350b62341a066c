// Readers of a layout element's attribute list (name, value pairs ending in
// null, as the layout parser keeps them): names compared without regard to
// case; an unquoted value (two pairs with empty values) and a bare flag read
// back as written. Pure functions; any thread.
#pragma once

#include <cstdint>

using XmlAttributes = const char* const*;

namespace layoutattr {

// The value text, "" for a bare flag; null when absent.
const char* find(XmlAttributes list, const char* name);
// Decimal number ("%d" rules; out-of-range values clamp); 0 when absent or unreadable.
int32_t toInt(const char* text);
// Hexadecimal, "0x" allowed; 0 when absent or unreadable; saturates at 32 bits.
uint32_t toHex(const char* text);
// "true"/"false" in any case; otherwise true exactly when the number reads 0.
// False when absent.
bool toBool(const char* text);

} // namespace layoutattr
