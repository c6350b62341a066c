// Pure arithmetic of the on-screen keyboard: key shapes and places, key
// widths by zoom, the map range, the marks of each key (step, faces, label
// text and colour), the drop preview and zoom steps. No state; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zirade::keys {

constexpr int kKeyCount = 128;
constexpr int kWhiteKeyCount = 75;
constexpr float kWhiteKeyHeight = 79.0f;
constexpr float kBlackKeyHeight = 52.0f;
constexpr float kStartZoom = 0.25f;

// 0: white with a black neighbour above only, 1: on both sides, 2: below only, 3: black.
int shapeOf(int note);
bool isBlack(int note);
// The index among white keys of a white note, counted from note 0.
int whiteIndex(int note);

struct Widths {
    double whiteAt0 = 0, whiteAt1 = 0, blackAt0 = 0, blackAt1 = 0;
    float white(float zoom) const;
    float black(float zoom) const;
};
// Zoom 0 shows all 75 white keys, zoom 1 one octave.
Widths widthsFor(double viewWidth);

struct KeyRect {
    float x = 0, width = 0, height = 0;
};
KeyRect keyRect(int note, float whiteWidth, float blackWidth);
// The 1-pixel marker behind the last white key that ends the scrollable content.
KeyRect endMarkerRect(float whiteWidth);

// First key of the map range: the range [start, start + size) slides down
// to end at 127 when it would run past it.
int mapRangeStart(int mapStart, int mapSize);

// Faces: eight by colour, range and repeat start, two pressed, one border.
enum Face : uint8_t {
    kWhiteNormal, kBlackNormal, kWhiteInRange, kBlackInRange, kWhiteRepeat, kBlackRepeat,
    kWhiteRepeatInRange, kBlackRepeatInRange, kWhitePressed, kBlackPressed, kBlackBorder, kFaceCount
};
extern const std::array<uint32_t, kFaceCount> kFaceColours;
Face faceFor(bool black, bool inRange, bool repeatStart);

// What the keyboard reads from the active scale and the engine for one pass.
// Sizes below 1 are read as 1 so no mark divides by zero.
struct ScaleReading {
    int steps = 1;
    int mapSize = 1;
    int mapStart = 0;
    int refKey = -1;
    int transposition = 0;
    const int* map = nullptr; // mapSize entries: step of each map position, -1 unmapped
};

struct KeyMarks {
    int step = -1;            // displayed step, -1 unmapped
    bool inRange = false;
    bool repeatStart = false;
    bool accent = false;
    bool showLabel = false;
    bool reference = false;
    int labelHeight = 30;
    uint32_t labelColour = 0xff808080;
    Face face = kWhiteNormal;
    Face pressedFace = kWhitePressed;
};

// Marks of every key; fills the given array, allocates nothing.
void markKeys(const ScaleReading& scale, float blackWidth, std::array<KeyMarks, kKeyCount>& out);
int mappedStep(const ScaleReading& scale, int note);
int displayedStep(int mapped, int transposition, int steps);
uint32_t labelColour(bool black, bool inRange, bool accent, bool repeatStart);
bool showsLabel(float blackWidth, int mapSize);

// "TONIC", "TON" or "T" for step 0 by key width, "-" unmapped, else the number.
std::string stepLabel(int step, float keyWidth);
// Colour of a pressed or previewed key's label.
uint32_t pressedLabelColour(bool inRange, bool accent);

// Keys previewed by a drag of `count` rows over key `hover`: upwards, never
// past 127; with Alt only keys of the hovered key's colour. Returns the
// number written to `out` (room for kKeyCount).
int dropPreview(int hover, int count, bool alt, std::array<int, kKeyCount>& out);

// Zoom steps: a change of 0.01 or less is no change.
bool zoomChanges(float applied, float next);
float wheelZoom(float zoom, float distance);
float dragZoom(float zoom, float dy);

} // namespace zirade::keys
