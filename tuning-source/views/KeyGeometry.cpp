/*
 * Computes the places, widths, colours and marks of a 128-key keyboard from its arguments alone.
 * widthsFor fixes the key widths at both ends of the zoom, Widths interpolates between them and
 * keyRect places a key from the result. markKeys joins the rest: it brings the sizes into range
 * once, then derives each key's step, range, face and label from them.
 */
#include "tuning-source/views/KeyGeometry.h"

#include <algorithm>
#include <cmath>

namespace zirade::keys {

namespace {
constexpr int kShapes[12] = {0, 3, 1, 3, 2, 0, 3, 1, 3, 1, 3, 2};
// White keys below each pitch class within its octave.
constexpr int kWhiteBelow[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr double kBlackShare = 0.84375;

// C++ remainders keep the sign of the value: -1 % 12 is -1, which becomes 11 here. The modulus
// must be positive.
int wrap(int value, int modulus) {
    const int r = value % modulus;
    return r < 0 ? r + modulus : r;
}
} // namespace

// One colour per Face, in enum order; a Face added without a colour here would get 0.
const std::array<uint32_t, kFaceCount> kFaceColours = {
    0xff363739, 0xff0e1013, 0xff898a8a, 0xff181820, 0xff272f2a, 0xff272f2a,
    0xff5f7160, 0xff5f7160, 0xff887961, 0xff887961, 0xff0d0b09};

int shapeOf(int note) { return kShapes[wrap(note, 12)]; }

bool isBlack(int note) { return shapeOf(note) == 3; }

int whiteIndex(int note) {
    // Rounds down for negative notes as well: note -1 belongs to octave -1, where plain division
    // would give 0.
    const int octave = note >= 0 ? note / 12 : (note - 11) / 12;
    return 7 * octave + kWhiteBelow[wrap(note, 12)];
}

float Widths::white(float zoom) const { return float(std::floor(whiteAt0 + (whiteAt1 - whiteAt0) * double(zoom))); }

float Widths::black(float zoom) const { return float(std::floor(blackAt0 + (blackAt1 - blackAt0) * double(zoom))); }

Widths widthsFor(double w) {
    Widths r;
    // For w = 1000 the white width runs from 14 to 142 and the black one from 12 to 120. Rounding
    // up at zoom 0 makes 75 keys fill the view (1050); rounding down at zoom 1 keeps seven within
    // it (994).
    r.whiteAt0 = std::ceil(w / kWhiteKeyCount);
    r.whiteAt1 = std::floor(w / 7.0);
    r.blackAt0 = std::ceil(w / kWhiteKeyCount * kBlackShare);
    r.blackAt1 = std::floor(w / 7.0 * kBlackShare);
    return r;
}

KeyRect keyRect(int note, float whiteWidth, float blackWidth) {
    if (!isBlack(note)) return {float(whiteIndex(note)) * whiteWidth, whiteWidth, kWhiteKeyHeight};
    // A black key straddles the left edge of the white key above it.
    return {float(whiteIndex(note + 1)) * whiteWidth - blackWidth / 2.0f, blackWidth, kBlackKeyHeight};
}

KeyRect endMarkerRect(float whiteWidth) { return {float(kWhiteKeyCount) * whiteWidth, 1.0f, kWhiteKeyHeight}; }

int mapRangeStart(int mapStart, int mapSize) {
    mapSize = std::clamp(mapSize, 1, kKeyCount);
    // A size of 12 from key 120 would end past 127, so the range starts at 116.
    return mapStart + mapSize < kKeyCount ? mapStart : kKeyCount - mapSize;
}

Face faceFor(bool black, bool inRange, bool repeatStart) {
    const int base = repeatStart ? (inRange ? kWhiteRepeatInRange : kWhiteRepeat) : (inRange ? kWhiteInRange : kWhiteNormal);
    // Works because each white face in the enum is followed by its black counterpart.
    return Face(base + (black ? 1 : 0));
}

int mappedStep(const ScaleReading& scale, int note) {
    if (note < 0 || note >= kKeyCount || !scale.map) return -1;
    const int m = std::max(1, scale.mapSize);
    // The map repeats in both directions: with start 60 and size 12, note 59 reads entry 11.
    return scale.map[wrap(note - scale.mapStart, m)];
}

int displayedStep(int mapped, int transposition, int steps) {
    // Tested before wrapping, which would turn -1 into a real step. Otherwise step 2 with
    // transposition 5 of 12 steps shows as 9.
    if (mapped < 0) return -1;
    return wrap(mapped - transposition, std::max(1, steps));
}

uint32_t labelColour(bool black, bool inRange, bool accent, bool repeatStart) {
    // A black key at a repeat start takes the white keys' label colours.
    const bool plainBlack = black && !repeatStart;
    if (inRange && accent) return plainBlack ? 0xffb22d29 : 0xff8a2320;
    if (inRange) return plainBlack ? 0xff606161 : 0xff14141a;
    return plainBlack ? 0xff393a3a : 0xff14141a;
}

bool showsLabel(float blackWidth, int mapSize) {
    // The width needed grows with the digits of the map size: a map of 12 needs black keys wider
    // than 16.
    const float least = mapSize < 10 ? 8.0f : mapSize < 100 ? 16.0f : mapSize < 1000 ? 23.0f : 31.0f;
    return blackWidth > least;
}

void markKeys(const ScaleReading& scale, float blackWidth, std::array<KeyMarks, kKeyCount>& out) {
    const int m = std::clamp(scale.mapSize, 1, kKeyCount);
    const int s = std::max(1, scale.steps);
    const int first = mapRangeStart(scale.mapStart, m);
    // A transposition by whole periods counts as none: 24 with 12 steps wraps to 0.
    const bool transposed = wrap(scale.transposition, s) != 0;
    const bool label = showsLabel(blackWidth, m);
    ScaleReading reading = scale;
    // The map lookup uses the same limited size as the range and the repeat starts, so the marks
    // agree.
    reading.mapSize = m;
    for (int k = 0; k < kKeyCount; ++k) {
        KeyMarks& key = out[size_t(k)];
        const bool black = isBlack(k);
        key.step = displayedStep(mappedStep(reading, k), scale.transposition, s);
        // Counted from the map's own start, not the shifted range: start 120 with size 12 marks
        // key 120 while the range begins at 116.
        key.repeatStart = wrap(k - scale.mapStart, m) == 0;
        key.inRange = k >= first && k < first + m;
        key.accent = key.step >= 0 && transposed;
        key.face = faceFor(black, key.inRange, key.repeatStart);
        key.pressedFace = black ? kBlackPressed : kWhitePressed;
        key.labelColour = labelColour(black, key.inRange, key.accent, key.repeatStart);
        key.showLabel = label;
        key.labelHeight = black ? int(0.8f * kBlackKeyHeight) : int(kWhiteKeyHeight - kBlackKeyHeight);
        key.reference = k == scale.refKey;
    }
}

std::string stepLabel(int step, float keyWidth) {
    if (step < 0) return "-";
    if (step == 0) return keyWidth > 39.0f ? "TONIC" : keyWidth > 27.0f ? "TON" : "T";
    return std::to_string(step);
}

uint32_t pressedLabelColour(bool inRange, bool accent) { return inRange && accent ? 0xff8a2320 : 0xff14141a; }

int dropPreview(int hover, int count, bool alt, std::array<int, kKeyCount>& out) {
    if (hover < 0 || hover >= kKeyCount) return 0;
    const bool black = isBlack(hover);
    int written = 0;
    for (int k = hover; k < kKeyCount && written < count; ++k) {
        // With Alt, three rows over key 60 give 60, 62 and 64; skipped keys do not use up the
        // count.
        if (alt && isBlack(k) != black) continue;
        out[size_t(written++)] = k;
    }
    return written;
}

bool zoomChanges(float applied, float next) { return std::fabs(next - applied) > 0.01f; }

float wheelZoom(float zoom, float distance) { return std::clamp(zoom - 0.05f * distance, 0.0f, 1.0f); }

// Dragging by 500 covers the whole zoom; a dy of 50 takes 0.25 to 0.15.
float dragZoom(float zoom, float dy) { return std::clamp(zoom - dy / 500.0f, 0.0f, 1.0f); }

} // namespace zirade::keys
