/*
 * Reads a Standard MIDI File into event lists per track, lets callers edit notes and writes the
 * result back. readBytes parses into a local list and hands it over only when all the tracks named
 * by the header were read; fail clears the tracks and keeps the reason. linkNotePairs stores the
 * partner indexes that setNoteKey and dropNote follow, so it has to run before them to reach both
 * halves of a note. Emptied events keep their place, which keeps indexes valid until
 * removeEmptyEvents closes the gaps and renumbers the links.
 */
#include "platform/kits/MidiFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

namespace sorvane::kits {

namespace {

constexpr uint32_t kMaxDelta = 0x0FFFFFFF; // four bytes of seven bits

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Collects groups of seven bits from the lowest up, then emits them in reverse; all but the last
// byte sent carry the top bit. 200 is stored as 0x48, 0x81 and goes out as 81 48. Five bytes are
// enough for any 32-bit value.
void putVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = uint8_t(v & 0x7F);
    while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

std::string hex(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "0x%02X", v);
    return b;
}

// Data bytes after a channel status.
size_t dataBytes(uint8_t status) {
    // The low four bits are the channel: 0xC5 gives 0xC0, a kind with one data byte.
    const uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// A variable-length number of at most four bytes from d[p..end); p moves past it.
// 1 = done, 0 = runs past end, -1 = longer than four bytes.
int readVarLen(const uint8_t* d, size_t end, size_t& p, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return 0;
        const uint8_t b = d[p++];
        // Each byte adds seven bits: 81 48 gives 1, then 1 * 128 + 72 = 200.
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return 1;
    }
    return -1;
}

} // namespace

bool MidiFile::fail(std::string why) {
    trackList.clear();
    err = std::move(why);
    return false;
}

