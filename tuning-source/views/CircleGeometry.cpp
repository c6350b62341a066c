/*
 * Converts between intervals, lengths along the circumference (about 942.48 pixels) and angles,
 * and decides from them which texts, labels, zones and markers apply. A length divided by the
 * radius is an angle, and the callers' lists are expected in the order each function reads them.
 * State is kept by the angle drag alone: start() sets its origin, move() counts turns and arc()
 * turns the total into units. Empty spans and zero periods get fixed results instead of a
 * division.
 */
#include "tuning-source/views/CircleGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tuning-source/model/Ratio.h"

namespace zirade::circle {

namespace {

std::string format(const char* fmt, double a) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, a);
    return buf;
}

// The finite test comes first because an infinity equals its own floor and would pass as whole.
bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

// Start of the UTF-8 character that holds byte i (continuation bytes are 10xxxxxx).
size_t characterStart(const std::string& s, size_t i) {
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

} // namespace

// Screen y grows downwards, so subtracting the cosine puts angle 0 above the centre.
Point pointAt(Point c, float r, float a) { return {c.x + r * std::sin(a), c.y - r * std::cos(a)}; }

// Swapping the usual atan2 arguments makes this the inverse of pointAt(): a point straight right
// gives pi/2, straight left -pi/2.
float pointerAngle(Point c, Point p) { return std::atan2(p.x - c.x, c.y - p.y); }

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double pixelsPerUnit(double span) { return span == 0 ? 0.0 : kCircumference / std::fabs(span); }

// fmod keeps the sign of the interval, so a negative remainder is lifted by one period: -100 in
// 1200 gives 1100. A whole multiple gives 0, so the period itself lands on the tonic.
double reduceIntoPeriod(double interval, double period) {
    double p = std::fabs(period);
    if (p == 0) return 0;
    double r = std::fmod(interval, p);
    return r < 0 ? r + p : r;
}

float stepPosition(double interval, double period, double rangeStart, double span, bool cip) {
    if (cip) return static_cast<float>(reduceIntoPeriod(interval, period) * pixelsPerUnit(period));
    double pos = (interval - rangeStart) * pixelsPerUnit(span);
    return static_cast<float>(std::min(pos, static_cast<double>(kCircumference)));
}

// The label moves outwards by half its width at the sides and not at all at the top or bottom: 20
// wide at pi/2 gives radius 177.
Point labelCentre(Point c, float a, float w) { return pointAt(c, kStepLabel + std::fabs(std::sin(a)) * w / 2, a); }

std::string stepNumberText(int step, int periodStep) {
    if (step == 0) return "T";
    if (step == periodStep) return "P";
    return std::to_string(step);
}

// Both parts must be below the limit: with limit 100, 128/81 becomes the quotient 1.58, with limit
// 1000 it stays "128/81".
std::string ratioText(double num, double den, double limit, const char* quotientFormat) {
    if (whole(num) && whole(den) && num < limit && den < limit) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f/%.0f", num, den);
        return buf;
    }
    return format(quotientFormat, den == 0 ? 0.0 : num / den);
}

std::string stepIntervalText(bool asUnits, double units, double num, double den) {
    return asUnits ? format("%.2f", units) : ratioText(num, den, 1000, "%.3f");
}

std::string refIntervalText(bool asUnits, double units, double num, double den) {
    return asUnits ? format("%.0f", units) : ratioText(num, den, 100, "%.2f");
}

// The strict comparison keeps the earlier entry on a tie, and testing best < 0 first avoids
// reading index -1.
int nearestInterval(double units, const std::vector<Against>& list) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(list.size()); ++i)
        if (best < 0 || std::fabs(units - list[i].units) < std::fabs(units - list[best].units)) best = i;
    return best;
}

std::string differenceText(bool asUnits, bool tonicIsUnison, int step, double units, double num, double den,
                           const std::vector<Against>& against) {
    const int i = nearestInterval(units, against);
    if (i < 0) return "";
    if (tonicIsUnison && step == 0) return asUnits ? "0.00" : "1/1";
    if (asUnits) return format("%.2f", units - against[i].units);
    // Dividing two ratios is cross-multiplying them: 3/2 against 5/4 gives 12/10 before the
    // reduction.
    double qn = num * against[i].den, qd = den * against[i].num;
    reduceRatio(qn, qd);
    return ratioText(qn, qd, 1000, "%.3f");
}

