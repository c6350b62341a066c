/*
 * Tests safeFileName, which turns a text into a single path component, and numberedFileName, which
 * adds a number to such a name. Both tests hold their results to 255 bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os/SafeFileName.h"

TEST(SafeFileNameTest, NamesStayInsideTheirFolder) {
    // In both long names the 255-byte limit falls inside a character, which must then go whole:
    // 254 bytes hold 127 two-byte characters, and a euro sign after 253 letters would need bytes
    // 254 to 256.
    std::string twoByte;
    for (int i = 0; i < 200; ++i) twoByte += "\xC3\xA9"; // 400 bytes
    std::string threeByte = std::string(253, 'a') + "\xE2\x82\xAC"; // the euro sign would end at byte 256
    // The fallback replaces the empty name, one dot and two dots; three dots are an ordinary name
    // and stay.
    struct Case {
        std::string in;
        const char* fallback;
        std::string out;
    } cases[] = {
        {"a/b", "item", "a_b"},
        {"../x", "item", ".._x"},
        {"..", "Untitled", "Untitled"},
        {".", "item", "item"},
        {"", "Untitled", "Untitled"},
        {"tab\tnl\nesc\x1b" "del\x7f", "item", "tab_nl_esc_del_"},
        {"A\\B", "item", "A\\B"}, // a plain character on this system
        {"...", "item", "..."},
        {twoByte, "item", twoByte.substr(0, 254)},
        {threeByte, "item", std::string(253, 'a')},
        {"19-EDO \xE2\x99\xAF.scl", "item", "19-EDO \xE2\x99\xAF.scl"},
    };
    for (const Case& c : cases) {
        const std::string got = safeFileName(c.in, c.fallback);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_LE(got.size(), 255u);
    }
}

TEST(SafeFileNameTest, ClashesAreNumberedBeforeTheExtension) {
    // These 304 bytes are first cut to 255, all of them x. The 4-byte suffix then leaves room for
    // 251.
    const std::string longName = std::string(300, 'x') + ".mid";
    struct Case {
        std::string in;
        int n;
        std::string out;
    } cases[] = {
        {"song.mid", 2, "song (2).mid"},
        {"song", 3, "song (3)"},
        {".hidden", 2, ".hidden (2)"}, // a leading dot is no extension
        {"a.b.scl", 2, "a.b (2).scl"},
        {"../x.mid", 2, ".._x (2).mid"},
        {longName, 2, std::string(251, 'x') + " (2)"}, // the cut took the extension,
    };
    for (const Case& c : cases) {
        const std::string got = numberedFileName(c.in, c.n);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_LE(got.size(), 255u);
        EXPECT_EQ(got.find('/'), std::string::npos);
    }
}