bool MidiFile::read(const std::string& path) {
    const size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("could not open " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg answers -1 when it fails, which must not reach the cast to size_t below.
    if (size < 0) return fail("could not read " + path);
    if (size_t(size) > kMaxFileBytes) return fail("file is larger than 64 MiB: " + path);
    in.seekg(0);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    // An empty file skips the read and is then refused by readBytes for its missing header.
    if (size && !in.read(reinterpret_cast<char*>(data.data()), size)) return fail("could not read " + path);
    return readBytes(data.data(), data.size());
}

bool MidiFile::readBytes(const uint8_t* d, size_t size) {
    trackList.clear();
    err.clear();
    // 14 bytes are the chunk's 8-byte head and its three 16-bit fields, so the fixed offsets read
    // below are within the data and size - 8 cannot wrap.
    if (size < 14 || std::memcmp(d, "MThd", 4) != 0) return fail("not a MIDI file: no MThd header");
    const uint32_t headerLen = be32(d + 4);
    if (headerLen < 6) return fail("header length " + std::to_string(headerLen) + " is below 6");
    if (headerLen > size - 8)
        return fail("header length " + std::to_string(headerLen) + " runs past the end of the file");
    fmt = be16(d + 8);
    const unsigned count = be16(d + 10);
    div = be16(d + 12);
    if (fmt > 2) return fail("unknown format " + std::to_string(fmt));
    if (count == 0) return fail("the header names no track");
    if (fmt == 0 && count != 1) return fail("format 0 with " + std::to_string(count) + " tracks");

    // Skips extra header bytes: a length of 8 puts the first chunk at 16.
    size_t pos = 8 + size_t(headerLen);
    std::vector<MidiTrack> tracks;
    while (tracks.size() < count) {
        // pos never passes size, so the subtraction cannot wrap; the length check below keeps this
        // true for both ways of moving on.
        if (size - pos < 8)
            return fail("truncated: " + std::to_string(tracks.size()) + " of " + std::to_string(count) + " tracks");
        const uint8_t* id = d + pos;
        const uint32_t len = be32(d + pos + 4);
        pos += 8;
        if (len > size - pos) return fail("chunk length " + std::to_string(len) + " runs past the end of the file");
        if (std::memcmp(id, "MTrk", 4) != 0) { // chunks of other kinds are skipped
            pos += len;
            continue;
        }
        const size_t end = pos + len;
        const std::string where = "track " + std::to_string(tracks.size()) + ": ";
        MidiTrack track;
        // Wider than the stored tick, so a sum past 32 bits is noticed instead of wrapping.
        uint64_t tick = 0;
        uint8_t status = 0;
        size_t p = pos;
        while (p < end) {
            uint32_t delta = 0;
            const int got = readVarLen(d, end, p, delta);
            if (got == 0) return fail(where + "truncated event time");
            if (got < 0) return fail(where + "event time longer than four bytes");
            tick += delta;
            if (tick > UINT32_MAX) return fail(where + "time overflows");
            if (p >= end) return fail(where + "truncated event");
            MidiEvent e;
            e.tick = uint32_t(tick);
            const size_t start = p;
            const uint8_t b = d[p];
            if (b == 0xFF || b == 0xF0 || b == 0xF7) {
                // A meta event has a type byte between its status and its length; the two system
                // exclusive forms do not.
                p += b == 0xFF ? 2 : 1;
                // With 0xFF as the last byte p is now one past end, and end - p further down would
                // wrap.
                if (p > end) return fail(where + "truncated meta event");
                uint32_t n = 0;
                const int lenGot = readVarLen(d, end, p, n);
                if (lenGot == 0) return fail(where + "truncated event length");
                if (lenGot < 0) return fail(where + "event length longer than four bytes");
                if (n > end - p) return fail(where + "event length " + std::to_string(n) + " runs past the track");
                p += n;
                // The event is kept whole, with status, type and length bytes, so toBytes can copy
                // it out unchanged.
                e.bytes.assign(d + start, d + p);
                track.push_back(std::move(e));
                if (b == 0xFF && d[start + 1] == 0x2F) break; // end of track; the rest of the chunk is ignored
                continue;
            }
            if (b > 0xF0) return fail(where + "unexpected status byte " + hex(b));
            if (b & 0x80) {
                status = b;
                ++p;
            } else if (!status) {
                return fail(where + "running status with no status before it");
            } else {
                // b is already the first data byte here, so p stays where it is.
                e.runningStatus = true;
            }
            const size_t n = dataBytes(status);
            if (n > end - p) return fail(where + "truncated channel message");
            // The status is stored even when the file left it out: after 90 3C 40, the bytes 3E 40
            // become 90 3E 40 with runningStatus set. Editing can thus count on the key being at
            // index 1 of a note event.
            e.bytes.push_back(status);
            for (size_t i = 0; i < n; ++i) {
                if (d[p + i] & 0x80) return fail(where + "data byte " + hex(d[p + i]) + " has its top bit set");
                e.bytes.push_back(d[p + i]);
            }
            p += n;
            track.push_back(std::move(e));
        }
        tracks.push_back(std::move(track));
        // Moves to the end of the chunk even if the end of track event came earlier.
        pos = end;
    }
    trackList = std::move(tracks);
    return true;
}

// Pairs notes first in, first out for each channel and key: with ons at 0 and 1 and offs at 2 and
// 3 on the same key, 0 links to 2 and 1 to 3. An off without an open on, or an on that is never
// closed, keeps -1.
void MidiFile::linkNotePairs() {
    std::vector<std::vector<int>> open(16 * 128);
    std::vector<size_t> head(16 * 128);
    for (auto& track : trackList) {
        // Links are indexes within one track, so open notes must not carry over into the next.
        for (auto& list : open) list.clear();
        std::fill(head.begin(), head.end(), 0);
        for (auto& e : track) e.link = -1;
        for (size_t i = 0; i < track.size(); ++i) {
            MidiEvent& e = track[i];
            const bool on = e.isNoteOn();
            if (!on && !e.isNoteOff()) continue;
            // Channel 3 and key 60 give slot 3 * 128 + 60 = 444.
            const size_t slot = size_t(e.bytes[0] & 0x0F) * 128 + e.bytes[1];
            if (on) {
                open[slot].push_back(int(i));
            } else if (head[slot] < open[slot].size()) {
                // Moving head forward takes the oldest open note without erasing from the front of
                // the list.
                const int partner = open[slot][head[slot]++];
                e.link = partner;
                track[size_t(partner)].link = int(i);
            }
        }
    }
}

void MidiFile::setNoteKey(size_t t, size_t i, int key) {
    if (t >= trackList.size() || i >= trackList[t].size()) return;
    MidiTrack& track = trackList[t];
    const uint8_t k = uint8_t(std::clamp(key, 0, 127));
    MidiEvent& e = track[i];
    // The mask lets through 0x80 to 0x9F, note off and note on: 0x93 & 0xE0 is 0x80, while 0xA3
    // gives 0xA0. The partner gets the same key below, or the off would no longer end its note.
    if (e.bytes.size() == 3 && (e.bytes[0] & 0xE0) == 0x80) e.bytes[1] = k;
    if (e.link >= 0 && size_t(e.link) < track.size()) {
        MidiEvent& p = track[size_t(e.link)];
        if (p.bytes.size() == 3 && (p.bytes[0] & 0xE0) == 0x80) p.bytes[1] = k;
    }
}

void MidiFile::emptyEvent(size_t t, size_t i) {
    if (t >= trackList.size() || i >= trackList[t].size()) return;
    MidiTrack& track = trackList[t];
    MidiEvent& e = track[i];
    // The partner's link is cleared only if it points back here, so a pairing with another event
    // is left alone.
    if (e.link >= 0 && size_t(e.link) < track.size() && track[size_t(e.link)].link == int(i))
        track[size_t(e.link)].link = -1;
    e.link = -1;
    e.bytes.clear();
}

void MidiFile::dropNote(size_t t, size_t i) {
    if (t >= trackList.size() || i >= trackList[t].size()) return;
    // Read first, because emptyEvent clears the link. i may be either half of the note.
    const int partner = trackList[t][i].link;
    emptyEvent(t, i);
    if (partner >= 0) emptyEvent(t, size_t(partner));
}

void MidiFile::removeEmptyEvents() {
    for (auto& track : trackList) {
        // The map is filled before any link is rewritten, since links also point forward. With
        // event 1 of 4 emptied it is 0, -1, 1, 2, so a link to 3 becomes 2 and a link to 1 becomes
        // -1.
        std::vector<int> moved(track.size(), -1);
        size_t kept = 0;
        for (size_t i = 0; i < track.size(); ++i)
            if (!track[i].bytes.empty()) moved[i] = int(kept++);
        MidiTrack out;
        out.reserve(kept);
        for (size_t i = 0; i < track.size(); ++i) {
            if (track[i].bytes.empty()) continue;
            MidiEvent e = std::move(track[i]);
            e.link = (e.link >= 0 && size_t(e.link) < moved.size()) ? moved[size_t(e.link)] : -1;
            out.push_back(std::move(e));
        }
        track = std::move(out);
    }
}

std::vector<uint8_t> MidiFile::toBytes() const {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    out.push_back(uint8_t(fmt >> 8));
    out.push_back(uint8_t(fmt));
    out.push_back(uint8_t(trackList.size() >> 8));
    out.push_back(uint8_t(trackList.size()));
    out.push_back(uint8_t(div >> 8));
    out.push_back(uint8_t(div));
    std::vector<uint8_t> body;
    for (const auto& track : trackList) {
        body.clear();
        uint32_t last = 0;
        uint8_t status = 0;
        for (const auto& e : track) {
            if (e.bytes.empty()) continue;
            // An event earlier than the one before it gets a gap of 0 rather than a wrapped one,
            // and last never moves back.
            uint32_t delta = e.tick >= last ? e.tick - last : 0;
            // A time gap left by removed events can exceed what one event time
            // holds: empty text events carry the rest.
            while (delta > kMaxDelta) {
                putVarLen(body, kMaxDelta);
                body.insert(body.end(), {0xFF, 0x01, 0x00});
                // A gap of 0x10000005 takes one filler event at 0x0FFFFFFF and leaves 6 for the
                // real one.
                delta -= kMaxDelta;
            }
            putVarLen(body, delta);
            last = std::max(last, e.tick);
            const uint8_t b = e.bytes[0];
            if (b < 0xF0) {
                // Leave the status out only where the file did and it still repeats.
                const bool omit = e.runningStatus && b == status;
                // Comparing with the status last written matters after edits: if the message that
                // carried it was removed, the next one writes its own.
                body.insert(body.end(), e.bytes.begin() + (omit ? 1 : 0), e.bytes.end());
                status = b;
            } else {
                body.insert(body.end(), e.bytes.begin(), e.bytes.end());
            }
        }
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // The length comes before the data, so each track is built in body first.
        put32(out, uint32_t(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

bool MidiFile::write(std::ostream& out) const {
    const std::vector<uint8_t> bytes = toBytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushed before the test, so an error in writing buffered data shows in the result.
    out.flush();
    return bool(out);
}

} // namespace sorvane::kits