std::string rulerDifferenceText(double units, const std::vector<double>& ticks) {
    if (ticks.empty()) return "";
    double best = ticks[0];
    for (double t : ticks)
        if (std::fabs(units - t) < std::fabs(units - best)) best = t;
    return format("%.2f", units - best);
}

// Centre distances are doubled to compare with the summed sizes; boxes that just touch do not
// overlap.
bool overlaps(const LabelBox& a, const LabelBox& b) {
    return std::fabs(a.cx - b.cx) * 2 < a.w + b.w && std::fabs(a.cy - b.cy) * 2 < a.h + b.h;
}

std::vector<bool> stepLabelsShown(const std::vector<LabelBox>& boxes, int selected) {
    const int count = static_cast<int>(boxes.size());
    std::vector<bool> shown(boxes.size(), false);
    if (count < 2) return shown;
    const int period = count - 1;
    std::vector<bool> clash(boxes.size(), false);
    for (int i = 1; i < period; ++i)
        clash[i] = overlaps(boxes[i], boxes[i + 1]) || (selected < 0 && overlaps(boxes[i], boxes[period]));
    // A clash is stored at the lower index, so reading both i and i - 1 hides both labels of an
    // overlapping pair. Index 0 is not set here and the tonic's label stays hidden.
    for (int i = 1; i < period; ++i) shown[i] = !clash[i] && !clash[i - 1];
    // The period's label yields to the selected step alone; against an unselected neighbour it is
    // the neighbour that goes.
    shown[period] = !(selected >= 0 && selected != period && overlaps(boxes[selected], boxes[period]));
    return shown;
}

std::vector<bool> refLabelsShown(const std::vector<LabelBox>& boxes) {
    const size_t count = boxes.size();
    // A single label would be its own neighbour and clash with itself, so it is shown without a
    // test.
    std::vector<bool> shown(count, count == 1);
    if (count < 2) return shown;
    for (size_t i = 0; i < count; ++i)
        shown[i] = !overlaps(boxes[i], boxes[(i + 1) % count]) && !overlaps(boxes[i], boxes[(i + count - 1) % count]);
    return shown;
}

float harmonicBrightness(int number, int lowest, int highest) {
    lowest = std::min(lowest, 99);
    // Equal ends would divide by zero below. Otherwise the fall is linear: 12 in a range of 8 to
    // 16 gives 0.6.
    if (highest == lowest) return 1;
    return 0.2f + 0.8f * static_cast<float>(highest - number) / static_cast<float>(highest - lowest);
}

// With dot size 6 the inner zone ends at 122 and the rim runs from 146 to 154. Inner modes other
// than 0 and 2 can give only Rim or None.
Zone hoverZone(float dist, int innerMode, float dotSize) {
    if (innerMode == 0 && dist < innerRing(dotSize)) return Zone::Inner;
    if (innerMode == 2 && dist >= kInnerEnd && dist < innerRing(dotSize)) return Zone::Reference;
    if (std::fabs(dist - kRadius) <= dotSize / 2 + 1) return Zone::Rim;
    return Zone::None;
}

bool inHarmonicBand(float dist, float dotSize) { return dist < innerRing(dotSize) && dist >= innerRing(dotSize) - 6; }

bool dotContains(Point h, Point p, float dotSize) {
    // The interval is half open and reaches one pixel further on the high side: for size 6 from c
    // - 4 up to, but not including, c + 5.
    auto inside = [&](float c, float v) { return v >= c - dotSize / 2 - 1 && v < c + dotSize / 2 + 2; };
    return inside(h.x, p.x) && inside(h.y, p.y);
}

