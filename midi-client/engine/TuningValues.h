// Value functions of the tuning messages: semitones, 12-TET offsets and the
// three-byte note value of the MIDI Tuning Standard. Pure functions, any thread.
// Every value is clamped in floating point before it becomes an integer, and a
// frequency that is not finite or not above 0 counts as its key's 12-TET one.
#pragma once

#include <cstdint>

namespace midiclient {

double twelveTetHz(int key);
// f when it is finite and above 0, else the 12-TET frequency of key.
double usableHz(double f, int key);
// 12 x log2(f / 440) + 69 of a usable frequency.
double semitonesOf(double f);
// floor / round of semitonesOf(f), clamped to 0..127; f must be usable.
int floorSemitone(double f);
int nearestSemitone(double f);
// Semitones between f and 12-TET through the key's inverse 12-TET frequency.
double offsetFrom12Tet(double f, double inv12TetHz);

struct MtsNoteValue {
    uint8_t semitone;
    uint8_t msb;
    uint8_t lsb;
};
// Semitone below f and the 14-bit part of a semitone above it; never 7F 7F 7F.
MtsNoteValue mtsNoteValue(double f);

// Scale/octave data bytes of one pitch class from its offset in semitones:
// whole cents (truncated), in one byte or as the nearest 14-bit step.
uint8_t scaleOctOneByte(double offsetSemitones);
void scaleOctTwoBytes(double offsetSemitones, uint8_t& msb, uint8_t& lsb);

} // namespace midiclient
