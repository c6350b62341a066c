// Chord memories and note offsets of a grid: side buttons store, toggle,
// transpose, cut, copy and paste chords of the active scale, the bank
// buttons and the chord page select them, offsets come from held chords.
// Each case runs steps on a Launchpad X whose pads play keys 60 + pad index.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;
using zirade::test::hex;

namespace {

std::vector<std::string> wordsOf(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    std::string w;
    while (s >> w) out.push_back(w);
    return out;
}

// The separator goes in only once out has text, so empty parts at the front leave no separator
// behind.
std::string join(const std::vector<std::string>& parts, const char* by) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : by) + p;
    return out;
}

// Keeps the order of the keys, so the expectations also check whether an operation sorted a chord.
std::string keyList(const std::vector<uint8_t>& keys) {
    std::vector<std::string> parts;
    for (uint8_t k : keys) parts.push_back(std::to_string(k));
    return join(parts, ",");
}

// A grid on a fake host, driven by text steps and read back as text. Steps act on the grid, except
// "chord", which writes straight into the host's scale; notes() and highlights() then hand over
// what was sent since they were last called, while chords() and offsets() show the present state.
// The grid keeps working with the host it was given, so host is declared first and outlives it.
struct Chords {
    GridTestHost host;
    std::unique_ptr<LaunchpadControl> grid;

    Chords() {
        // The port has to be listed before openPort can ask for it by name.
        host.midi.setPorts(false, {"LP 20:0"});
        grid = makeLaunchpadModel("Launchpad X", &host);
        grid->openPort(LaunchpadControl::kGridOut, 0, "LP 20:0");
        grid->setLowestNote(60);
    }
    // The grid goes first, then the wait lets its sender finish while the host is still alive;
    // members are destroyed only after this body.
    ~Chords() {
        grid.reset();
        GridSender::waitForLast();
    }
    // Turns a pad index, counted row by row from 0, into the device's number, whose tens are the
    // row and units the column, both from 1. Pad 10 is row 1, column 2 and becomes 23. Side
    // buttons take the ninth column, so "side 3" sends 49.
    static int number(int pad) { return (pad / 8 + 1) * 10 + pad % 8 + 1; }