int nearestByAngle(float angle, const std::vector<float>& positions, bool skipEnds, bool cip) {
    float p = angle * kRadius;
    if (p < 0) p += kCircumference;
    const int count = static_cast<int>(positions.size());
    const int first = skipEnds ? 1 : 0, last = skipEnds ? count - 2 : count - 1;
    int best = -1;
    float bestDist = 0;
    for (int i = first; i <= last; ++i) {
        // Negative positions lie before the start of the range and are no candidates.
        if (positions[i] < 0) continue;
        float d = std::fabs(p - positions[i]);
        if (best >= 0 && d > bestDist) break; // sorted: distances only grow from here
        best = i;
        bestDist = d;
    }
    // Pointer 5 and last marker 940 are 935 apart directly but 7.48 across the top, which beats a
    // marker at 20.
    if (last >= first && positions[last] >= 0) {
        // The last marker seen across the top, where the circle starts again.
        float across = kCircumference - std::fabs(p - positions[last]);
        if (best < 0 || across < bestDist) best = last;
    }
    // A marker at the full circumference shares the tonic's angle, so index 0 is returned for it
    // even though the ends were skipped.
    if (best >= 0 && cip && skipEnds && positions[best] >= kCircumference) return 0;
    return best;
}

void AngleDrag::start(float angle, float x) {
    startAngle = lastAngle = angle;
    lastX = x;
    turns = 0;
    backwards = false;
}

bool AngleDrag::move(float a, float x) {
    if (a == lastAngle) return false;
    // A step larger than pi means the angle wrapped at the bottom, so the sense is reversed: from
    // -3.1 to 3.1 is a backwards move.
    backwards = (std::fabs(lastAngle - a) < kPi && a < lastAngle) || (a - lastAngle > kPi);
    // The sign changes at the top and at the bottom. The sign of the new angle together with the
    // direction picks out the top, where the 0..2 pi angle in arc() restarts.
    if ((a < 0) != (lastAngle < 0)) {
        if (!backwards && x > lastX && a >= 0) ++turns;
        else if (backwards && x < lastX && a < 0) --turns;
    }
    lastX = x;
    lastAngle = a;
    return true;
}

double AngleDrag::arc(double unitsPerTurn) const {
    auto full = [](float v) { return v < 0 ? v + 2 * kPi : v; };
    // From -0.1 to 0.1 over the top, turns is 1 and the angles differ by -6.083, so 942.48 -
    // 912.48 leaves the 30 pixels really moved.
    double px = turns * static_cast<double>(kCircumference) + (full(lastAngle) - full(startAngle)) * kRadius;
    return px * unitsPerTurn / kCircumference;
}

// With 1200 units per period and ratio 2, an arc of 120 gives 2^0.1, and in fine mode 2^0.01. A
// result of 1 means no change.
double dragChange(double arcUnits, double periodRatio, double unitsPerPeriod, bool fineHeld, bool fineByDefault) {
    if (fineHeld != fineByDefault) arcUnits *= 0.1;
    if (unitsPerPeriod == 0) return 1;
    return std::pow(periodRatio, arcUnits / unitsPerPeriod);
}

double dragValue(double start, double change) {
    // The control value stands for the ratio 2^((2v - 1) * 20), so 0.5 is ratio 1. Doubling from
    // there gives (1/20 + 1) / 2 = 0.525. A change of zero or less has no finite logarithm and
    // returns the start value.
    double v = (std::log2(change * std::exp2((2 * start - 1) * 20)) / 20 + 1) / 2;
    if (!std::isfinite(v)) return start;
    return std::clamp(v, 0.0, 1.0);
}

std::optional<Insertion> rimInsertion(float dist, float dotSize, float position, const std::vector<RimMarker>& markers,
                                      int stepCount, double period, double rangeStart, double span, bool cip) {
    if (std::fabs(dist - kRadius) > dotSize / 2) return std::nullopt;
    // Markers must be sorted by position. The new step goes before the first marker at or past the
    // click, or after the last one.
    int next = markers.empty() ? 1 : markers.back().step + 1;
    for (const RimMarker& m : markers)
        if (m.position >= position) {
            next = m.step;
            break;
        }
    Insertion ins;
    // Scale indices leave out the tonic, so step s sits at index s - 1: a click between steps 1
    // and 2 gives index 1.
    ins.index = std::clamp(next - 1, 0, stepCount);
    if (cip) {
        ins.units = period * position / kCircumference;
        if (period < 0) ins.units += std::fabs(period);
    } else {
        ins.units = position * span / kCircumference + rangeStart;
    }
    return ins;
}

