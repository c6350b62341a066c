// The circle graph's drawing: the disc and caption, the inner ring (ruler or
// harmonics and step triangles), then the tuning line's pass over the step
// markers, which lands in the circle's overrides below. Lines go through the
// feathered GL lines only, so software drawing leaves them out.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/FeatheredLine.h"

using namespace VSTGUI;

namespace zirade {

namespace {

using namespace circle;

// Text colours 0xAARRGGBB; bitmap words carry red in the lowest byte.
constexpr uint32_t kGrey = 0xff808080, kChosen = 0xff8bafc6, kHighlightText = 0xffcccccc;
// Bitmap word order: 0x16 = 22 is red, 0x2e = 46 green, 0x40 = 64 blue. The text colours above
// keep red in the third byte instead, so this value has to be reordered before it can serve as one
// of those.
constexpr uint32_t kDiscWord = 0xff402e16; // (22, 46, 64)
// kDark equals the disc's fill and kMarked equals kChosen (0x8b, 0xaf, 0xc6 = 139, 175, 198), so
// changing one of a pair means changing the other.
const CColor kDark{22, 46, 64, 255}, kMarked{139, 175, 198, 255};
constexpr float kCaptionLeft = 88, kCaptionHeight = 15;

// The step triangle's corners as radius and angle offset, computed once per process.
struct Corner {
    // The angle is relative to the marker's own angle: 0 lies on its radius, and the two base
    // corners have equal offsets of opposite sign.
    float radius, angle;
};
// A function-local static is initialised under the language's own guard, so the UI and render
// threads can both make the first call.
const std::array<Corner, 3>& triangleCorners() {
    static const std::array<Corner, 3> corners = [] {
        // The triangle is equilateral: half is about 4.33, so the base is about 8.66 wide, and a
        // height of 7.5 gives sides of the same length. The tip lies 7.5 nearer the centre than
        // the base. The base radius comes from the constant kDotSize and doesn't follow a later
        // change of dotSize.
        const float base = innerRing(TuningLine::kDotSize), half = 2.5f * std::sqrt(3.0f);
        const Point pts[3] = {{0, base - 7.5f}, {-half, base}, {half, base}};
        std::array<Corner, 3> out{};
        for (int i = 0; i < 3; ++i)
            out[size_t(i)] = {std::hypot(pts[i].x, pts[i].y), std::atan2(pts[i].x, pts[i].y)};
        return out;
    }();
    return corners;
}

// The feathered lines need a GL context, so the drawing methods below ask this before any line
// work.
bool isGL(CDrawContext* context) { return dynamic_cast<CGLContext*>(context) != nullptr; }

// The background disc, filled and smooth (the shape helpers' disc is a ring,
// their rounded rectangle faceted at this size), pixels across at scale.
CDIB* filledDisc(int pixels, float scale, uint32_t argb = 0xff000000u | (kDiscWord & 0xFF) << 16 | (kDiscWord & 0xFF00) | (kDiscWord >> 16 & 0xFF)) {
    // The caller owns the returned bitmap and gives it up with forget(). The default colour is
    // kDiscWord with red and blue swapped into 0xAARRGGBB order, 0xff162e40.
    auto* bm = new CDIB(pixels, pixels);
    bm->bitmapScale = scale;
    std::vector<float> pts;
    const float r = float(pixels) / 2;
    constexpr int kSegments = 720;
    pts.reserve(2 * kSegments);
    // One corner each half degree. The flat edges stay within r * (1 - cos(0.25 degrees)) of the
    // true circle, about 0.005 pixels at r = 500. The first point isn't repeated at the end.
    for (int k = 0; k < kSegments; ++k) {
        const float a = 2 * kPi * float(k) / kSegments;
        pts.push_back(r + r * std::cos(a));
        pts.push_back(r + r * std::sin(a));
    }
    // Only the three colour bytes are unpacked here; the alpha byte of argb isn't used.
    bm->fillPolygonAA(pts.data(), kSegments, int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), 1);
    return bm;
}

} // namespace