    // One step: "pad P V", "up P", "side B", "side-up B", "chord B S k,k",
    // "shift up|down N", "cut", "copy", "paste", "load", "clear",
    // "page on|off", "bank N", "force-bank N", "offsets k,k".
    void step(const std::string& line) {
        const auto w = wordsOf(line);
        LaunchpadControl& g = *grid;
        // A missing operand or one that is no number throws, so a mistyped step fails the test
        // instead of passing unnoticed.
        auto n = [&](size_t i) { return std::stoi(w.at(i)); };
        // The second operand is the velocity. Releases send 0xFF instead, which no 7-bit velocity
        // can equal.
        if (w[0] == "pad") g.onPadEvent(number(n(1)), n(2));
        else if (w[0] == "up") g.onPadEvent(number(n(1)), 0xFF);
        else if (w[0] == "side") g.onPadEvent(19 + 10 * n(1), 127);
        else if (w[0] == "side-up") g.onPadEvent(19 + 10 * n(1), 0xFF);
        else if (w[0] == "chord") {
            std::vector<uint8_t> keys;
            std::stringstream s(w.at(3));
            for (std::string k; std::getline(s, k, ',');) keys.push_back(static_cast<uint8_t>(std::stoi(k)));
            // Replaces the stored chord without telling the grid, and keeps the keys in the order
            // given, even unsorted ones such as 64,60,67.
            host.scale.chordMemorySlot(n(1), n(2)) = keys;
        } else if (w[0] == "shift") g.shiftSelectedNoteSets(w.at(1) == "up", n(2));
        else if (w[0] == "cut") g.cutOrCopyChords(true);
        else if (w[0] == "copy") g.cutOrCopyChords(false);
        else if (w[0] == "paste") g.pasteChords();
        else if (w[0] == "load") g.loadNoteOffsets();
        else if (w[0] == "clear") g.clearNoteOffsets();
        else if (w[0] == "page") w.at(1) == "on" ? g.enterNoteSetPage() : g.leaveNoteSetPage();
        else if (w[0] == "bank") g.selectBank(n(1), false);
        else if (w[0] == "force-bank") g.selectBank(n(1), true);
        else if (w[0] == "offsets") {
            std::vector<int> offsets;
            std::stringstream s(w.at(1));
            for (std::string k; std::getline(s, k, ',');) offsets.push_back(std::stoi(k));
            g.setNoteOffsets(offsets);
        } else ADD_FAILURE() << "unknown step " << line;
    }
    std::string notes() {
        std::vector<std::string> out;
        // The exchange empties the host's list while reading it, so a call reports only the
        // messages since the previous one.
        for (const auto& m : std::exchange(host.midiOut, {})) out.push_back(hex(m));
        return join(out, " | ");
    }
    // The highlight colour of a Launchpad X is 09 on a control change.
    std::string highlights() {
        // Output still waiting in the grid has to reach the log before the log is read.
        grid->flushGridOutput();
        std::vector<std::string> out;
        // A log line carries its message from the tenth character on. Only control changes that
        // end in the highlight colour are kept, and the text before them is cut off.
        for (const std::string& l : host.takeLog())
            if (l.size() > 9 && l.compare(9, 2, "B0") == 0 && l.compare(l.size() - 2, 2, "09") == 0) out.push_back(l.substr(9));
        return join(out, " | ");
    }
    std::string chords() {
        std::vector<std::string> out;
        // Three banks of eight slots: s = 19 is bank 2, slot 3, and prints as "2:3=". Slots
        // without keys are left out.
        for (int s = 0; s < 24; ++s) {
            const auto& keys = host.scale.chordMemorySlot(s / 8, s % 8);
            if (!keys.empty()) out.push_back(std::to_string(s / 8) + ":" + std::to_string(s % 8) + "=" + keyList(keys));
        }
        return join(out, " ");
    }
    std::string offsets() {
        std::vector<std::string> out;
        for (int o : grid->noteOffsets()) out.push_back(std::to_string(o));
        return join(out, ",");
    }
};

