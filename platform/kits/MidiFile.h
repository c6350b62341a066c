// Standard MIDI File reader and writer: formats 0, 1 and 2, running status,
// meta and system-exclusive events kept byte for byte as read, note-ons
// linked with their note-offs so both can be re-keyed or dropped together.
// Malformed input gives false and an error text, never a crash.
// Threading: a file object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace sorvane::kits {

struct MidiEvent {
    uint32_t tick = 0; // absolute, in the file's ticks
    // A channel message: status and data bytes, the status filled in when the
    // file used running status. Meta: FF, type, length as stored, data.
    // System exclusive: F0 or F7, length as stored, data. Empty once emptied.
    std::vector<uint8_t> bytes;
    int link = -1;              // index of the linked note partner in the same track
    bool runningStatus = false; // the status byte was left out in the file

    // 3 bytes, 0x9n and a non-zero velocity.
    bool isNoteOn() const { return bytes.size() == 3 && (bytes[0] & 0xF0) == 0x90 && bytes[2] != 0; }
    // 0x8n, or 0x9n with velocity 0.
    bool isNoteOff() const {
        return bytes.size() == 3 && ((bytes[0] & 0xF0) == 0x80 || ((bytes[0] & 0xF0) == 0x90 && bytes[2] == 0));
    }
};

using MidiTrack = std::vector<MidiEvent>;

class MidiFile {
public:
    // Files above this size are refused before they are read.
    static constexpr size_t kMaxFileBytes = size_t(64) << 20;

    // Reads a file; on failure the object is empty and error() says why.
    // The file name becomes the part of the path after its last '/'.
    bool read(const std::string& path);
    bool readBytes(const uint8_t* data, size_t size);

    const std::string& error() const { return err; }
    const std::string& fileName() const { return name; }
    int format() const { return fmt; }
    uint16_t division() const { return div; }

    std::vector<MidiTrack>& tracks() { return trackList; }
    const std::vector<MidiTrack>& tracks() const { return trackList; }

    // Links each note-on with the first free note-off of its channel and key
    // after it (first on, first off), in every track. Old links are dropped.
    void linkNotePairs();
    // Sets the key of a note message and of its linked partner.
    void setNoteKey(size_t track, size_t index, int key);
    // Empties a note message and its linked partner and clears both links.
    void dropNote(size_t track, size_t index);
    // Empties one event's bytes and unlinks it from its partner.
    void emptyEvent(size_t track, size_t index);
    // Removes emptied events from every track, keeping the links and the
    // times of the others.
    void removeEmptyEvents();

    // Writes the file; false when the stream failed.
    bool write(std::ostream& out) const;
    std::vector<uint8_t> toBytes() const;

private:
    bool fail(std::string why);

    std::vector<MidiTrack> trackList;
    std::string err;
    std::string name;
    int fmt = 0;
    uint16_t div = 96;
};

} // namespace sorvane::kits
