// The six models against the in-memory MIDI system: every message of the
// table in fixtures/model_messages.tsv (written from the protocol tables),
// the pads-off messages rebuilt from their rule, and pad numbers both ways.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;
using zirade::test::hex;

namespace {

const char* const kModels[] = {"Launchpad Mk1", "Launchpad Pro", "Launchpad Mk2",
                               "Launchpad X", "Launchpad Mini Mk3", "Launchpad Pro Mk3"};

// Keeps empty parts, so the column count of a row stays right when a column is blank.
std::vector<std::string> split(const std::string& text, const std::string& by) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(by, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + by.size();
    }
}

// The pads-off message as the protocol states it, independent of the models' code.
std::string padsOff(const std::string& device, bool mk3) {
    // The header is 7 bytes including the device byte and the 03, followed by three bytes per
    // number and the closing F7.
    std::string s = "F0 00 20 29 02 " + device + " 03";
    char b[16];
    // The short form runs over 11 to 99 without multiples of ten, 81 numbers: 7 + 81 * 3 + 1 = 251
    // bytes. The mk3 form runs over 1 to 108 without 9 and 100, 106 numbers: 7 + 106 * 3 + 1 = 326
    // bytes.
    for (int p = mk3 ? 1 : 11; p <= (mk3 ? 108 : 99); ++p) {
        if (mk3 ? (p == 9 || p == 100) : (p % 10 == 0)) continue;
        std::snprintf(b, sizeof b, " 00 %02X 00", p);
        s += b;
    }
    return s + " F7";
}

// Turns the table's shorthand into the full list of lines. "-" means no message, and "X *3" stands
// for X three times in a row. The count is cut off before the pads-off names are compared, so
// those can be repeated too.
std::vector<std::string> expand(const std::string& expected) {
    std::vector<std::string> lines;
    if (expected == "-") return lines;
    for (std::string item : split(expected, " | ")) {
        int times = 1;
        const size_t star = item.find(" *");
        if (star != std::string::npos) {
            times = std::stoi(item.substr(star + 2));
            item = item.substr(0, star);
        }
        if (item == "padsoff(0C)") item = padsOff("0C", false);
        if (item == "padsoff(0D)") item = padsOff("0D", false);
        if (item == "padsoff-mk3") item = padsOff("0E", true);
        for (int i = 0; i < times; ++i) lines.push_back(item);
    }
    return lines;
}

// One grid on a port "LP" with the row's state.
struct Rig {
    GridTestHost host;
    std::unique_ptr<LaunchpadControl> grid;

    // With open false the port exists but the grid is not connected to it, which the rows marked
    // closed=1 need.
    Rig(const std::string& model, bool open) {
        host.midi.setPorts(false, {"LP 20:0"});
        host.midi.setPorts(true, {"LP 20:0"});
        grid = makeLaunchpadModel(model, &host);
        if (open) {
            EXPECT_TRUE(grid->openPort(LaunchpadControl::kGridOut, 0, "LP 20:0"));
        }
    }
    // After a "destroy" operation the grid is already null, and resetting it again does nothing.
    ~Rig() {
        grid.reset();
        GridSender::waitForLast();
    }
    // Flushes through the grid, so it must not be called once the grid is destroyed. Just the
    // prefix of the expected port is removed; a line from another port keeps its name and fails
    // the comparison.
    std::vector<std::string> lines() {
        grid->flushGridOutput();
        std::vector<std::string> out;
        for (std::string l : host.takeLog()) {
            if (l.rfind("LP 20:0: ", 0) == 0) l = l.substr(9);
            out.push_back(l);
        }
        return out;
    }
};

