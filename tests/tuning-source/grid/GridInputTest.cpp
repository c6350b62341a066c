// The grid input: messages of each model classified into grid events
// (fixtures/classify.tsv), the arrow buttons' highlights, and the select-mode
// gesture carried through to the new pad steps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;
using zirade::test::hex;

namespace {

using Bytes = std::vector<uint8_t>;

// Empty fields are kept, so the result has at least one part and the last column of a row may be
// empty. The separator must not be empty, or the search would stay at the same place forever.
std::vector<std::string> splitBy(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + by.size();
    }
}

// Reads words separated by blanks as hex, so "B0 5B 7F" becomes three bytes. A word above FF keeps
// only its low byte, and one that is not hex makes std::stoul throw.
Bytes bytesOf(const std::string& text) {
    Bytes out;
    std::stringstream s(text);
    for (std::string w; s >> w;) out.push_back(static_cast<uint8_t>(std::stoul(w, nullptr, 16)));
    return out;
}

struct Input {
    GridTestHost host;
    std::unique_ptr<LaunchpadControl> grid;

    explicit Input(const std::string& model) {
        host.midi.setPorts(false, {"LP 20:0"});
        grid = makeLaunchpadModel(model, &host);
        grid->openPort(LaunchpadControl::kGridOut, 0, "LP 20:0");
    }
    // The body runs before the members are destroyed, so the grid goes first and the sender is
    // waited for while the host the grid points to still exists.
    ~Input() {
        grid.reset();
        GridSender::waitForLast();
    }
    // Items are applied from left to right, so their order in the text matters: "page,selected=1"
    // enters the page before it sets the slots. An unknown item fails the test instead of being
    // skipped.
    void state(const std::string& text) {
        if (text == "-") return;
        for (const std::string& item : splitBy(text, ",")) {
            if (item == "select") grid->enterSelectMode();
            else if (item == "thru") grid->setThruMode(true);
            else if (item == "page") grid->enterNoteSetPage();
            else if (item.rfind("selected=", 0) == 0) grid->setSelectedSlots(static_cast<uint32_t>(std::stoul(item.substr(9))));
            else if (item.rfind("chordpad=", 0) == 0) grid->onPadEvent(grid->padNumber(std::stoi(item.substr(9))), 100);
            else ADD_FAILURE() << "unknown state " << item;
        }
    }
    void send(const std::string& message) {
        const Bytes b = bytesOf(message);
        grid->onGridInput(b.data(), b.size());
    }
    // Takes the events out of the host, so a second call returns just what came since. No events
    // give "-", the same mark the fixture uses.
    std::string events() {
        std::string out;
        for (const std::string& e : host.takeEvents()) out += (out.empty() ? "" : " | ") + e;
        return out.empty() ? "-" : out;
    }
    // Flushes first so that queued messages reach the log, then cuts the port name off each entry.
    // "LP 20:0: B0 5B 09" is cut at the first colon followed by a blank, which the colon inside
    // "20:0" is not.
    std::vector<std::string> leds() {
        grid->flushGridOutput();
        std::vector<std::string> out;
        for (const std::string& l : host.takeLog()) out.push_back(l.substr(l.find(": ") + 2));
        return out;
    }
};

TEST(GridInput, MessagesOfTheFixtureMakeTheirEvents) {
    std::ifstream in(std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/grid/fixtures/classify.tsv");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto c = splitBy(line, "\t");
        // Columns are model, state, messages and expected events. The assertion stops the test
        // before a short row is indexed past its end.
        ASSERT_EQ(c.size(), 4u) << line;
        SCOPED_TRACE(c[0] + " [" + c[1] + "] " + c[2]);
        Input t(c[0]);
        t.state(c[1]);
        // Drops the events that setting up the state made, so the comparison covers the messages
        // alone.
        t.events();
        for (const std::string& m : splitBy(c[2], ";")) t.send(m);
        EXPECT_EQ(t.events(), c[3]);
        ++rows;
    }
    // Guards against a fixture that is empty or cut short, which would otherwise pass without
    // checking anything.
    EXPECT_GE(rows, 50);
}