void CircleGraph::draw(CDrawContext* context) {
    if (!context || size.getWidth() <= 0 || size.getHeight() <= 0) {
        setDirty(false);
        return;
    }
    // In software a frame with nothing flagged and nothing else changed puts
    // back the last drawing: 2047 dots cost more than the copy.
    const bool software = !isGL(context);
    // The key doesn't cover marker positions or label texts. These flags stand for such changes,
    // so a frame with one of them set must be drawn in full whatever its key.
    const bool flagged = markersPending.isSet() || snapshotPending.isSet() || harmonicsPending.isSet();
    // The key is worked out again before storing, because the drawing in between can replace the
    // disc and dot bitmaps, whose addresses are part of it.
    uint64_t key = 0;
    if (software && !flagged && drawKey(context, key) && frameCache.restore(context, size, key)) {
        setDirty(false);
        return;
    }
    // The old frame is dropped before drawing starts, so if this frame isn't stored at the end, no
    // outdated picture can be restored later.
    frameCache.clear();
    drawBackground(context);
    // The markers first: the inner ring reads their positions.
    makeDotBitmaps(context);
    // A rebuild may be put off when the marker lock is busy; its flag then stays set, which is
    // what the check at the end of this method looks for.
    rebuildMarkers();
    if (innerMode != 2) {
        if (innerCircleOn) drawUnitsRuler(context);
        else {
            drawHarmonics(context);
            drawStepTriangles(context);
        }
    }
    // In mode 2 without a chosen reference scale the inner ring stays empty; it doesn't fall back
    // to the ruler or the harmonics.
    if (innerMode == 2 && engine && engine->scaleReads().getRefScaleIndex() >= 0) drawReferenceScale(context);
    drawCaption(context);
    // The line's pass: ticks, spans, dots and labels through the overrides.
    TuningLine::draw(context);
    // A rebuild put off to the next frame leaves this drawing unkept.
    if (software && !markersPending.isSet() && !snapshotPending.isSet() && !harmonicsPending.isSet() &&
        drawKey(context, key))
        frameCache.store(context, size, key);
}

// Anything new that alters the picture without setting a pending flag must be mixed in here, or
// software drawing will keep showing the old frame.
bool CircleGraph::drawKey(CDrawContext* context, uint64_t& key) {
    // The lock covers the walk over the markers further down. When it's busy the method gives up
    // at once, and the caller draws in full or leaves the frame unstored.
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return false;
    uint64_t h = 1469598103934665603ull;
    // Xor then multiply, as in FNV-1a but with a whole word at a time. The result depends on
    // order, so the same values mixed in another sequence give another key.
    auto mix = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    // Going through int64_t widens -1 (no step) to all ones, distinct from step 0.
    mix(uint64_t(int64_t(pressedStep)));
    mix(uint64_t(int64_t(hoveredStep)));
    mix(uint64_t(int64_t(hoveredReferenceStep)));
    // Each flag has its own bit below the mode. Mode 1 with the circle on and the pointer inside,
    // and the other two off, gives 256 + 16 + 4 = 276.
    mix(uint64_t(innerMode) << 8 | uint64_t(innerCircleOn) << 4 | uint64_t(pointerInside) << 2 |
        uint64_t(showAdjustments) << 1 | uint64_t(dragging));
    mix(uint64_t(scaleLabels) << 8 | uint64_t(refLabels));
    mix(uint64_t(reinterpret_cast<uintptr_t>(disc)));
    for (CDIB* d : dots) mix(uint64_t(reinterpret_cast<uintptr_t>(d)));
    mix(uint64_t(reinterpret_cast<uintptr_t>(font)));
    // Offsets count in 64ths of a unit: 10.5 becomes 672. The horizontal one takes the upper half
    // of the word. A negative vertical one extends its sign into that half, and xor, unlike or,
    // still keeps different horizontal values apart there.
    mix(uint64_t(int64_t(context->getOffset().h * 64)) << 32 ^ uint64_t(int64_t(context->getOffset().v * 64)));
    mix(uint64_t(int64_t(context->getPixelScale() * 4096)));
    for (int m : markedMarkers) mix(uint64_t(int64_t(m)));
    mix(uint64_t(isGeneratorDriven()));
    if (engine) {
        mix(uint64_t(int64_t(engine->scaleReads().getRefScaleIndex())));
        // The caption's unit name, read without allocating.
        std::shared_ptr<const LIMConvert> conv = engine->scaleReads().getLIMConvert();
        // The same choice of name as in drawCaption; the two must stay in step for a new unit to
        // show.
        if (conv)
            for (char c : conv->unitNameUpper.empty() ? conv->unitName : conv->unitNameUpper) mix(uint64_t(uint8_t(c)));
        // The dots' colours: sounding and selected steps.
        const int transpose = engine->scaleReads().sumTransposeOffsets();
        // Sounding and selection change without a marker rebuild, so they are asked for every
        // marker on each call. Each pair folds to a value from 0 to 3.
        for (auto& m : markers.items) {
            const bool sounding = engine->scaleReads().isStepSounding(m->step, transpose, stepCount);
            const bool chosen = selection && selection->isStepSelected(m->step);
            mix(uint64_t(sounding) | uint64_t(chosen) << 1);
        }
    }
    key = h;
    return true;
}

