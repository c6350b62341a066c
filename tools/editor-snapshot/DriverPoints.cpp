/*
 * Resolves script words to tags, views and points by searching the frame's live view tree on each
 * call. Both tag and class-name lookups go through findView, which prefers visible views.
 * readPoint builds on them: it finds the named view, narrows it to a key, step, row or cell, works
 * out a position in frame coordinates with frameRect, and converts it with toEvent as the last
 * step.
 */
#include "tools/editor-snapshot/DriverPoints.h"

#include <cstdlib>
#include <sstream>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/TuningLine.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

// Accepts a word when strtod uses all of it: "1.5" passes, "1.5x" and an empty word do not.
bool number(const std::string& w, double& v) {
    char* end = nullptr;
    v = std::strtod(w.c_str(), &end);
    return !w.empty() && !*end;
}

// Depth first, with a container tested before its children. Internal views are skipped with all
// that is below them. With visibleOnly a hidden container hides its whole subtree, whatever its
// children's own flags say.
template <class Match> CView* findView(const CViewContainer* c, Match match, bool visibleOnly) {
    for (CView* v : c->getChildren()) {
        if (isFrameInternal(v)) continue;
        if ((!visibleOnly || v->isVisible()) && match(v)) return v;
        if (auto* sub = dynamic_cast<CViewContainer*>(v))
            if (!visibleOnly || v->isVisible())
                if (CView* found = findView(sub, match, visibleOnly)) return found;
    }
    return nullptr;
}

// Two passes, so a hidden match is returned only when no match is visible along its whole path.
// This matters when several views share a tag or class.
template <class Match> CView* findView(CFrame* frame, Match match) {
    if (CView* v = findView(frame, match, true)) return v;
    return findView(frame, match, false);
}

// The view itself or the first table beneath it, hidden ones included, so a script may name a
// container around the table.
nTable* tableIn(CView* v) {
    if (auto* t = dynamic_cast<nTable*>(v)) return t;
    if (auto* c = dynamic_cast<CViewContainer*>(v))
        return static_cast<nTable*>(findView(c, [](CView* x) { return dynamic_cast<nTable*>(x) != nullptr; }, false));
    return nullptr;
}

} // namespace

bool isFrameInternal(const CView* v) { return v && v->isTypeOf("OpenGLView"); }

std::string dumpViews(CFrame* frame) {
    // The frame's own drawing view (OpenGL) is no part of the editor's tree.
    std::vector<std::string> internal;
    // The added space makes the prefix test below match a whole class name: "Foo " does not match
    // a line starting with "FooBar".
    for (CView* v : frame->getChildren())
        if (isFrameInternal(v)) internal.push_back(viewdump::className(v) + " ");
    std::istringstream lines(viewdump::dumpTree(frame));
    std::string out;
    bool skipping = false;
    for (std::string l; std::getline(lines, l);) {
        // An unindented line starts a new top-level view and decides afresh; the indented lines
        // after it keep that decision, so a dropped view takes its descendants with it.
        if (l.empty() || l[0] != ' ') {
            skipping = false;
            for (auto& name : internal) skipping = skipping || l.compare(0, name.size(), name) == 0;
        }
        if (!skipping) out += l + "\n";
    }
    return out;
}

// A whole number is taken as the tag without asking the dictionary, so "12" and "12.0" both give
// 12. "12.5" is looked up as a name instead. On failure tag keeps its old value.
bool tagOf(const std::string& word, long& tag) {
    double v;
    if (number(word, v) && v == double(long(v))) {
        tag = long(v);
        return true;
    }
    const int32_t t = TagDictionary::instance().indexOf(word.c_str());
    if (t < 0) return false;
    tag = t;
    return true;
}

CControl* controlWithTag(CFrame* frame, long tag) {
    return static_cast<CControl*>(findView(frame, [tag](CView* v) {
        auto* c = dynamic_cast<CControl*>(v);
        return c && c->getTag() == tag;
    }));
}

// The view's size is relative to its container, so the containers' offsets are added: left 10
// inside a container at 100 gives 110.
CRect frameRect(const CView* view) {
    CRect r = view->getViewSize();
    CPoint origin(0, 0);
    view->localToFrame(origin); // the offsets of the containers above it
    r.offset(origin.h, origin.v);
    return r;
}

// At zoom 2 the point (30, 40) becomes (60, 80). A frame that is not an OGLFrame gets the point
// unchanged.
CPoint toEvent(CFrame* frame, const CPoint& p) {
    if (auto* f = dynamic_cast<OGLFrame*>(frame)) return CPoint(p.h * f->getViewZoom(), p.v * f->getViewZoom());
    return p;
}

