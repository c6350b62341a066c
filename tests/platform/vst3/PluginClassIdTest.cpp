/*
 * Checks how a 16-byte class id is made from a four-character code and a plug-in name. Each case
 * is printed as 32 hex digits and compared with the expected text. The first nine name characters
 * count, with their case kept, and a shorter name is filled up with zeros.
 */
#include "platform/vst3/PluginClassId.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct IdCase {
    const char* label;
    const char* code;
    const char* name;
    const char* text; // expected 32 digits, or "" when the identifier stays zero
};

// Packs the first character into the top byte: "Xqvz" gives 0x5871767A. The uint8_t casts keep
// characters above 127 from being sign-extended over the other bytes.
uint32_t codeOf(const char* c) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

const IdCase kCases[] = {
    {"TuningSource", "Xqvz", "Sorvane Zirade", "5653455871767A536F7276616E65205A"},
    {"MidiClient", "Xqvy", "Sorvane MIDI Client", "56534558717679536F7276616E65204D"},
    {"ShortNamePadsWithZeros", "Xqvz", "Ab", "5653455871767A416200000000000000"},
    {"EmptyName", "Xqvz", "", "5653455871767A000000000000000000"},
    {"CaseKept", "Xqvz", "sORVANE z", "5653455871767A734F5256414E45207A"},
    {"OnlyNineCharactersCount", "Xqvz", "Sorvane ZZZZZZ", "5653455871767A536F7276616E65205A"},
    {"CharacterAbove127LeavesZero", "Xqvz", "Sorv\xC3\xA4ne", ""},
    {"CharacterAbove127AfterNinthIsIgnored", "Xqvz", "Sorvane Z\xC3\xA4", "5653455871767A536F7276616E65205A"},
};

class PluginClassId : public ::testing::TestWithParam<IdCase> {};

TEST_P(PluginClassId, FollowsTheRule) {
    const IdCase& c = GetParam();
    char id[16];
    sorvane::makePluginClassId(codeOf(c.code), c.name, id);
    std::string printed;
    // Two digits and the terminating NUL.
    char buf[3];
    for (char b : id) {
        std::snprintf(buf, sizeof buf, "%02X", unsigned(uint8_t(b)));
        printed += buf;
    }
    if (*c.text) {
        EXPECT_EQ(printed, c.text);
    } else {
        // A byte above 127 among the first nine name characters makes the text longer than 32
        // digits, and the id then stays zero.
        EXPECT_GT(sorvane::pluginClassIdText(codeOf(c.code), c.name).size(), 32u);
        EXPECT_EQ(printed, std::string(32, '0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PluginClassId, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PluginClassIdBytes, BothProductsDifferInBytesSixAndFifteenOnly) {
    char a[16], b[16];
    sorvane::makePluginClassId(codeOf("Xqvz"), "Sorvane Zirade", a);
    sorvane::makePluginClassId(codeOf("Xqvy"), "Sorvane MIDI Client", b);
    for (int i = 0; i < 16; ++i) {
        // Byte 6 is the last code character, z against y. Byte 15 is the ninth name character, Z
        // against M, since both names begin with "Sorvane ".
        if (i == 6 || i == 15) {
            EXPECT_NE(a[i], b[i]) << "byte " << i;
        } else {
            EXPECT_EQ(a[i], b[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(uint8_t(a[6]), 0x7A);
    EXPECT_EQ(uint8_t(b[6]), 0x79);
}

} // namespace
