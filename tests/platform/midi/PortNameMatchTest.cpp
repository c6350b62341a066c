// The port-name matcher: exact names first, ALSA's client numbers ignored
// otherwise, the lowest index of several.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/midi/PortNameMatch.h"

using sorvane::midi::matchPortName;
using sorvane::midi::withoutAlsaNumbers;

// Expected indices count from 0, and -1 means no port fits. An exact match anywhere in the list
// has to win before names are compared without their numbers, or the wanted name ending in 32:1
// would give 2 instead of 3.
TEST(PortNameMatch, Table) {
    // Entries 2, 3 and 4 are equal once their numbers are dropped, and 3 and 4 are equal even with
    // them, so both kinds of match have to settle a tie.
    const std::vector<std::string> ports = {
        "Midi Through:Midi Through Port-0 14:0",
        "Launchpad X:Launchpad X LPX DAW In 28:0",
        "Launchpad X:Launchpad X LPX MIDI In 28:1",
        "Launchpad X:Launchpad X LPX MIDI In 32:1",
        "Launchpad X:Launchpad X LPX MIDI In 32:1",
        "system:midi_playback_1",
        "Port 7:",
        "Synth 12",
    };
    struct Case {
        const char* wanted;
        int index;
    } cases[] = {
        {"Launchpad X:Launchpad X LPX MIDI In 28:1", 2},  // exact
        {"Launchpad X:Launchpad X LPX MIDI In 32:1", 3},  // exact, lowest of two
        {"Launchpad X:Launchpad X LPX MIDI In 24:1", 2},  // numbers changed: lowest index
        {"Launchpad X:Launchpad X LPX DAW In 20:0", 1},
        {"Launchpad X:Launchpad X LPX MIDI In", 2},       // stored without numbers
        {"Midi Through:Midi Through Port-0 14:1", 0},
        {"system:midi_playback_1", 5},                    // JACK names: exact only
        {"system:midi_playback_2", -1},
        {"Port 7:", 6},
        {"Port 8:", -1},                                  // not an ALSA suffix
        {"Synth 13", -1},
        {"Launchpad Pro:Launchpad Pro MIDI 1 24:0", -1},
        {"", -1},
        {"NONE", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(matchPortName(ports, c.wanted), c.index) << c.wanted;
    EXPECT_EQ(matchPortName({}, "Launchpad X:Launchpad X LPX MIDI In 24:1"), -1);
}

// The suffix is a space, digits, a colon and digits at the very end. "A:B 24:" and "A:B :1" each
// lack one run of digits and "A:B24:1" lacks the space, so they come back unchanged.
TEST(PortNameMatch, OnlyTheTrailingClientPortNumbersGo) {
    EXPECT_EQ(withoutAlsaNumbers("A:B 24:1"), "A:B");
    EXPECT_EQ(withoutAlsaNumbers("A:B 128:0"), "A:B");
    EXPECT_EQ(withoutAlsaNumbers("A:B 24:"), "A:B 24:");
    EXPECT_EQ(withoutAlsaNumbers("A:B :1"), "A:B :1");
    EXPECT_EQ(withoutAlsaNumbers("A:B24:1"), "A:B24:1");
    // Nothing has to stand before the space, so a name can shrink to empty text.
    EXPECT_EQ(withoutAlsaNumbers(" 24:1"), "");
    EXPECT_EQ(withoutAlsaNumbers("24:1"), "24:1");
}