// Unlike the order of items in the row, the order of the calls here is fixed, because some of them
// lay the pads out again and would overwrite pads set earlier.
void applyState(Rig& r, const std::string& state) {
    auto clearPads = [&] {
        for (int pad = 0; pad < 64; ++pad) r.grid->setPadState(pad, -1, 0);
    };
    clearPads();
    if (state == "-") return;
    std::map<std::string, std::string> v;
    for (const std::string& kv : split(state, ",")) {
        // An item without "=" gets its own text as value, since npos + 1 is 0. Flags such as page,
        // thru and select are tested by presence alone, so "page=0" would switch the page on as
        // well.
        const size_t eq = kv.find('=');
        v[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    LaunchpadControl& g = *r.grid;
    // Looks keys up with count, because operator[] would insert a missing key and make it seem
    // present from then on.
    auto has = [&](const char* k) { return v.count(k) != 0; };
    if (has("mapsize")) r.host.mapSize = std::stoi(v["mapsize"]);
    // Both steps are set together, so a row that names just one gets the default for the other: 1
    // across, 8 up.
    if (has("across") || has("up")) g.setPadIntervals(has("across") ? std::stoi(v["across"]) : 1, has("up") ? std::stoi(v["up"]) : 8);
    if (has("bank")) g.selectBank(std::stoi(v["bank"]), false);
    if (has("page")) g.enterNoteSetPage();
    // Thru mode saves the page and lays the pads out: before the row's pads.
    if (has("thru")) g.setThruMode(true);
    if (has("lowest")) g.setLowestNote(std::stoi(v["lowest"]));
    // Clears again what the page, thru mode and the lowest note have laid out, leaving just the
    // pads the row names.
    clearPads();
    if (has("offsets")) g.setNoteOffsets({12});
    if (has("selected")) g.setSelectedSlots(static_cast<uint32_t>(std::stoul(v["selected"])));
    // Pairs are separated by ";" because "," already separates the items. For "3:7", std::stoi
    // stops at the colon and reads 3, and the second call reads 7.
    if (has("chords"))
        for (const std::string& c : split(v["chords"], ";")) r.host.chords.insert({std::stoi(c), std::stoi(c.substr(c.find(':') + 1))});
    if (has("sounding")) r.host.sounding.insert(std::stoi(v["sounding"]));
    // A pad named by only its kind gets note -1, and one named by only its note gets kind 0. Pads
    // not named stay cleared.
    for (int pad = 0; pad < 64; ++pad) {
        const std::string k = "kind" + std::to_string(pad), n = "note" + std::to_string(pad);
        if (has(k.c_str()) || has(n.c_str()))
            g.setPadState(pad, has(n.c_str()) ? std::stoi(v[n]) : -1, has(k.c_str()) ? std::stoi(v[k]) : 0);
    }
    if (has("select")) g.enterSelectMode();
}

// For "setPadLed(12,1)" the text between the brackets is "12,1", so which = 0 gives 12 and which =
// 1 gives 1.
int argOf(const std::string& op, int which = 0) {
    const auto args = split(op.substr(op.find('(') + 1, op.find(')') - op.find('(') - 1), ",");
    return std::stoi(args[static_cast<size_t>(which)]);
}

// Needs a living grid, since it is dereferenced before the operation is looked at. "destroy"
// therefore has to be the last operation of a row.
void run(Rig& r, const std::string& op) {
    LaunchpadControl& g = *r.grid;
    if (op == "enter") g.enterControlMode();
    else if (op == "leave") g.leaveControlMode();
    else if (op == "clear") g.clearAllLeds();
    else if (op == "destroy") {
        // Sends what is still queued before the grid goes; the wait afterwards lets its last
        // messages reach the log before the test reads it.
        g.flushGridOutput();
        r.grid.reset();
        GridSender::waitForLast();
    } else if (op == "redrawGrid") g.redrawGrid();
    else if (op == "arrows") g.updateArrowButtons();
    else if (op == "banks") g.updateBankButtons();
    else if (op == "toggle") g.updateToggleButton();
    else if (op == "mode") g.updateModeButtons();
    else if (op == "offsets") g.updateOffsetsButton();
    else if (op.rfind("setPadLed(", 0) == 0) g.setPadLed(argOf(op), argOf(op, 1) != 0);
    else if (op.rfind("highlight(", 0) == 0) g.highlightButton(argOf(op));
    else if (op.rfind("side(", 0) == 0) g.updateSideColumn(argOf(op));
    else if (op.rfind("chordPad(", 0) == 0) g.updateChordPad(argOf(op));
    else ADD_FAILURE() << "unknown operation " << op;
}

} // namespace

TEST(GridModels, MessagesOfTheTable) {
    std::ifstream in(std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/grid/fixtures/model_messages.tsv");
    ASSERT_TRUE(in) << "fixture missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const auto cols = split(line, "\t");
        ASSERT_EQ(cols.size(), 4u) << line;
        SCOPED_TRACE(cols[0] + " " + cols[1] + " [" + cols[2] + "]");
        // A closed row ignores the rest of its state and starts from cleared pads.
        const bool closed = cols[2].find("closed=1") != std::string::npos;
        Rig r(cols[0], !closed);
        applyState(r, closed ? "-" : cols[2]);
        r.lines();  // nothing from setting up
        std::vector<std::string> got;
        for (const std::string& op : split(cols[1], "+")) {
            run(r, op);
            // Flushing after each operation keeps the messages of one from being merged with those
            // of the next.
            if (r.grid) r.grid->flushGridOutput();
        }
        // Reads the log directly, because lines() would use the grid, which is null after
        // "destroy".
        for (std::string l : r.host.takeLog()) got.push_back(l.rfind("LP 20:0: ", 0) == 0 ? l.substr(9) : l);
        EXPECT_EQ(got, expand(cols[3]));
        EXPECT_EQ(r.host.midi.violations(), 0);
        ++rows;
    }
    EXPECT_GT(rows, 100);
}

TEST(GridModels, PadsOffMessagesFollowTheirRule) {
    GridTestHost host;
    struct Case {
        const char* model;
        size_t size;
        const char* device;
        bool mk3;
    } cases[] = {{"Launchpad X", 251, "0C", false}, {"Launchpad Mini Mk3", 251, "0D", false}, {"Launchpad Pro Mk3", 326, "0E", true}};
    for (const Case& c : cases) {
        auto grid = makeLaunchpadModel(c.model, &host);
        EXPECT_EQ(grid->prebuiltClear().size(), c.size) << c.model;
        EXPECT_EQ(hex(grid->prebuiltClear()), padsOff(c.device, c.mk3)) << c.model;
    }
    // Index 5 is the device byte, after F0 00 20 29 02.
    EXPECT_EQ(makeLaunchpadModel("Launchpad Mini Mk3", &host)->prebuiltClear()[5], 0x0D);
    EXPECT_TRUE(makeLaunchpadModel("Launchpad Pro", &host)->prebuiltClear().empty());
    GridSender::waitForLast();
}

TEST(GridModels, PadNumbersRoundTripAndSideButtons) {
    GridTestHost host;
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        auto grid = makeLaunchpadModel(model, &host);
        const bool classic = std::string(model) == "Launchpad Mk1";
        const bool mk2 = std::string(model) == "Launchpad Mk2";
        for (int pad = 0; pad < 64; ++pad) {
            const int n = grid->padNumber(pad);
            // Row and column count from 0, gridRow and gridColumn from 1. Pad 10 is row 1, column
            // 2, so outside the Mk1 its number is 23, with grid row 2 and grid column 3.
            EXPECT_EQ(grid->padRow(n) * 8 + grid->padColumn(n), pad) << pad;
            EXPECT_EQ(grid->gridColumn(static_cast<uint8_t>(n)), pad % 8 + 1) << pad;
            EXPECT_EQ(grid->gridRow(static_cast<uint8_t>(n)), pad / 8 + 1) << pad;
            EXPECT_FALSE(grid->isSideButton(static_cast<uint8_t>(n))) << pad;
        }
        // The Mk1 counts from the other end: its first pad is 112 and its last is 7, with rows 16
        // apart.
        EXPECT_EQ(grid->padNumber(0), classic ? 112 : 11);
        EXPECT_EQ(grid->padNumber(63), classic ? 7 : 88);
        for (int cc = 19; cc <= 89; cc += 10) {
            // The Mk1 and Mk2 report no side buttons for these controllers, although on the Mk2
            // the numbers still fall in column 8.
            EXPECT_EQ(grid->isSideButton(static_cast<uint8_t>(cc)), !classic && !mk2) << cc;
            if (!classic) {
                EXPECT_EQ(grid->padColumn(cc), 8) << cc;  // the side column
            }
        }
        for (int n : {18, 20, 90, 100}) EXPECT_FALSE(grid->isSideButton(static_cast<uint8_t>(n))) << n;
        if (classic) {
            // The Mk1's side column is 120, 104 and so on down to 8.
            for (int b = 0; b < 8; ++b) EXPECT_EQ(grid->padColumn(120 - 16 * b), 8);
            EXPECT_EQ(grid->gridColumn(8), -1);
            EXPECT_EQ(grid->gridRow(120), 1);
        } else {
            EXPECT_EQ(grid->gridColumn(19), -1);
            EXPECT_EQ(grid->gridRow(91), -1);
            // Both results fit subtracting 11 first: 10 gives -1, whose remainder by ten is -1,
            // and 5 gives -6, which divided by ten is 0. A row of 0 alone therefore does not prove
            // that a number is a pad.
            EXPECT_EQ(grid->padColumn(10), -1);  // the remainder takes the sign
            EXPECT_EQ(grid->padRow(5), 0);       // truncated toward zero
        }
    }
    GridSender::waitForLast();
}
