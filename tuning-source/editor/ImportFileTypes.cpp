#include "tuning-source/editor/ImportFileTypes.h"

#include <cstddef>

namespace zirade {

namespace {

// Cut to the field: the 8-byte type fields cannot hold the longest extension.
template <std::size_t N>
void put(char (&field)[N], const char* text) {
    std::size_t i = 0;
    for (; i + 1 < N && text[i]; ++i) field[i] = text[i];
    field[i] = 0;
}

// The extension goes into the Mac type, the DOS extension and both MIME
// fields (the file dialog filters by the first MIME field); the Unix field
// stays empty.
VstFileType fileType(const char* name, const char* extension) {
    VstFileType t{};
    put(t.name, name);
    put(t.macType, extension);
    put(t.dosType, extension);
    put(t.mimeType1, extension);
    put(t.mimeType2, extension);
    return t;
}

} // namespace

const std::array<VstFileType, kImportFileTypeCount>& importFileTypes() {
    static const std::array<VstFileType, kImportFileTypeCount> types = {
        fileType("Sorvane Zirade scale", "RoredoRuzod"), fileType("TUN tuning", "tun"),
        fileType("Scala scale", "scl"),                  fileType("Scala keyboard map", "kbm"),
        fileType("MIDI", "mid"),                         fileType("MIDI SysEx", "syx"),
    };
    return types;
}

} // namespace zirade