void CircleGraph::drawBackground(CDrawContext* context) {
    float scale = 1.0f;
    if (auto* gl = dynamic_cast<CGLContext*>(context)) scale = gl->drawScale;
    // Rounded up so the bitmap is never smaller than the area it covers: a diameter of 200.5 at
    // scale 1.5 needs 300.75 pixels and gets 301.
    const int pixels = int(std::ceil(2 * kRadius * scale));
    // Filling the polygon is the costly part, so the disc is kept until its pixel size changes,
    // for instance when the editor is zoomed.
    if (!disc || discPixels != pixels) {
        if (disc) disc->forget();
        disc = filledDisc(pixels, scale);
        discPixels = pixels;
    }
    if (!disc) return;
    const Point c = centre();
    disc->draw(context, CRect(size.left + c.x - kRadius, size.top + c.y - kRadius, size.left + c.x + kRadius,
                              size.top + c.y + kRadius));
}

void CircleGraph::updateReferenceName(float space) {
    const int index = engine ? engine->scaleReads().getRefScaleIndex() : -1;
    // The name is fetched and fitted only when the reference index or the space differs from last
    // time. nameSpace starts at -1, so the first call with real space gets past this test.
    if (index == shownReference && space == nameSpace) return;
    // Both are stored before the early return below, so having no reference is remembered too and
    // isn't worked out again each frame.
    shownReference = index;
    nameSpace = space;
    nameTruncated = false;
    referenceName = "NONE";
    if (index < 0 || !engine) return;
    std::string name;
    if (ScaleRef ref = engine->scaleReads().getRefScale()) name = ref->getName();
    const TTFont* f = font;
    // The callback tells fitName whether a candidate text is narrow enough. Without a font nothing
    // can be measured and any text counts as fitting.
    const FittedName fitted = fitName(name, 255, [f, space](const std::string& t) {
        if (!f) return true;
        float w = 0;
        measureText(f, widgets::standardFontSize, t.c_str(), &w, nullptr);
        return w <= space;
    });
    referenceName = fitted.text;
    nameTruncated = fitted.truncated;
}