// Picks the smallest power of ten, from 1 up, that spaces ticks at least 5 pixels apart. A span of
// 1200 has 0.65 pixels per unit, so the unit is 10.
double rulerUnit(double span) {
    const double d = span == 0 ? 0 : kAxisLength / std::fabs(span);
    if (!(d > 0) || !std::isfinite(d)) return 1;
    double px = d;
    while (px < 5) px *= 10;
    return px / d;
}

std::vector<Tick> rulerTicks(double rangeStart, double span) {
    std::vector<Tick> ticks;
    const double unit = rulerUnit(span);
    const double d = span == 0 ? 0 : kAxisLength / std::fabs(span);
    // The small tolerance keeps a tick that rounding has put just below the range start.
    long long k = static_cast<long long>(std::ceil(rangeStart / unit - 1e-9));
    for (;; ++k) {
        double units = k * unit;
        double x = (units - rangeStart) * d;
        // Stopping a pixel before the end keeps the closing tick off the first one, as both share
        // an angle: 0 to 1200 gives 0, 10, up to 1190.
        if (x >= kAxisLength - 1 || ticks.size() > 10000) break;
        ticks.push_back({units, static_cast<float>(x / kAxisLength * 2 * kPi), k % 10 == 0});
        if (d == 0) break; // an empty span has one tick
    }
    return ticks;
}

// The byte limit applies before the dots are added, and a name cut by it gets dots even if the
// shortened text would fit. If nothing fits, the result is "..." alone.
FittedName fitName(const std::string& name, size_t maxBytes, const std::function<bool(const std::string&)>& fits) {
    FittedName out;
    std::string text = name;
    if (text.size() > maxBytes) {
        text.resize(characterStart(text, maxBytes));
        out.truncated = true;
    }
    if (!out.truncated && fits(text)) {
        out.text = text;
        return out;
    }
    out.truncated = true;
    while (!text.empty() && !fits(text + "...")) text.resize(characterStart(text, text.size() - 1));
    out.text = text + "...";
    return out;
}

bool sectorPieces(float from, float sweep, float radius, std::array<Box, 4>& boxes, int& count) {
    count = 0;
    if (sweep == 0 || std::fabs(sweep) >= 2 * kPi) return false;
    const float start = sweep < 0 ? from + sweep : from, length = std::fabs(sweep);
    // The tolerance keeps an exact quarter turn, slightly off in float, from becoming two pieces.
    // A sweep of 2 radians gives two pieces of 1 radian.
    count = int(std::ceil(length / (kPi / 2) - 1e-6f));
    count = std::clamp(count, 1, 4);
    const Point c{0, 0};
    for (int k = 0; k < count; ++k) {
        const float a0 = start + length * float(k) / float(count), a1 = start + length * float(k + 1) / float(count);
        const Point p = pointAt(c, radius, a0), q = pointAt(c, radius, a1);
        Box b{std::min({0.0f, p.x, q.x}), std::min({0.0f, p.y, q.y}), std::max({0.0f, p.x, q.x}),
              std::max({0.0f, p.y, q.y})};
        // An axis crossed inside the piece reaches the full radius there.
        for (int axis = int(std::ceil(a0 / (kPi / 2))); float(axis) * kPi / 2 < a1; ++axis) {
            // A piece from -0.5 to 0.5 at radius 10 has both ends at y -8.78, but the arc between
            // them reaches -10.
            const Point e = pointAt(c, radius, float(axis) * kPi / 2);
            b.left = std::min(b.left, e.x), b.right = std::max(b.right, e.x);
            b.top = std::min(b.top, e.y), b.bottom = std::max(b.bottom, e.y);
        }
        boxes[size_t(k)] = b;
    }
    return true;
}

} // namespace zirade::circle
