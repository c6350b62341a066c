// Reads arbitrary bytes as a MIDI file; what reads must write, read back the
// same and survive the note operations.
#include <cstdint>
#include <cstdlib>

#include "platform/kits/MidiFile.h"

using sorvane::kits::MidiFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile f;
    if (!f.readBytes(data, size)) {
        if (f.error().empty() || !f.tracks().empty()) __builtin_trap();
        return 0;
    }
    const auto first = f.toBytes();
    MidiFile again;
    // The input itself may be written differently, so the comparison starts from the first output:
    // reading and writing that again must change nothing.
    if (!again.readBytes(first.data(), first.size()) || again.toBytes() != first) __builtin_trap();

    f.linkNotePairs();
    size_t n = 0;
    for (size_t t = 0; t < f.tracks().size(); ++t)
        for (size_t i = 0; i < f.tracks()[t].size(); ++i) {
            if (!f.tracks()[t][i].isNoteOn()) continue;
            // Every third note-on is dropped and the others get keys from 0 to 139, so some lie
            // above the MIDI limit of 127; the 19th, for example, gets 133.
            if (++n % 3 == 0) f.dropNote(t, i);
            else f.setNoteKey(t, i, int(n * 7 % 140));
        }
    f.removeEmptyEvents();
    // After removal no event may be empty, and a link must point inside its track at an event that
    // is linked too.
    for (const auto& track : f.tracks())
        for (const auto& e : track)
            if (e.bytes.empty() || (e.link >= 0 && (size_t(e.link) >= track.size() || track[size_t(e.link)].link < 0)))
                __builtin_trap();
    const auto second = f.toBytes();
    MidiFile third;
    if (!third.readBytes(second.data(), second.size())) __builtin_trap();
    return 0;
}
