// The audition synthesizer's cost per voice-sample (1, 16 and 64 voices, each
// waveform, blocks of 32 to 1024 frames at 48 kHz) and, for comparison,
// libfluidsynth rendering 64 notes of one General MIDI program, its cost
// divided by the voices it sounds (a note of a layered program sounds two).
#include "tuning-source/synth/AuditionSynth.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#if SORVANE_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

using namespace zirade;

namespace {

constexpr double kRate = 48000.0;

VstMidiEvent noteOn(int note) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.midiData[0] = static_cast<char>(0x90);
    e.midiData[1] = static_cast<char>(note);
    e.midiData[2] = 100;
    return e;
}

// voiceBlocks: the voices sounding, summed over the measured blocks.
void setVoiceSampleCounters(benchmark::State& state, double voiceBlocks, int frames) {
    const double voiceSamples = voiceBlocks * frames;
    state.counters["ns_per_voice_sample"] =
        benchmark::Counter(voiceSamples / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["us_per_block"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Args: voices, waveform (0 sine .. 3 triangle), block frames.
void BM_AuditionSynth(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    const int waveform = static_cast<int>(state.range(1));
    const int frames = static_cast<int>(state.range(2));
    AuditionSynth synth;
    synth.setSampleRate(kRate);
    synth.setMode(waveform);
    synth.setReleaseTime(10.0);
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* outs[2] = {left.data(), right.data()};
    for (int v = 0; v < voices; ++v) synth.enqueueHostEvent(noteOn(36 + v));
    for (int i = 0; i < 8; ++i) synth.render(outs, 2, frames);  // past the attack
    for (auto _ : state) {
        synth.render(outs, 2, frames);
        benchmark::DoNotOptimize(left.data());
    }
    setVoiceSampleCounters(state, static_cast<double>(state.iterations()) * voices, frames);
}
BENCHMARK(BM_AuditionSynth)
    ->ArgsProduct({{1, 16, 64}, {0, 1, 2, 3}, {32, 64, 256, 1024}})
    ->ArgNames({"voices", "wave", "frames"});

#if SORVANE_HAVE_FLUIDSYNTH
// 64 notes of program 80 (square lead, two voices a note), reverb and chorus
// off, 64-frame blocks. The voices sounding are counted at every block.
void BM_Fluidsynth(benchmark::State& state) {
    if (!std::filesystem::exists(SORVANE_GM_SOUNDFONT)) {
        state.SkipWithError("the General MIDI sound font is not installed");
        return;
    }
    const int notes = 64, frames = 64;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.polyphony", 256);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, SORVANE_GM_SOUNDFONT, 1);
    fluid_synth_program_change(synth, 0, 80);
    for (int v = 0; v < notes; ++v) fluid_synth_noteon(synth, 0, 36 + v, 100);
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < 8; ++i) fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    double voiceBlocks = 0;
    for (auto _ : state) {
        voiceBlocks += fluid_synth_get_active_voice_count(synth);
        fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["notes"] = notes;
    state.counters["active_voices"] = state.iterations() ? voiceBlocks / static_cast<double>(state.iterations()) : 0.0;
    setVoiceSampleCounters(state, voiceBlocks, frames);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_Fluidsynth);
#endif

} // namespace