void CircleGraph::drawCaption(CDrawContext* context) {
    if (!font) return;
    const char* units = "CENTS";
    // conv must live until the end of the method, because units points into its string.
    std::shared_ptr<const LIMConvert> conv = engine ? engine->scaleReads().getLIMConvert() : nullptr;
    if (conv) units = conv->unitNameUpper.empty() ? conv->unitName.c_str() : conv->unitNameUpper.c_str();
    const char* words[4] = {"INNER CIRCLE: ", "HARMONICS", " : ", units};
    // Widths are measured again only when the unit name changes.
    if (captionWidths[0] == 0 || unitsShown != units) {
        // A first width of 0 means nothing has been measured yet. Otherwise only the unit name can
        // differ, though all four words are measured together.
        unitsShown = units;
        for (int i = 0; i < 4; ++i) measureText(font, widgets::standardFontSize, words[i], &captionWidths[i], nullptr);
    }
    const float top = float(size.getHeight()) - kCaptionHeight;
    float x = kCaptionLeft;
    // Each call draws at x and then moves x on by the word's width, so the calls must run from
    // left to right. The number i picks the label-cache slot. The drawn rectangle includes the
    // view's origin, while the stored box leaves it out.
    auto word = [&](int i, const char* text, float w, uint32_t colour, CRect* box) {
        const CRect r(size.left + x, size.top + top, size.left + x + w, size.top + top + kCaptionHeight);
        drawText(context, r, font, text, widgets::standardFontSize, 0, true, colour, captionSlots.at(size_t(i)));
        if (box) *box = CRect(x, top, x + w, top + kCaptionHeight);
        x += w;
    };
    word(0, words[0], captionWidths[0], kGrey, nullptr);
    word(1, words[1], captionWidths[1], innerMode == 0 ? kChosen : kGrey, &harmonicsBox);
    word(2, words[2], captionWidths[2], kGrey, nullptr);
    word(3, words[3], captionWidths[3], innerMode == 1 ? kChosen : kGrey, &unitsBox);
    // The second separator reuses the text and width of the first but has slot 4 to itself, so six
    // slots need only four measured widths.
    word(4, words[2], captionWidths[2], kGrey, nullptr);
    // Whatever is left to the right edge: in a view 500 wide with x at 330, the name must fit in
    // 170.
    const float space = float(size.getWidth()) - x;
    updateReferenceName(space);
    // The name's box reaches the view's right edge.
    nameBox = CRect(x, top, float(size.getWidth()), top + kCaptionHeight);
    word(5, referenceName.c_str(), space, innerMode == 2 ? kChosen : kGrey, nullptr);
}

void CircleGraph::drawUnitsRuler(CDrawContext* context) {
    if (!isGL(context)) return;
    const Point c = centre();
    // The feathered lines take coordinates with the context's offset already added; the drawText
    // calls below pass rectangles without it.
    const float ox = float(size.left + context->getOffset().h), oy = float(size.top + context->getOffset().v);
    auto line = [&](float a, float r1, float r2, int r, int g, int b, float alpha) {
        const Point p = pointAt(c, r1, a), q = pointAt(c, r2, a);
        drawFeatheredLine(context, p.x + ox, p.y + oy, q.x + ox, q.y + oy, 1.0f, r, g, b, alpha);
    };
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    // With the lock busy the whole ruler is left out of this frame, as the ticks may be changing.
    if (!hold.owns_lock()) return;
    char text[32];
    for (size_t k = 0; k < ticks.size(); ++k) {
        const Tick& t = ticks[k];
        if (!t.labelled) {
            line(t.angle, kInnerEnd, kSpanRadius, 128, 128, 128, 0.3f);
            line(t.angle, kRadius, kTickNear, 128, 128, 128, 0.3f);
            continue;
        }
        // Lit when the nearest step sits exactly on the tick.
        const bool hit = k < tickLit.size() && tickLit[k];
        // An unlit tick takes the disc's own colour (22, 46, 64), a lit one a bright blue.
        const int r = hit ? 76 : 22, g = hit ? 160 : 46, b = hit ? 223 : 64;
        line(t.angle, kInnerEnd, kSpanRadius, r, g, b, 1.0f);
        line(t.angle, kTickFar, kRadius, r, g, b, 1.0f);
        if (!font) continue;
        // Rounding keeps a tick computed as 99.9999 from showing as 99. A long long needs at most
        // 20 characters, so the buffer is large enough.
        std::snprintf(text, sizeof text, "%lld", std::llround(t.units));
        const Point p = pointAt(c, kInnerLabel, t.angle);
        drawText(context, CRect(size.left + p.x - 20, size.top + p.y - 10, size.left + p.x + 20, size.top + p.y + 10),
                 font, text, widgets::smallFontSize, 1, true, kGrey, numberSlots.at(k));
    }
}

