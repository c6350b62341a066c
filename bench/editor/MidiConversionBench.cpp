// A 10,000-note MIDI file re-keyed from 12 equal steps to 19: read, link,
// re-key and write within 50 ms.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/kits/MidiFile.h"
#include "tuning-source/editor/files/MidiFileConversion.h"

namespace {

// Builds a single-track MIDI file in memory and times its whole conversion, from parsing the bytes
// to writing them again. Each note takes 7 bytes, and its key steps by 7 within 36 to 95, passing
// through all 60 keys before repeating.
std::vector<uint8_t> tenThousandNotes() {
    std::vector<uint8_t> body;
    for (int i = 0; i < 10000; ++i) {
        const uint8_t key = uint8_t(36 + (i * 7) % 60);
        body.insert(body.end(), {0x00, 0x90, key, 90, 0x30, key, 0}); // the note-off by running status
    }
    body.insert(body.end(), {0, 0xFF, 0x2F, 0});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    // The track length is big-endian: 10000 * 7 + 4 = 70004 bytes gives 00 01 11 74.
    for (int s = 24; s >= 0; s -= 8) file.push_back(uint8_t(body.size() >> s));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void BM_ConvertMidiFileTo19Steps(benchmark::State& state) {
    const std::vector<uint8_t> bytes = tenThousandNotes();
    std::array<double, 128> from{}, to{};
    for (int k = 0; k < 128; ++k) {
        from[size_t(k)] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
        // Both tunings meet at key 69, 440 Hz; 880 Hz is key 81 in the first and key 88 here.
        to[size_t(k)] = 440.0 * std::pow(2.0, (k - 69) / 19.0);
    }
    // Pitch rises with the key, so a plain copy is already sorted.
    const std::array<double, 128> sorted = to;
    for (auto _ : state) {
        // Fresh for each pass, so none starts from already re-keyed notes.
        std::vector<sorvane::kits::MidiFile> files(1);
        files[0].readBytes(bytes.data(), bytes.size());
        std::array<int, 128> table;
        table.fill(-1);
        zirade::MidiFileConversion::rekeyToNearest(files, from, to, sorted, table);
        benchmark::DoNotOptimize(files[0].toBytes());
    }
}
BENCHMARK(BM_ConvertMidiFileTo19Steps)->Unit(benchmark::kMillisecond);

} // namespace
