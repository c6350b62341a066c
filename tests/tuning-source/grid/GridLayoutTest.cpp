// The pad layout of a grid: the table in fixtures/layouts.tsv (written from
// the layout rules), the lowest note's range, held pads through scrolls,
// select and thru mode, and a bypass cycle on the chord page.
#include <gtest/gtest.h>

#include <cstdio>

#include <fstream>
#include <sstream>

#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;
using zirade::test::hex;

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> splitOn(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::stringstream s(text);
    std::string part;
    while (std::getline(s, part, by)) parts.push_back(part);
    return parts;
}

// A Launchpad X (pads 11..88) without ports: LED messages are dropped.
struct Pads {
    GridTestHost host;
    std::unique_ptr<LaunchpadControl> grid = makeLaunchpadModel("Launchpad X", &host);
    ~Pads() {
        grid.reset();
        GridSender::waitForLast();
    }
    static int number(int pad) { return (pad / 8 + 1) * 10 + pad % 8 + 1; }
    void press(int pad, int velocity) { grid->onPadEvent(number(pad), velocity); }
    void release(int pad) { grid->onPadEvent(number(pad), 0xFF); }
    std::vector<std::string> notes() {
        std::vector<std::string> out;
        for (const Bytes& m : std::exchange(host.midiOut, {})) out.push_back(hex(m));
        return out;
    }
    // Pads as "NOTE[*|x]" (period start, unplayable), "-x" without a key.
    std::string layout() const {
        std::string out;
        for (int row = 0; row < 8; ++row) {
            if (row) out += " | ";
            for (int col = 0; col < 8; ++col) {
                const int pad = row * 8 + col;
                if (col) out += " ";
                const int note = grid->padNote(pad);
                const int kind = grid->padKind(pad);
                out += note < 0 ? "-" : std::to_string(note);
                out += kind == 1 ? "*" : kind == -1 ? "x" : "";
            }
        }
        return out;
    }
};

TEST(GridLayout, PadTablesOfTheFixture) {
    std::ifstream in(std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/grid/fixtures/layouts.tsv");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto c = splitOn(line, '\t');
        ASSERT_EQ(c.size(), 9u) << line;
        SCOPED_TRACE(c[0]);
        Pads p;
        p.host.mapSize = std::stoi(c[1]);
        p.host.mapStart = std::stoi(c[2]);
        if (c[3] != "-")
            for (const std::string& slot : splitOn(c[3], ',')) p.host.unmappedSlots.insert(std::stoi(slot));
        const auto steps = splitOn(c[5], ' ');
        p.grid->setPadIntervals(std::stoi(steps[0]), std::stoi(steps[1]));
        if (c[6] == "1") p.grid->enterNoteSetPage();
        if (c[7] == "1") p.grid->setThruMode(true);
        p.grid->setLowestNote(std::stoi(c[4]));
        EXPECT_EQ(p.grid->lowestNote(), std::stoi(c[4]));
        EXPECT_EQ(p.layout(), c[8]);
        ++rows;
    }
    EXPECT_GE(rows, 8);
}

TEST(GridLayout, LowestNotesOutOfRangeAreIgnored) {
    struct Case {
        bool page;
        int request;
        int expected;
    } cases[] = {
        {false, -64, 60}, {false, -63, -63}, {false, 127, 127}, {false, 128, 60},
        {true, -40, 60},  {true, -39, -39},  {true, 127, 127},  {true, 200, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.request) + (c.page ? " with the chord page" : ""));
        Pads p;
        if (c.page) {
            p.grid->enterNoteSetPage();
            p.grid->setLowestNote(60);
        }
        p.grid->setLowestNote(c.request);
        EXPECT_EQ(p.grid->lowestNote(), c.expected);
    }
}

