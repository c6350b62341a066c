/*
 * Exercises the MIDI reader, writer and note editing on files assembled in memory from small byte
 * builders. Most tests read such bytes, look at or edit the events, and often write and re-read
 * them to see that times and messages survive. Edits address events by track and index, and those
 * indexes hold until the emptied events are removed. The malformed cases each damage one aspect
 * and expect a matching piece of error text; the last test goes through real files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kits/MidiFile.h"

namespace fs = std::filesystem;
using sorvane::kits::MidiEvent;
using sorvane::kits::MidiFile;
using Bytes = std::vector<uint8_t>;

namespace {

// The number fields are big-endian. Format and track count fill only their low byte, so they must
// stay below 256; the division uses both, 480 becoming 1, 224.
Bytes header(int format, int tracks, int division = 96) {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format),
            0, uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// The length is taken from the body, most significant byte first, so an 11-byte body gets 0, 0, 0,
// 11. Tests that need a wrong length build the chunk by hand.
Bytes chunk(const Bytes& body) {
    Bytes out = {'M', 'T', 'r', 'k'};
    const uint32_t n = uint32_t(body.size());
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Format 0: track name, tempo, sysex, notes with running status (note-offs as
// velocity-0 note-ons), a program change, a long delta time, end of track.
const Bytes kTrack0 = {
    0x00, 0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd',       // name
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,         // tempo
    0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,   // sysex
    0x00, 0x90, 60, 100,                              // on 60
    0x00, 64, 90,                                     // on 64, running status
    0x60, 60, 0,                                      // off 60 (vel 0), running
    0x81, 0x40, 64, 0,                                // off 64 after 192 ticks
    0x00, 0xC1, 5,                                    // program change
    0x00, 7,                                          // running status, one data byte
    0x00, 0xFF, 0x2F, 0x00,
};

Bytes format0() { return join({header(0, 1), chunk(kTrack0)}); }

// Format 1: a tempo track and a note track that mixes 0x8n note-offs with
// running status, plus a key-pressure message.
Bytes format1() {
    const Bytes tempo = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {
        0x00, 0x92, 48, 80, 0x10, 52, 81,  // two note-ons, the second running
        0x20, 0x82, 48, 64, 0x00, 52, 64,  // two note-offs, the second running
        0x00, 0xA2, 52, 10,                // key pressure
        0x00, 0xF7, 0x02, 0x01, 0x02,      // escape sysex
        0x00, 0xFF, 0x2F, 0x00,
    };
    return join({header(1, 2, 480), chunk(tempo), chunk(notes)});
}

// A failed read is recorded without ending the test, because gtest's ASSERT macros cannot be used
// in a function that returns a value.
MidiFile readOk(const Bytes& b) {
    MidiFile f;
    EXPECT_TRUE(f.readBytes(b.data(), b.size())) << f.error();
    return f;
}

} // namespace

TEST(MidiFileTest, FilesRoundTripByteForByte) {
    struct Case {
        const char* what;
        Bytes file;
        int format;
        size_t tracks;
    } cases[] = {
        {"format 0", format0(), 0, 1},
        {"format 1", format1(), 1, 2},
    };
    for (const Case& c : cases) {
        MidiFile f = readOk(c.file);
        EXPECT_EQ(f.format(), c.format) << c.what;
        EXPECT_EQ(f.tracks().size(), c.tracks) << c.what;
        // Equality to the byte requires that running status is written back where the source used
        // it, and spelled out where the source did so.
        EXPECT_EQ(f.toBytes(), c.file) << c.what;
        std::ostringstream out;
        ASSERT_TRUE(f.write(out)) << c.what;
        const std::string s = out.str();
        EXPECT_EQ(Bytes(s.begin(), s.end()), c.file) << c.what;
    }
}

TEST(MidiFileTest, EventsReadWithTimesRunningStatusFilledInAndMetaKept) {
    // Ticks are absolute sums of the delta times: 0x60 is 96, and 0x81 0x40 is 1 * 128 + 64 = 192,
    // which puts the next event at 288. The bytes hold the full message even if the file left the
    // status out; the flag alone remembers that.
    MidiFile f = readOk(format0());
    const auto& t = f.tracks()[0];
    struct Want {
        uint32_t tick;
        Bytes bytes;
        bool running;
    } want[] = {
        {0, {0xFF, 0x03, 0x04, 'l', 'e', 'a', 'd'}, false},
        {0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, false},
        {0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},
        {0, {0x90, 60, 100}, false},
        {0, {0x90, 64, 90}, true},
        {96, {0x90, 60, 0}, true},
        {288, {0x90, 64, 0}, true},
        {288, {0xC1, 5}, false},
        {288, {0xC1, 7}, true},
        {288, {0xFF, 0x2F, 0x00}, false},
    };
    // Fatal on a mismatch, since the loop uses the index of one list in the other.
    ASSERT_EQ(t.size(), std::size(want));
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].tick, want[i].tick) << i;
        EXPECT_EQ(t[i].bytes, want[i].bytes) << i;
        EXPECT_EQ(t[i].runningStatus, want[i].running) << i;
    }
    EXPECT_TRUE(t[3].isNoteOn());
    // Event 5 has the note-on status 0x90 but velocity 0, which counts as a note-off.
    EXPECT_FALSE(t[5].isNoteOn());
    EXPECT_TRUE(t[5].isNoteOff());
}

TEST(MidiFileTest, NoteOnsLinkWithTheFirstFreeNoteOffOfTheirChannelAndKey) {
    // Links are event indexes within the track, and -1 means no partner. With the same key struck
    // twice, events 0 and 1 are the note-ons and 2 and 3 the note-offs, so 0 pairs with 2 and 1
    // with 3. In the channel case, event 1 is on another channel and event 2 has another key,
    // which leaves event 3 to end the note.
    struct Case {
        const char* what;
        Bytes body;            // events of one track, end of track added
        std::vector<int> link; // expected link of each event (end of track left out)
    } cases[] = {
        {"plain pair", {0, 0x90, 60, 1, 5, 0x80, 60, 0}, {1, 0}},
        {"velocity 0 ends a note", {0, 0x90, 60, 1, 5, 0x90, 60, 0}, {1, 0}},
        {"same key twice: first on, first off",
         {0, 0x90, 60, 1, 1, 0x90, 60, 2, 1, 0x80, 60, 0, 1, 0x80, 60, 0},
         {2, 3, 0, 1}},
        {"another channel or key does not end it",
         {0, 0x90, 60, 1, 1, 0x91, 60, 0, 1, 0x80, 61, 0, 1, 0x80, 60, 0},
         {3, -1, -1, 0}},
        {"a note-off before any note-on stays alone", {0, 0x80, 60, 0, 1, 0x90, 60, 9}, {-1, -1}},
        {"an unended note stays alone", {0, 0x90, 60, 1}, {-1}},
    };
    for (const Case& c : cases) {
        Bytes body = c.body;
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        MidiFile f = readOk(join({header(0, 1), chunk(body)}));
        f.linkNotePairs();
        const auto& t = f.tracks()[0];
        // The extra event is the end of track added above.
        ASSERT_EQ(t.size(), c.link.size() + 1) << c.what;
        for (size_t i = 0; i < c.link.size(); ++i) EXPECT_EQ(t[i].link, c.link[i]) << c.what << " event " << i;
    }
}

TEST(MidiFileTest, NotesRekeyedAndDroppedWithTheirPartnersKeepTheOtherEventsTimes) {
    MidiFile f = readOk(format0());
    // Needed before the edits, because rekeying and dropping reach the partner through its link.
    f.linkNotePairs();
    f.setNoteKey(0, 3, 67); // on 60 -> 67, with its velocity-0 partner
    // Index 4 is still the one from the original reading: the events stay in place until
    // removeEmptyEvents closes the gaps.
    f.dropNote(0, 4);       // on 64 and its partner go
    f.removeEmptyEvents();
    const auto& t = f.tracks()[0];
    // Ten events were read and two removed. The note-off for the rekeyed note moves from index 5
    // to 4, so the links must be renumbered as well.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t[3].bytes, (Bytes{0x90, 67, 100}));
    EXPECT_EQ(t[4].bytes, (Bytes{0x90, 67, 0}));
    EXPECT_EQ(t[3].link, 4);
    EXPECT_EQ(t[4].link, 3);
    // The program change keeps tick 288 although the note-off just before it, which carried the
    // 192-tick delta, is gone.
    EXPECT_EQ(t[5].tick, 288u);

    // Re-read what was written: the times stay absolute across the removed
    // events, and running status is kept only where the status repeats.
    const Bytes written = f.toBytes();
    MidiFile again = readOk(written);
    const auto& u = again.tracks()[0];
    ASSERT_EQ(u.size(), t.size());
    for (size_t i = 0; i < u.size(); ++i) {
        EXPECT_EQ(u[i].tick, t[i].tick) << i;
        EXPECT_EQ(u[i].bytes, t[i].bytes) << i;
    }

    // A running-status event whose status-giving event is removed gets its
    // status written again.
    MidiFile g = readOk(format1());
    g.emptyEvent(1, 2); // the 0x82 note-off that gave the status
    g.removeEmptyEvents();
    MidiFile h = readOk(g.toBytes());
    // Event 2 is now the former event 3. The status before it is 0x92, so leaving out 0x82 would
    // turn this note-off into a note-on.
    EXPECT_EQ(h.tracks()[1][2].bytes, (Bytes{0x82, 52, 64}));
    EXPECT_FALSE(h.tracks()[1][2].runningStatus);
}

TEST(MidiFileTest, AGapLongerThanOneEventTimeLeftByRemovedEventsStillWrites) {
    // Two notes each 0x0FFFFFFF ticks after the event before; without the
    // first one the second lies beyond what a four-byte time can say.
    const Bytes body = {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 62, 1, 0, 0xFF, 0x2F, 0};
    // A four-byte time carries 4 * 7 = 28 bits, at most 0x0FFFFFFF. With the first note gone, the
    // second is 0x1FFFFFFE ticks from the start, twice that limit.
    MidiFile f = readOk(join({header(0, 1), chunk(body)}));
    f.emptyEvent(0, 0);
    f.removeEmptyEvents();
    const Bytes written = f.toBytes();
    MidiFile g = readOk(written);
    const auto& t = g.tracks()[0];
    ASSERT_FALSE(t.empty());
    // Searched for instead of indexed, so the test does not depend on how the writer bridges the
    // gap or on events it may put in front.
    const auto note = std::find_if(t.begin(), t.end(), [](const MidiEvent& e) { return e.isNoteOn(); });
    ASSERT_NE(note, t.end());
    EXPECT_EQ(note->tick, 0x1FFFFFFEu);
    EXPECT_EQ(note->bytes, (Bytes{0x90, 62, 1}));
}

TEST(MidiFileTest, MalformedFilesGiveAClearErrorAndNoTracks) {
    const Bytes eot = {0, 0xFF, 0x2F, 0};
    Bytes hugeTrack = join({header(0, 1), Bytes{'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}, eot});
    Bytes hugeHeader = header(0, 1);
    // Byte 4 is the top byte of the header length, which becomes 0x7F000006; byte 7, changed
    // below, is the lowest.
    hugeHeader[4] = 0x7F;
    Bytes shortHeader = header(0, 1);
    shortHeader[7] = 4;
    // The error is a fragment that must occur in the message. Lengths inside a track use seven
    // bits per byte: FF FF FF 7F gives 268435455, and 8F FF FF 7F in the sysex case gives
    // 33554431, both far more than the bytes that follow.
    struct Case {
        const char* what;
        Bytes file;
        const char* error;
    } cases[] = {
        {"empty", {}, "no MThd header"},
        {"not MIDI", Bytes(20, 'x'), "no MThd header"},
        {"header cut", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "no MThd header"},
        {"huge header length", hugeHeader, "runs past the end"},
        {"header length below 6", shortHeader, "below 6"},
        {"format 3", join({header(3, 1), chunk(eot)}), "unknown format 3"},
        {"format 0 with two tracks", join({header(0, 2), chunk(eot), chunk(eot)}), "format 0 with 2 tracks"},
        {"no tracks", header(1, 0), "no track"},
        {"missing track", join({header(1, 2), chunk(eot)}), "truncated: 1 of 2"},
        {"huge track length", hugeTrack, "chunk length 4294967295 runs past"},
        {"event time cut", join({header(0, 1), chunk({0x81})}), "truncated event time"},
        {"event time of five bytes", join({header(0, 1), chunk({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 1, 1})}),
         "longer than four bytes"},
        {"event missing after time", join({header(0, 1), chunk({0x00})}), "truncated event"},
        {"huge meta length", join({header(0, 1), chunk({0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})}),
         "event length 268435455 runs past"},
        {"huge sysex length", join({header(0, 1), chunk({0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1})}), "runs past the track"},
        {"meta type cut", join({header(0, 1), chunk({0, 0xFF})}), "truncated meta"},
        {"channel message cut", join({header(0, 1), chunk({0, 0x90, 60})}), "truncated channel message"},
        {"running status at start", join({header(0, 1), chunk({0, 60, 100})}), "running status with no status"},
        {"data byte with top bit", join({header(0, 1), chunk({0, 0x90, 0x90, 100})}), "top bit"},
        {"system common status", join({header(0, 1), chunk({0, 0xF2, 0, 0})}), "unexpected status byte 0xF2"},
    };
    for (const Case& c : cases) {
        MidiFile f;
        EXPECT_FALSE(f.readBytes(c.file.data(), c.file.size())) << c.what;
        EXPECT_NE(f.error().find(c.error), std::string::npos) << c.what << ": " << f.error();
        // Tracks read before the error must not remain, as in the "missing track" case, where the
        // first one is complete.
        EXPECT_TRUE(f.tracks().empty()) << c.what;
    }
}

TEST(MidiFileTest, ReadFromAPathNamesTheFileAndRefusesHugeOnes) {
    const fs::path dir = fs::temp_directory_path() / ("sorvane_midifile_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const Bytes b = format1();
    {
        // The inner scope closes the stream, so the bytes are in the file before it is read.
        std::ofstream out(dir / "song.mid", std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    MidiFile f;
    ASSERT_TRUE(f.read((dir / "song.mid").string())) << f.error();
    EXPECT_EQ(f.fileName(), "song.mid");
    EXPECT_EQ(f.tracks().size(), 2u);

    // The same object has just read a file successfully, so this also shows that a later failure
    // is reported on reuse.
    EXPECT_FALSE(f.read((dir / "missing.mid").string()));
    EXPECT_NE(f.error().find("could not open"), std::string::npos);

    const fs::path big = dir / "big.mid";
    { std::ofstream out(big, std::ios::binary); }
    // One byte over the limit is enough to be refused.
    fs::resize_file(big, MidiFile::kMaxFileBytes + 1); // sparse: nothing is written
    EXPECT_FALSE(f.read(big.string()));
    EXPECT_NE(f.error().find("64 MiB"), std::string::npos) << f.error();
    fs::remove_all(dir);
}
