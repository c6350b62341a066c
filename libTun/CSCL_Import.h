// Scala scale (.scl) and keyboard mapping (.kbm) reader.
#pragma once

#include "libTun/CErr.h"
#include "libTun/CStringParser.h"

#include <string>

namespace TUN {

class CSCL_Import : public CErrBase {
public:
    static constexpr int kMaxNotes = 2047;
    static constexpr int kMaxMapSize = 128;

    CSCL_Import();
    ~CSCL_Import() override = default;

    void setDefaultMapping();
    bool readScl(CStringParser& parser);
    bool readKbm(CStringParser& parser);

    std::string scaleName = "Equal tempered (Default)";
    std::string mappingName;
    long line = -1;
    int noteCount = 128;
    // Entries 0..note count are always set: a new object holds 1/1 and then
    // zeros up to the default count; a .scl read fills 1..its count. Entries
    // beyond stay unset, so that no import clears 2048 of each.
    double numerators[2048];
    double denominators[2048];
    // How each pitch was written: cents (value in centsValues) or a ratio.
    bool inCents[2048];
    double centsValues[2048];

    int mapSize = 12;
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int referenceNote = 60;
    double referenceFrequency = 261.6255653005986;
    int octaveDegree = 12;
    int mapping[128];
    // Map size and octave degree as the file gives them (clamped), before a
    // map size of 0 is expanded to a linear mapping.
    int fileMapSize = 12;
    int fileOctaveDegree = 12;
};

} // namespace TUN