bool readPoint(CFrame* frame, const std::vector<std::string>& w, size_t at, CPoint& point, size_t& next,
               std::string& error) {
    // No word left: false with error untouched, which sets a missing point apart from a malformed
    // one. On success the point is in event units, as every path ends in toEvent.
    if (at >= w.size()) return false;
    double x, y;
    if (w[at][0] != '@') {
        if (at + 1 >= w.size() || !number(w[at], x) || !number(w[at + 1], y)) {
            error = "a point is X Y or @NAME[:ROW[:COL]] [DX DY]";
            return false;
        }
        point = toEvent(frame, CPoint(float(x), float(y)));
        next = at + 2;
        return true;
    }
    // @NAME[:ROW[:COL]]
    std::vector<std::string> parts;
    // Splits at the colons after the '@': "@Table:3:1" gives "Table", "3" and "1".
    size_t start = 1;
    for (size_t colon; (colon = w[at].find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(w[at].substr(start, colon - start));
    parts.push_back(w[at].substr(start));
    if (parts.size() > 3 || parts[0].empty()) {
        error = "@NAME[:ROW[:COL]]";
        return false;
    }
    const std::string& name = parts[0];
    CView* view = nullptr;
    long tag;
    // A word that names a tag no control carries still gets its chance as a class name.
    if (tagOf(name, tag)) view = controlWithTag(frame, tag);
    if (!view) view = findView(frame, [&name](CView* v) { return viewdump::className(v) == name; });
    if (!view) {
        error = "no view named " + name;
        return false;
    }
    // @Keyboard:KEY: the middle of the key's lowest stretch (below the
    // black keys for a white one), a little above the key's bottom.
    if (auto* keyboard = dynamic_cast<zirade::Keyboard*>(view); keyboard && parts.size() == 2) {
        double key;
        if (!number(parts[1], key)) {
            error = "@" + name + ":KEY";
            return false;
        }
        const CRect r = keyboard->getViewSize();
        // Scans upwards from the bottom pixel row and stops at the first row where the key is
        // found, noting its leftmost and rightmost pixel there. Pixels 10 to 19 give the middle
        // (10 + 19 + 1) / 2 = 15.
        for (int y = int(r.getHeight()) - 1; y >= 0; --y) {
            int first = -1, last = -1;
            for (int x = 0; x < int(r.getWidth()); ++x)
                if (keyboard->keyAt(float(x), float(y)) == int(key)) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
            const CRect f = frameRect(view);
            point = toEvent(frame, CPoint(f.left + (first + last + 1) / 2.0, f.top + y - 4));
            // DX DY is not read for a key, nor for a step below; words after the name are left to
            // the caller.
            next = at + 1;
            return true;
        }
        error = name + " shows no key " + parts[1];
        return false;
    }
    // @TuningLine:STEP: the step's marker, on the line's middle.
    if (auto* line = dynamic_cast<zirade::TuningLine*>(view); line && parts.size() == 2) {
        double step;
        if (!number(parts[1], step)) {
            error = "@" + name + ":STEP";
            return false;
        }
        for (const auto& m : line->markersSnapshot())
            if (m.step == int(step)) {
                const CRect f = frameRect(view);
                // The marker's position counts from the view's left edge: a view at 100 and a
                // marker at 40 give 140.
                point = toEvent(frame, CPoint(f.left + m.position, (f.top + f.bottom) / 2));
                next = at + 1;
                return true;
            }
        error = name + " shows no step " + parts[1];
        return false;
    }
    if (parts.size() > 1) {
        nTable* table = tableIn(view);
        double row, col = -1;
        if (!table || !number(parts[1], row) || (parts.size() == 3 && !number(parts[2], col))) {
            error = name + " has no rows";
            return false;
        }
        // The row view that shows the row (a lazy table builds only those in view).
        view = nullptr;
        // Compares the row's own index, not its place in the list, which may start further down
        // the table. A fractional ROW matches nothing.
        for (nTableRow* r : table->getRows())
            if (r && r->getRowIndex() == int(row) && row == double(int(row))) view = r;
        if (!view) {
            error = name + " shows no row " + parts[1];
            return false;
        }
        if (parts.size() == 3) {
            const auto& cells = static_cast<CViewContainer*>(view)->getChildren();
            // The sign is tested before the cast, as a negative col has no valid size_t value.
            if (col < 0 || size_t(col) >= cells.size()) {
                error = name + " row " + parts[1] + " has no cell " + parts[2];
                return false;
            }
            view = cells[size_t(col)];
        }
    }
    const CRect r = frameRect(view);
    CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    next = at + 1;
    // Two numbers after the name are always taken as the offset, so they cannot start a second
    // point. It is added before the zoom: centre (50, 20) with "5 -2" is (55, 18), or (110, 36) at
    // zoom 2.
    if (next + 1 < w.size() && number(w[next], x) && number(w[next + 1], y)) {
        p.offset(float(x), float(y));
        next += 2;
    }
    point = toEvent(frame, p);
    return true;
}

} // namespace zdriver
