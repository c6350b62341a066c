// Class identifier of a plug-in, derived from its four-character code and name.
#pragma once

#include <cstdint>
#include <string>

namespace sorvane {

// The 32 hexadecimal digits: "565345", the code as %08X, then the first nine
// name characters (signed bytes, 0 past the end) as %02X. A character above
// 127 prints eight digits, which makes the text longer than 32.
std::string pluginClassIdText(uint32_t code, const char* name);

// Fills the 16 bytes in text order, so that a host prints the digits above;
// all zero when the text is not exactly 32 digits long.
void makePluginClassId(uint32_t code, const char* name, char out[16]);

} // namespace sorvane