void CircleGraph::drawHarmonics(CDrawContext* context) {
    if (!isGL(context) || !harmonics) return;
    std::unique_lock<std::mutex> hold(harmonicMutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    const Point c = centre();
    const float ox = float(size.left + context->getOffset().h), oy = float(size.top + context->getOffset().v);
    for (const HarmonicMark& m : harmonicMarks) {
        // record is an index into the editor's vector, which can be shorter than when the marks
        // were built, so it is checked before use, here and in the label loop.
        if (m.position < 0 || m.position > kCircumference || m.record >= int(harmonics->size())) continue;
        // Records of kind 1 are red and get negative numbers; all others are blue.
        const bool sub = (*harmonics)[size_t(m.record)].kind == 1;
        const int r = sub ? 198 : 76, g = sub ? 51 : 160, b = sub ? 46 : 223;
        const float a = angleOf(m.position);
        // Two strokes on one angle, on either side of the band where the step triangles and dots
        // lie.
        for (auto [r1, r2] : {std::pair{kInnerEnd, innerRing(dotSize)}, std::pair{kTickFar, kRadius}}) {
            const Point p = pointAt(c, r1, a), q = pointAt(c, r2, a);
            drawFeatheredLine(context, p.x + ox, p.y + oy, q.x + ox, q.y + oy, 1.0f, r, g, b, m.brightness);
        }
    }
    if (!font) return;
    char text[16];
    // The first eight numbers always, a higher one while hovered; last to first.
    for (auto it = harmonicMarks.rbegin(); it != harmonicMarks.rend(); ++it) {
        if (it->record >= int(harmonics->size())) continue;
        const Harmonic& h = (*harmonics)[size_t(it->record)];
        // index counts from 0, so index 7 is number 8, the last one shown without hovering.
        if (h.index > 7 && hoveredHarmonic != it->record) continue;
        // Index 2 gives 3, or -3 for kind 1.
        std::snprintf(text, sizeof text, "%d", h.kind == 1 ? -(h.index + 1) : h.index + 1);
        const Point p = pointAt(c, kInnerLabel, angleOf(it->position));
        drawText(context, CRect(size.left + p.x - 20, size.top + p.y - 10, size.left + p.x + 20, size.top + p.y + 10),
                 font, text, widgets::smallFontSize, 1, true, kGrey, numberSlots.at(size_t(it->record)));
    }
}

void CircleGraph::drawStepTriangles(CDrawContext* context) {
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    const Point c = centre();
    // The caller must hold the markers' lock and have checked that the position isn't negative.
    // Polygons need no GL, so the triangles also appear in software.
    auto triangle = [&](const StepMarker& m) {
        const float a = angleOf(m.position);
        CPoint pts[3];
        for (int i = 0; i < 3; ++i) {
            const Corner& k = triangleCorners()[size_t(i)];
            const Point p = pointAt(c, k.radius, a + k.angle);
            pts[i] = CPoint(size.left + p.x, size.top + p.y);
        }
        context->drawPolygon(pts, 3, kDrawFilled);
    };
    // Marked markers are pool indices.
    auto isMarked = [&](int step) {
        // Each index is checked against the pool before use. The comparison is by step number, so
        // every marker of a marked step counts as marked.
        for (int index : markedMarkers)
            if (index >= 0 && index < markers.size() && markers.items[size_t(index)]->step == step) return true;
        return false;
    };
    if (pointerInside) {
        context->setFillColor(kDark);
        // The last step, numbered stepCount, gets no dark triangle, though it can still get a
        // marked one below.
        for (auto& m : markers.items)
            if (m->step != stepCount && m->position >= 0 && !isMarked(m->step)) triangle(*m);
    }
    // Marked triangles come second, so they cover dark ones they overlap, and they show even with
    // the pointer outside.
    context->setFillColor(kMarked);
    for (auto& m : markers.items)
        if (m->position >= 0 && isMarked(m->step)) triangle(*m);
}

void CircleGraph::drawReferenceMarker(CDrawContext* context, const StepMarker& m, int r, int g, int b) {
    if (!isGL(context) || m.position < 0) return;
    const Point c = centre();
    const float ox = float(size.left + context->getOffset().h), oy = float(size.top + context->getOffset().v);
    const float a = angleOf(m.position);
    for (auto [r1, r2] : {std::pair{kInnerEnd, innerRing(dotSize)}, std::pair{kTickFar, kRadius}}) {
        const Point p = pointAt(c, r1, a), q = pointAt(c, r2, a);
        drawFeatheredLine(context, p.x + ox, p.y + oy, q.x + ox, q.y + oy, 1.0f, r, g, b, 1.0f);
    }
}

void CircleGraph::drawReferenceScale(CDrawContext* context) {
    // Two locks are needed: this one for the reference markers, and the step markers' one for
    // referenceLit, which is kept with them. Both are only tried, so this method can't deadlock
    // with code that takes them in the other order.
    std::unique_lock<std::mutex> refHold(referenceMarkers.mutex, std::try_to_lock);
    if (!refHold.owns_lock()) return;
    std::unique_lock<std::mutex> hold(markers.mutex, std::try_to_lock);
    if (!hold.owns_lock()) return;
    // Lit where the nearest active step has the reference step's ratio.
    for (int k = 0; k < referenceMarkers.size(); ++k) {
        // The size test treats reference markers without an entry as unlit.
        const bool lit = size_t(k) < referenceLit.size() && referenceLit[size_t(k)];
        drawReferenceMarker(context, *referenceMarkers.items[size_t(k)], lit ? 76 : 22, lit ? 160 : 46, lit ? 223 : 64);
    }
    if (!font) return;
    for (auto& item : referenceMarkers.items) {
        // The cast relies on the pool holding CircleStepMarker objects, as the step pool does in
        // drawStepMarker.
        const auto& m = static_cast<const CircleStepMarker&>(*item);
        // Step 0 gets no label, and steps past refCount are skipped.
        if (m.step < 1 || m.step > refCount || m.label.empty()) continue;
        if (!m.labelShown && m.step != hoveredReferenceStep) continue;
        const Point p = m.labelPoint;
        drawText(context, CRect(size.left + p.x - 20, size.top + p.y - 10, size.left + p.x + 20, size.top + p.y + 10),
                 font, m.label.c_str(), widgets::smallFontSize, 1, true, kGrey, referenceSlots.at(size_t(m.step)));
    }
}

// TuningLine::draw calls this for each tick with a colour of its choosing. Red 22 identifies the
// dark colour, so changing that colour there means changing the test here. The row offset has no
// meaning on a circle.
void CircleGraph::drawMarkerTick(CDrawContext* context, const StepMarker& m, int r, int g, int b, float) {
    // The dark colour draws no outer tick.
    if (r == 22 || !isGL(context) || m.position < 0) return;
    const Point c = centre();
    const float ox = float(size.left + context->getOffset().h), oy = float(size.top + context->getOffset().v);
    const float a = angleOf(m.position);
    const Point p = pointAt(c, kTickFar, a), q = pointAt(c, kRadius, a);
    drawFeatheredLine(context, p.x + ox, p.y + oy, q.x + ox, q.y + oy, 1.0f, r, g, b, 1.0f);
}

void CircleGraph::drawAdjustmentSpan(CDrawContext* context, const StepMarker& m, uint32_t colour, bool highlighted) {
    if (m.position < 0) return;
    // A whole turn is no span: the period at 2 pi with its adjusted angle at 0.
    if (std::fabs(std::remainder(m.adjustedPosition - m.position, kCircumference)) < 0.01f) return;
    const Point c = centre();
    // The sweep keeps its sign: it is negative when the adjusted angle is the smaller one.
    const float from = angleOf(m.position), to = angleOf(m.adjustedPosition);
    drawSpanSector(context, from, to - from, colour, highlighted);
    if (isGL(context)) {
        const float ox = float(size.left + context->getOffset().h), oy = float(size.top + context->getOffset().v);
        const Point p = pointAt(c, kSpanRadius, from), q = pointAt(c, kRadius, from);
        const int v = highlighted ? 170 : 72;
        drawFeatheredLine(context, p.x + ox, p.y + oy, q.x + ox, q.y + oy, 1.0f, v, v, v, 1.0f);
    }
    // The dot at the adjusted end needs no GL, so software drawing shows the sector and the dot
    // without the line.
    CDIB* dot = dots[highlighted ? kHighlightedAdjustmentDot : kAdjustmentDot];
    if (!dot) return;
    const float d = dotSize - 1;
    const Point e = pointAt(c, kSpanRadius, to);
    dot->draw(context, CRect(size.left + e.x - d / 2, size.top + e.y - d / 2, size.left + e.x + d / 2,
                             size.top + e.y + d / 2));
}

void CircleGraph::drawStepMarker(CDrawContext* context, const StepMarker& base, CDIB* bitmap, const char*,
                                 uint32_t colour, bool highlighted, float, float) {
    // The label and width handed over by the line's pass are ignored; the text and its place come
    // from the marker itself, as rebuildMarkers left them.
    const auto& m = static_cast<const CircleStepMarker&>(base);
    if (m.position < 0) return;
    CDIB* dot = highlighted ? dots[kHighlightedDot] : bitmap;
    const float box = dotSize + 1;
    if (dot)
        dot->draw(context, CRect(size.left + m.handle.x - box / 2, size.top + m.handle.y - box / 2,
                                 size.left + m.handle.x + box / 2, size.top + m.handle.y + box / 2));
    // A pressed step takes precedence, so during a drag a hovered step doesn't bring up its label
    // as well.
    const int selected = pressedStep >= 0 ? pressedStep : hoveredStep;
    // Step 0 shows its label only while it is pressed; neither hovering nor labelShown is enough.
    if (m.step == 0 && pressedStep != 0) return;
    if (!m.labelShown && m.step != selected) return;
    if (!font || m.label.empty()) return;
    // Centred in a box wider than any label: no measuring per frame.
    const float w = 120;
    const CRect r(size.left + m.labelPoint.x - w / 2, size.top + m.labelPoint.y - 10,
                  size.left + m.labelPoint.x + w / 2, size.top + m.labelPoint.y + 10);
    // The slot follows the step number, so a step keeps its cached bitmap while labels of other
    // steps come and go.
    drawText(context, r, font, m.label.c_str(), widgets::smallFontSize, 1, true, highlighted ? kHighlightText : colour,
             stepSlots.at(size_t(m.step)));
}

void CircleGraph::drawSpanSector(CDrawContext* context, float from, float sweep, uint32_t colour, bool highlighted) {
    float scale = 1.0f;
    if (auto* gl = dynamic_cast<CGLContext*>(context)) scale = gl->drawScale;
    const int pixels = int(std::ceil(2 * kSpanRadius * scale));
    // A reference to the member pointer, so assigning the new disc below updates the stored one.
    CDIB*& spanDisc = spanDiscs[highlighted ? 1 : 0];
    // One disc is kept for each highlight state. Spans of the same state in different colours
    // would refill it at every change of colour.
    if (!spanDisc || spanDiscPixels[highlighted ? 1 : 0] != pixels || spanDiscColours[highlighted ? 1 : 0] != colour) {
        if (spanDisc) spanDisc->forget();
        spanDisc = filledDisc(pixels, scale, colour);
        spanDiscPixels[highlighted ? 1 : 0] = pixels;
        spanDiscColours[highlighted ? 1 : 0] = colour;
    }
    const Point c = centre();
    const CRect whole(size.left + c.x - kSpanRadius, size.top + c.y - kSpanRadius, size.left + c.x + kSpanRadius,
                      size.top + c.y + kSpanRadius);
    std::array<Box, 4> boxes;
    int count = 0;
    // No pieces means either a full turn or more, which needs no clipping, or nothing to draw.
    if (!sectorPieces(from, sweep, kSpanRadius, boxes, count)) {
        // More than a full turn covers the whole disc.
        if (std::fabs(sweep) >= 2 * kPi) spanDisc->draw(context, whole);
        return;
    }
    // The disc clipped to each piece's bounding box.
    const CRect before = context->getClipRect();
    for (int k = 0; k < count; ++k) {
        const Box& b = boxes[size_t(k)];
        CRect clip(size.left + c.x + b.left, size.top + c.y + b.top, size.left + c.x + b.right,
                   size.top + c.y + b.bottom);
        // Cutting the piece down to the earlier clip keeps the span from painting outside the area
        // the caller allowed.
        clip.bound(before);
        if (clip.getWidth() <= 0 || clip.getHeight() <= 0) continue;
        context->setClipRect(clip);
        spanDisc->draw(context, whole);
    }
    // Without this, the dots and labels drawn next would be cut off at the last piece's box.
    context->setClipRect(before);
}

} // namespace zirade