TEST(GridInput, ArrowPressesHighlightWhileChordsAreHeld) {
    struct Case {
        const char* model;
        const char* state;
        const char* message;
        // The exact messages expected after the press; an empty list requires that nothing is
        // sent.
        std::vector<std::string> leds;
    } cases[] = {
        {"Launchpad X", "selected=1", "B0 5B 7F", {"B0 5B 09"}},
        {"Launchpad X", "selected=1", "B0 5C 7F", {"B0 5C 09"}},
        {"Launchpad X", "selected=1", "B0 5E 7F", {"B0 5E 09"}},
        {"Launchpad Pro Mk3", "selected=1", "B0 50 7F", {"B0 50 09"}},
        {"Launchpad Pro Mk3", "selected=1", "B0 46 7F", {"B0 46 09"}},
        {"Launchpad Pro Mk3", "selected=1", "B0 5B 7F", {"B0 5B 09"}},
        {"Launchpad Mk1", "selected=1", "B0 69 7F", {"B0 69 3F"}},
        // A side button held on the chord page: the period buttons light up
        // as the offsets buttons (the Pro Mk3's period buttons as their own).
        {"Launchpad X", "page,selected=1", "B0 5B 7F", {"B0 5B 09"}},
        {"Launchpad Mk1", "page,selected=1", "B0 68 7F", {"B0 68 3F"}},
        {"Launchpad Pro Mk3", "page,selected=1", "B0 50 7F", {"B0 50 09"}},
        {"Launchpad X", "-", "B0 5B 7F", {}},
        {"Launchpad X", "page", "B0 5D 7F", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " [" + c.state + "] " + c.message);
        Input t(c.model);
        t.state(c.state);
        // Empties the log of the LED messages from opening the port and setting the state.
        t.leds();
        t.send(c.message);
        EXPECT_EQ(t.leds(), c.leds);
    }
}

// The host just records events here, so the test itself makes the calls that answer them: select
// mode after "10", the new steps after "12 03 02".
TEST(GridInput, BothStepButtonsAndAPadChooseTheSteps) {
    Input t("Launchpad X");
    t.grid->setLowestNote(60);
    t.send("B0 5D 7F");
    t.send("B0 5E 7F");
    EXPECT_EQ(t.events(), "10");
    t.grid->enterSelectMode();
    t.send("90 17 7F");  // grid column 3, row 2
    t.send("80 17 00");
    t.send("B0 5D 00");
    t.send("B0 5E 00");
    // The pad's column and row travel as the two bytes after 12, and 11 follows once the buttons
    // are let go.
    EXPECT_EQ(t.events(), "12 03 02 | 11");
    // As the engine applies them.
    t.grid->setPadIntervals(3, 2);
    t.grid->leaveSelectMode();
    EXPECT_EQ(t.grid->padIntervalAcross(), 3);
    EXPECT_EQ(t.grid->padIntervalUp(), 2);
    // With the lowest note at 60, one pad across adds 3 and one row up adds 2.
    EXPECT_EQ(t.grid->padNote(1), 63);
    EXPECT_EQ(t.grid->padNote(8), 62);
}

TEST(GridInput, NumbersOutsideThePadsAreIgnoredWhenApplied) {
    Input t("Launchpad Mini Mk3");
    t.grid->setLowestNote(60);
    // Pads have both decimal digits within 1 to 8. These numbers miss that through the row (5),
    // the column (10), or by lying beyond the pads (90, 99, 127).
    for (int n : {5, 10, 90, 99, 127}) {
        SCOPED_TRACE(n);
        // padToNote takes the number by reference and must leave it as it was when it returns
        // false.
        int key = n;
        EXPECT_FALSE(t.grid->padToNote(key));
        EXPECT_EQ(key, n);
        t.grid->onPadEvent(n, 100);
        EXPECT_EQ(t.grid->heldPads(), 0u);
        EXPECT_EQ(t.grid->selectedSlots(), 0u);
    }
}

} // namespace
