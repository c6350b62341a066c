/*
 * Looks up resources built into the module by name and type, and checks which spellings match and
 * which bytes come back.
 */
#include "platform/vst3/EmbeddedResources.h"

#include <gtest/gtest.h>

#include <string>

using sorvane::EmbeddedResources;

namespace {

TEST(EmbeddedResources, FindsByNameAndTypeWithoutLetterCase) {
    struct Case {
        const char* name;
        const char* type;
        bool found;
    };
    // Case is ignored in both fields, but each field must match whole: a shorter name, or one with
    // the type appended, finds nothing.
    const Case cases[] = {
        {"Montserrat-Bold", "TTF", true},
        {"montserrat-bold", "ttf", true},
        {"MONTSERRAT-BOLD", "Ttf", true},
        {"Montserrat-Bold", "json", false},
        {"Montserrat", "TTF", false},
        {"Montserrat-Bold.TTF", "TTF", false},
        {"DEFAULTS", "JSON", true},
        {"defaults", "xml", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EmbeddedResources::find(c.name, c.type) != nullptr, c.found) << c.name << " / " << c.type;
}

TEST(EmbeddedResources, KeepsEveryByteAndEndsWithNul) {
    const auto* font = EmbeddedResources::find("Montserrat-Bold", "TTF");
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->name, "MONTSERRAT-BOLD");
    // The explicit length 12 (4 + 1 + 1 + 6) is needed because a string built from the bare
    // literal would stop at the embedded NUL after "bold".
    EXPECT_EQ(font->text(), std::string("bold\0\xFFglyphs", 12));
    EXPECT_EQ(font->data[font->size], 0);

    const auto* json = EmbeddedResources::find("defaults", "json");
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(json->data)), "{\"versionNumber\": 110}\n");

    const auto* empty = EmbeddedResources::find("empty", "xml");
    // An empty resource is still found; null is kept for a failed lookup.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->data[0], 0);
}

} // namespace