TEST(GridLayout, HeldPadsFollowTheLayout) {
    Pads p;
    p.host.unmappedSlots = {3};  // keys 63, 75, ...
    p.grid->setLowestNote(60);
    p.press(0, 90);  // key 60
    p.press(9, 30);  // key 69
    EXPECT_TRUE(p.grid->isNoteHeld(60));
    EXPECT_TRUE(p.grid->isNoteHeld(69));
    EXPECT_FALSE(p.grid->isNoteHeld(61));
    p.notes();
    // Each pad re-sounds with the velocity of its own press, also on a key never pressed.
    p.grid->setLowestNote(61);
    EXPECT_EQ(p.notes(), (std::vector<std::string>{"80 3C 00", "80 45 00", "90 3D 5A", "90 46 1E"}));
    // Onto an unmapped key the pad is released; the other moves on.
    p.grid->setLowestNote(63);
    EXPECT_EQ(p.notes(), (std::vector<std::string>{"80 3D 00", "80 46 00", "90 48 1E"}));
    EXPECT_EQ(p.grid->heldPads(), uint64_t{1} << 9);
    // The same layout again sounds nothing.
    p.grid->remapPads();
    EXPECT_TRUE(p.notes().empty());
    // Select mode stops what is held and clears it.
    p.grid->enterSelectMode();
    EXPECT_EQ(p.notes(), (std::vector<std::string>{"80 48 00"}));
    EXPECT_EQ(p.grid->heldPads(), 0u);
    p.grid->leaveSelectMode();
    // Thru mode stops the offset keys of a playing pad; the remap moves its own key.
    p.grid->setPadIntervals(2, 8);
    p.grid->remapPads();
    p.grid->setNoteOffsets({4});
    p.press(2, 100);  // key 67, with 71
    p.notes();
    p.grid->setThruMode(true);
    EXPECT_EQ(p.notes(), (std::vector<std::string>{"80 47 00", "80 43 00", "90 41 64"}));
    EXPECT_TRUE(p.grid->noteOffsets().empty());
    p.grid->setThruMode(false);
    EXPECT_EQ(p.grid->noteOffsets(), std::vector<int>{4}) << "restored after thru mode";
}

// A pad pressed on an unmapped key sounds nothing; once a scroll, a change of
// the pad steps or the bypass's chromatic layout moves it onto a playable key
// it sounds at its own press velocity, on every model.
TEST(GridLayout, APadPressedOnAnUnmappedKeyLaterSoundsAtItsOwnVelocity) {
    for (const char* model : {"Launchpad Mk1", "Launchpad Mk2", "Launchpad Pro", "Launchpad X", "Launchpad Pro Mk3",
                              "Launchpad Mini Mk3"}) {
        for (const char* move : {"scroll", "steps", "bypass"}) {
            SCOPED_TRACE(std::string(model) + " " + move);
            GridTestHost host;
            host.unmappedSlots = {3};  // keys 63, 75, ...
            std::unique_ptr<LaunchpadControl> grid = makeLaunchpadModel(model, &host);
            grid->setLowestNote(60);
            grid->onPadEvent(grid->padNumber(3), 77);  // key 63
            EXPECT_EQ(grid->padKind(3), -1);
            host.midiOut.clear();
            if (std::string(move) == "scroll") {
                grid->setLowestNote(61);
            } else if (std::string(move) == "steps") {
                grid->setPadIntervals(2, 8);
                grid->remapPads();
            } else {
                grid->setThruMode(true);
            }
            ASSERT_GE(grid->padKind(3), 0);
            char on[16];
            std::snprintf(on, sizeof on, "90 %02X 4D", grid->padNote(3));
            std::vector<std::string> sent;
            for (const Bytes& m : std::exchange(host.midiOut, {})) sent.push_back(hex(m));
            EXPECT_EQ(sent, std::vector<std::string>{on});
            grid.reset();
            GridSender::waitForLast();
        }
    }
}

TEST(GridLayout, ABypassCycleOnTheChordPageKeepsTheLowestNote) {
    struct Case {
        int rowStep;
        int lowest;
    } cases[] = {{3, 60}, {8, 60}, {1, -39}, {5, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row step " + std::to_string(c.rowStep) + ", lowest " + std::to_string(c.lowest));
        Pads p;
        p.grid->setPadIntervals(2, c.rowStep);
        p.grid->enterNoteSetPage();
        p.grid->setLowestNote(c.lowest);
        ASSERT_EQ(p.grid->lowestNote(), c.lowest);
        p.grid->setThruMode(true);
        EXPECT_FALSE(p.grid->isNoteSetPage());
        EXPECT_EQ(p.grid->padIntervalUp(), 8);
        EXPECT_EQ(p.grid->lowestNote(), c.lowest - 3 * c.rowStep);
        p.grid->setThruMode(false);
        EXPECT_TRUE(p.grid->isNoteSetPage());
        EXPECT_EQ(p.grid->padIntervalUp(), c.rowStep);
        EXPECT_EQ(p.grid->padIntervalAcross(), 2);
        EXPECT_EQ(p.grid->lowestNote(), c.lowest);
    }
}

TEST(GridLayout, ThePageKeepsTheLowestNoteWhenItsMoveLeavesTheRange) {
    Pads p;
    p.grid->setLowestNote(120);
    p.grid->enterNoteSetPage();  // 120 + 24 is out of range
    EXPECT_EQ(p.grid->lowestNote(), 120);
    EXPECT_EQ(p.grid->padNote(24), 120) << "laid out again with the page";
    EXPECT_EQ(p.grid->padKind(0), -1);
    p.grid->leaveNoteSetPage();
    EXPECT_EQ(p.grid->lowestNote(), 96);
    EXPECT_EQ(p.grid->padNote(0), 96);
}

} // namespace