TEST(GridChords, OperationsOnHeldChords) {
    // Expected notes are in hex: 80 3C 00 stops key 60, and 90 70 64 starts key 112 at velocity
    // 100.
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        std::vector<std::string> steps;
        const char* notes;       // what the steps sent
        const char* chords;      // every chord with keys afterwards
        const char* clipboard;
        const char* offsets;
        const char* highlights;  // what the steps highlighted
    };
    // For the clearing case, offsets 4 and 7 on held keys 60 and 64 sound 64, 67, 68 and 71
    // besides the pads' own keys. Clearing stops 67, 68 and 71 (43, 44 and 47 in hex), but 64 goes
    // on because its own pad is still down. For the shift up by 12, 100 becomes 112, while 120 and
    // 125 would become 132 and 137, above the highest MIDI key 127, and are dropped.
    const Case cases[] = {
        {"pads on 60, 64, 67 then side button 0 store them and stop them",
         {"pad 0 100", "pad 4 90", "pad 7 80"}, {"side 0"},
         "80 3C 00 | 80 40 00 | 80 43 00", "0:0=60,64,67", "", "", ""},
        {"the stop takes the offset keys along",
         {"offsets 12", "pad 0 100"}, {"side 0"}, "80 3C 00 | 80 48 00", "0:0=60", "", "12", ""},
        {"a second side button stores nothing",
         {"chord 0 1 50", "side 0", "pad 4 100"}, {"side 1"}, "", "0:0=64 0:1=50", "", "", ""},
        {"a side button with nothing held keeps its chord", {"chord 0 0 50"}, {"side 0"}, "", "0:0=50", "", "", ""},
        {"a pad toggles its key out of the held chord and back in, sorted",
         {"chord 0 2 60,64,67", "side 2"}, {"pad 4 100", "up 4", "pad 4 100"}, "", "0:2=60,64,67", "", "", ""},
        {"a pad adds its key to every held chord",
         {"chord 0 2 64,67", "chord 0 3 61", "side 2", "side 3"}, {"pad 2 100"}, "", "0:2=62,64,67 0:3=61,62", "", "", ""},
        {"a key in the first held chord is removed from all",
         {"chord 0 2 60,64", "chord 0 3 61", "side 2", "side 3"}, {"pad 4 100"}, "", "0:2=60 0:3=61", "", "", ""},
        {"120 and 125 shifted up by 12 are both dropped",
         {"chord 0 0 100,120,125", "side 0"}, {"shift up 12"},
         "80 64 00 | 80 78 00 | 80 7D 00 | 90 70 64", "0:0=112", "", "", ""},
        {"shifting down drops keys below 0", {"chord 0 0 3,60", "side 0"}, {"shift down 5"},
         "80 03 00 | 80 3C 00 | 90 37 64", "0:0=55", "", "", ""},
        {"shifting with no side button held does nothing", {"chord 0 0 60"}, {"shift up 1"}, "", "0:0=60", "", "", ""},
        {"offsets from 60, 64, 67 are 4 and 7", {"chord 0 0 64,60,67", "side 0"}, {"load"}, "", "0:0=64,60,67", "", "4,7", ""},
        {"offsets from two held chords", {"chord 0 0 60,64", "chord 0 5 70", "side 0", "side 5"}, {"load"},
         "", "0:0=60,64 0:5=70", "", "4,10", ""},
        {"one key gives no offsets", {"offsets 3", "chord 0 0 60", "side 0"}, {"load"}, "", "0:0=60", "", "", ""},
        {"no chord held: loading keeps the offsets", {"offsets 3", "chord 0 0 60,62"}, {"load"}, "", "0:0=60,62", "", "3", ""},
        {"clearing stops offset keys that nothing else plays",
         {"offsets 4,7", "pad 0 100", "pad 4 100"}, {"clear"}, "80 43 00 | 80 44 00 | 80 47 00", "", "", "", ""},
        {"a paste with an empty clipboard does nothing, not even the highlight",
         {"chord 0 0 60", "side 0"}, {"paste"}, "", "0:0=60", "", "", ""},
        {"cut empties the held chord, stops its keys and highlights 4",
         {"chord 0 0 60,64", "side 0"}, {"cut"}, "80 3C 00 | 80 40 00", "", "60,64", "", "B0 5F 09"},
        {"copy keeps the chord and highlights 5", {"chord 0 0 64,60", "side 0"}, {"copy"}, "", "0:0=64,60", "60,64", "", "B0 60 09"},
        {"cut of an empty chord leaves the clipboard", {"chord 0 0 60", "side 0", "copy", "side-up 0", "side 1"}, {"cut"},
         "", "0:0=60", "60", "", ""},
        {"paste replaces the held chord, plays the clipboard and highlights 6",
         {"chord 0 0 60,64", "chord 0 1 50", "side 0", "copy", "side-up 0", "side 1"}, {"paste"},
         "80 32 00 | 90 3C 64 | 90 40 64", "0:0=60,64 0:1=60,64", "60,64", "", "B0 61 09"},
        {"the current bank again without force does nothing", {"chord 0 0 60"}, {"bank 0"}, "", "0:0=60", "", "", ""},
        {"with a side button held a bank press without force does nothing",
         {"chord 0 0 60", "chord 1 0 62", "side 0"}, {"bank 1"}, "", "0:0=60 1:0=62", "", "", ""},
        {"forced, the held slot's chord of the new bank sounds",
         {"chord 0 0 60,61", "chord 1 0 62", "side 0"}, {"force-bank 1"}, "80 3C 00 | 80 3D 00 | 90 3E 64",
         "0:0=60,61 1:0=62", "", "", ""},
        {"a held chord pad of the chord page is an active chord",
         {"chord 0 0 48,52,55", "page on", "pad 0 100"}, {"load"}, "", "0:0=48,52,55", "", "4,7", ""},
        {"the chord page stops held pads of its rows",
         {"offsets 5", "pad 1 100", "pad 30 100"}, {"page on"}, "80 3D 00 | 80 42 00", "", "", "5", ""},
        {"leaving the page stops the chords of held chord pads",
         {"chord 1 2 70,71", "page on", "pad 10 100"}, {"page off"}, "80 46 00 | 80 47 00", "1:2=70,71", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grid and host for each case, so no held button, chord or clipboard carries over.
        Chords t;
        for (const std::string& s : c.setup) t.step(s);
        // Throws away what the setup sent. Without this and the next call, its notes and
        // highlights would be compared as results of the steps.
        t.notes();
        t.highlights();
        for (const std::string& s : c.steps) t.step(s);
        EXPECT_EQ(t.notes(), c.notes);
        EXPECT_EQ(t.chords(), c.chords);
        EXPECT_EQ(keyList(t.grid->clipboard()), c.clipboard);
        EXPECT_EQ(t.offsets(), c.offsets);
        EXPECT_EQ(t.highlights(), c.highlights);
        EXPECT_EQ(t.host.midi.violations(), 0);
    }
}

