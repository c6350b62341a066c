// The generator table's link toggle: its text and colour by state.
#include <gtest/gtest.h>

#include <string>

#include "tuning-source/views/ScaleCreatorTableLinkButton.h"

using namespace zirade;

namespace creator_rows {

TEST(CreatorRowsLinkButton, TextAndColourByState) {
    struct Case {
        float value;
        bool disabled;
        std::string text;
        uint32_t colour;
    } cases[] = {
        {1, false, "\xC4\x83", 0xff8bafc6},
        {0, false, "\xC4\x83", 0xff808080},
        {1, true, "-", 0xff808080},
        {0, true, "-", 0xff808080},
    };
    auto* button = new ScaleCreatorTableLinkButton(VSTGUI::CRect(0, 0, 20, 20), nullptr, 100573, nullptr, 0xff8bafc6,
                                                   0xff808080);
    for (const Case& c : cases) {
        button->setValue(c.value);
        button->setDisabled(c.disabled);
        EXPECT_EQ(button->labelText(), c.text) << c.value << " " << c.disabled;
        EXPECT_EQ(button->shownColour(), c.colour) << c.value << " " << c.disabled;
    }
    button->forget();
}

} // namespace creator_rows
