// Geometry of the circle graph: rings, angle <-> position, label texts and
// clash rules, hover zones, the angle drag's turns and rim insertion.
// Pure functions on plain values; callable from any thread.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zirade::circle {

constexpr float kPi = 3.14159265358979f;
constexpr float kRadius = 150;      // the circle
constexpr float kInnerEnd = 50;     // inner end of inner lines
constexpr float kSpanRadius = 125;  // span discs
constexpr float kTickNear = 155;    // plain outer tick
constexpr float kTickFar = 160;     // labelled outer tick
constexpr float kInnerLabel = 90;   // ruler numbers and reference labels
constexpr float kStepLabel = 167;   // step labels
constexpr float kAxisLength = 782;  // the line graph's axis the ruler works on
constexpr float kCircumference = 2 * kPi * kRadius;

// Ring of the step triangles and inner lines (122 with the dot size 6).
inline float innerRing(float dotSize) { return kSpanRadius - dotSize / 2; }

struct Point {
    float x = 0, y = 0;
};

// Angle 0 at the top, growing clockwise.
Point pointAt(Point centre, float radius, float angle);
inline float angleOf(float position) { return position / kRadius; }
float pointerAngle(Point centre, Point p); // -pi..pi
float distance(Point a, Point b);

// Pixels per unit round the circle; 0 for an empty span.
double pixelsPerUnit(double span);
// An interval reduced by whole periods into 0..|period| (0 when the period is 0).
double reduceIntoPeriod(double interval, double period);
// Position along the circumference of a step's interval. With the
// circumference as the period it wraps; otherwise it is measured from the
// range's start and capped at the circumference (it may be negative).
float stepPosition(double interval, double period, double rangeStart, double span, bool circumferenceIsPeriod);
// Label centre of a marker on the given angle, for a label this wide.
Point labelCentre(Point centre, float angle, float labelWidth);

// Label texts.
std::string stepNumberText(int step, int periodStep); // "T", "P" or the number
std::string stepIntervalText(bool asUnits, double units, double num, double den);
std::string refIntervalText(bool asUnits, double units, double num, double den);
// Ratio text: "%.0f/%.0f" when both parts are whole and below limit, else the quotient.
std::string ratioText(double num, double den, double limit, const char* quotientFormat);

// Label mode 2 ("Difference"): a step against the nearest of these intervals.
struct Against {
    double units = 0;
    double num = 1, den = 1;
};
// Index of the nearest by interval; -1 for an empty list.
int nearestInterval(double units, const std::vector<Against>& list);
// Against the reference scale or the harmonics: empty without any. With
// tonicIsUnison the tonic shows "0.00" or "1/1" (the reference case).
std::string differenceText(bool asUnits, bool tonicIsUnison, int step, double units, double num, double den,
                           const std::vector<Against>& against);
// Against the ruler: "%.2f" of the interval minus the nearest labelled tick.
std::string rulerDifferenceText(double units, const std::vector<double>& labelledTicks);

struct LabelBox {
    float cx = 0, cy = 0, w = 0, h = 0;
};
bool overlaps(const LabelBox& a, const LabelBox& b);
// Step labels, first the tonic and last the period; selected is an index or -1.
std::vector<bool> stepLabelsShown(const std::vector<LabelBox>& boxes, int selected);
// Reference labels: shown when overlapping neither neighbour (the last's next is the first).
std::vector<bool> refLabelsShown(const std::vector<LabelBox>& boxes);

// Brightness of a harmonic's lines: 1 for the lowest number, 0.2 for the
// highest (the lowest counts as at most 99); 1 when all are equal.
float harmonicBrightness(int number, int lowest, int highest);

// The boxes (relative to the centre) that clip a disc of this radius to the
// sector swept from an angle (negative: anticlockwise): one per piece of at
// most a quarter turn; false when the sweep passes a full turn (the whole
// disc) or is empty. Writes at most 4 boxes.
struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
};
bool sectorPieces(float from, float sweep, float radius, std::array<Box, 4>& boxes, int& count);

// Hover zones by distance from the centre.
enum class Zone { Inner, Reference, Rim, None };
Zone hoverZone(float dist, int innerMode, float dotSize);
// The 6-pixel band inside the inner ring where a click toggles a step's harmonics.
bool inHarmonicBand(float dist, float dotSize);
// Dot box test around a handle point.
bool dotContains(Point handle, Point p, float dotSize);

// Nearest marker by angle to a pointer angle among positions (sorted);
// index or -1. The last candidate is also compared across the top.
int nearestByAngle(float angle, const std::vector<float>& positions, bool skipEnds, bool circumferenceIsPeriod);

// The angle drag: turns counted as the pointer crosses the top.
struct AngleDrag {
    float startAngle = 0;
    float lastAngle = 0;
    float lastX = 0;
    int turns = 0;
    bool backwards = false;
    void start(float angle, float x);
    // False when the angle did not change (the move ends).
    bool move(float angle, float x);
    // Units dragged since the start, unitsPerTurn per full turn.
    double arc(double unitsPerTurn) const;
};
// Ratio change of an arc, a tenth of it when fine differs from fine-by-default.
double dragChange(double arcUnits, double periodRatio, double unitsPerPeriod, bool fineHeld, bool fineByDefault);
// Control value after a ratio change from the start value, clamped to 0..1.
double dragValue(double startValue, double change);

// Rim insertion from a double-click at a position along the circumference.
struct Insertion {
    int index = 0;       // scale index the new step takes
    double units = 0;    // its interval
};
struct RimMarker {
    float position = 0;
    int step = 0;
};
std::optional<Insertion> rimInsertion(float dist, float dotSize, float position, const std::vector<RimMarker>& markers,
                                      int stepCount, double period, double rangeStart, double span,
                                      bool circumferenceIsPeriod);

// Ruler ticks on the 782-pixel axis.
struct Tick {
    double units = 0;
    float angle = 0;
    bool labelled = false;
};
std::vector<Tick> rulerTicks(double rangeStart, double span);
// Units between ruler ticks (a power of ten; 1 for an empty span): the grid a drag snaps to.
double rulerUnit(double span);

// A name shortened on UTF-8 character boundaries (at most maxBytes, then
// with "..." one character at a time) until it fits.
struct FittedName {
    std::string text;
    bool truncated = false;
};
FittedName fitName(const std::string& name, size_t maxBytes, const std::function<bool(const std::string&)>& fits);

} // namespace zirade::circle