TEST(GridChords, ActiveChordsAndSlotsOfPads) {
    Chords t;
    t.host.scale.chordMemorySlot(0, 3) = {60, 64};
    // Bank 2, slot 3 is slot 19 on the chord page, since 2 x 8 + 3 = 19. It shares its position in
    // the bank with slot 3, which shows whether the bank is taken into account.
    t.host.scale.chordMemorySlot(2, 3) = {70};
    // Side buttons give the slot of the current bank; other pads none without the page.
    EXPECT_EQ(t.grid->noteSetForPad(49), 3);
    EXPECT_EQ(t.grid->noteSetForPad(11), -1);
    EXPECT_EQ(t.grid->noteSetForPad(5), -1) << "below the lowest pad";
    // -1 is what noteSetForPad gives for a pad without a slot, so its result can be passed on
    // unchecked.
    EXPECT_FALSE(t.grid->isNoteSetActive(-1));
    t.step("side 3");
    EXPECT_TRUE(t.grid->hasSelectedNoteSets());
    EXPECT_TRUE(t.grid->isNoteSetActive(3));
    // The second argument names a slot to leave out of the search; -1 leaves out none.
    EXPECT_TRUE(t.grid->isNoteInActiveSets(64, -1));
    EXPECT_FALSE(t.grid->isNoteInActiveSets(64, 3)) << "its own slot excluded";
    // Key 70 is stored only in slot 19, and storing alone does not make a chord active.
    EXPECT_FALSE(t.grid->isNoteInActiveSets(70, -1));
    // The chord page: pads of rows 0..2 are slots row x 8 + column.
    t.step("side-up 3");
    t.step("page on");
    // Number 34 is row 2, column 3, so 2 x 8 + 3 = 19. Number 44 is in row 3, above the three
    // chord rows.
    EXPECT_EQ(t.grid->noteSetForPad(34), 19);
    EXPECT_EQ(t.grid->noteSetForPad(44), -1);
    // Pad index 19 is sent as number 34, the pad just looked up.
    t.step("pad 19 100");
    EXPECT_TRUE(t.grid->isNoteSetActive(19));
    EXPECT_TRUE(t.grid->isNoteInActiveSets(70, -1));
    // The variable goes in holding the pad's number, not a key; the return value tells whether the
    // pad plays a note.
    int key = 34;
    EXPECT_FALSE(t.grid->padToNote(key)) << "a chord pad plays no key of its own";
    // Thru mode: no chords at all.
    t.grid->setThruMode(true);
    EXPECT_EQ(t.grid->noteSetForPad(49), -1);
    EXPECT_FALSE(t.grid->isNoteSetActive(-1));
    // The chord pad of slot 19 was never released, and the same query was true before: thru mode
    // hides even a chord that is held.
    EXPECT_FALSE(t.grid->isNoteInActiveSets(70, -1));
}

} // namespace
