/*
 * Builds the container kinds of a fixture, which are pages, scroll boxes and tables, and fills the
 * tables with columns. buildContainer makes the view and has setUpTable apply rows, menus and
 * selection; containerPlaced then ties a table to the nTableContainer around it, and addColumn
 * adds columns once the table sits in a frame. That order matters, because a column gets its
 * heading only if the container already knows the table. dumpSuffix and scrollFromOtherThread work
 * on the finished views, one describing them for the dump and the other scrolling them.
 */
#include "tools/widget-gallery/GalleryTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nScrollBox.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "tools/widget-gallery/Fixture.h"

using namespace VSTGUI;

namespace gallery {

namespace {

using Keys = std::map<std::string, std::string>;

std::string get(const Keys& k, const char* key, const char* d = "") {
    auto it = k.find(key);
    return it == k.end() ? d : it->second;
}
// The default stands in for a missing key only; a value that does not start with a number reads as
// 0.
int geti(const Keys& k, const char* key, int d) {
    auto it = k.find(key);
    return it == k.end() ? d : std::atoi(it->second.c_str());
}
float getf(const Keys& k, const char* key, float d) {
    auto it = k.find(key);
    return it == k.end() ? d : float(std::atof(it->second.c_str()));
}
// A key that is present with any other word is false, even if d is true.
bool getb(const Keys& k, const char* key, bool d) {
    auto it = k.find(key);
    return it == k.end() ? d : (it->second == "1" || it->second == "true" || it->second == "on");
}
// Read as hexadecimal. Eight digits such as FF164813 keep their top byte, which the table and
// column colours pass on; the page fill and the band colour use the low 24 bits only.
uint32_t colour(const Keys& k, const char* key, uint32_t d) {
    auto it = k.find(key);
    return it == k.end() ? d : uint32_t(std::strtoul(it->second.c_str(), nullptr, 16));
}

// Entries "A|-|B" ("-" a separator); the table's listener face gets the choice.
COptionMenu* makeMenu(const std::string& entries, CControlListener* listener, long tag) {
    auto* m = new COptionMenu(CRect(0, 0, 0, 0), listener, tag);
    size_t from = 0;
    // Runs one step past the end so that the last entry is added without a closing bar. For
    // "A|-|B" the cuts fall at 1, 3 and 5 and give "A", "-" and "B". An empty string gives one
    // empty entry.
    for (size_t i = 0; i <= entries.size(); ++i)
        if (i == entries.size() || entries[i] == '|') {
            m->addEntry(entries.substr(from, i - from).c_str());
            from = i + 1;
        }
    return m;
}

// Tables report a menu choice into the transcript: the row it was opened for
// (the row count for the insert menu) and the entry.
template <class Base>
class Reporting : public Base {
public:
    // The transcript comes first and is kept here; the remaining arguments go on to the library
    // class's constructor unchanged.
    template <class... A>
    Reporting(Transcript& t, A&&... a) : Base(std::forward<A>(a)...), out(t) {}
    // The row is read and printed before the base class acts on the choice, so the line shows the
    // state the menu was opened in. this-> is required because the member belongs to a base that
    // depends on the template parameter.
    void valueChanged(CControl* menu) override {
        out.add("menu row " + std::to_string(this->getMenuRow()) + " entry " +
                std::to_string(long(menu->getValue())));
        Base::valueChanged(menu);
    }

private:
    // A reference, so the transcript has to outlive the table.
    Transcript& out;
};

} // namespace

// The dump names views by their class: these keep the library's names.
namespace shown {
// The leading :: names the library class; a bare nTable here would mean the class being declared.
class nTable final : public Reporting<::nTable> {
    using Reporting::Reporting;
};
class nLazyTable final : public Reporting<::nLazyTable> {
    using Reporting::Reporting;
};
} // namespace shown

namespace {

// Called on a new table that has no parent yet. The row count is set first, since the rows built
// further down for a selection depend on it. The menus get the table itself as listener, which is
// how a choice arrives at valueChanged in Reporting.
void setUpTable(nTable* t, const Keys& k, Gallery& g) {
    t->setRowCount(geti(k, "rows", 0));
    t->setKeysEnabled(getb(k, "keys", false));
    if (k.count("rowmenu")) t->setRowMenu(makeMenu(get(k, "rowmenu"), t, geti(k, "tag", -1)));
    if (k.count("insertmenu")) t->setInsertMenu(makeMenu(get(k, "insertmenu"), t, geti(k, "tag", -1)));
    // With no selection to make, asking for a rebuild is enough and the rows can be made later.
    if (!k.count("selected")) {
        t->requestRebuild(false);
        (void)g;
        return;
    }
    // Rows picked up front (selected="R,R...") need rows to select: build them
    // now (the table is not attached yet, so no view lock is needed).
    t->requestRebuild(false, true);
    const std::string rows = get(k, "selected");
    for (size_t at = 0; at < rows.size();) {
        // The clamp turns "no further comma" into the end of the string, which ends the loop; npos
        // + 1 would wrap to 0 and start over. For "2,5" the first cut is at 1 and selects row 2,
        // the second is clamped to 3 and selects row 5, and the position 4 then ends it.
        const size_t comma = std::min(rows.find(',', at), rows.size());
        t->setRowSelected(std::atoi(rows.substr(at, comma - at).c_str()), true);
        at = comma + 1;
    }
    // The columns come on later lines: the first pass makes the cells and keeps the selection.
    t->requestRebuild(true);
}

// The keys both table kinds accept; containerKeysOf adds to a copy of them for nTable.
const std::vector<std::string> kTableKeys = {"rows", "maxrows", "mode", "rowheight", "gap", "keys", "rowmenu",
                                             "selected"};

} // namespace

// An empty answer means the name is not one of the containers built here.
std::vector<std::string> containerKeysOf(const std::string& name) {
    if (name == "nPage") return {"page", "fill"};
    if (name == "nScrollBox") return {"horizontal", "vertical"};
    if (name == "nTableContainer") return {"band", "headingtop", "bandcolour"};
    if (name == "nLazyTable") return kTableKeys;
    if (name == "nTable") {
        std::vector<std::string> keys = kTableKeys;
        keys.insert(keys.end(), {"insert", "insertmenu", "selectedcolour", "fillcolour"});
        return keys;
    }
    return {};
}

// The name has to be one that containerKeysOf knows: whatever is not matched by the tests below is
// built as an nTable.
CView* buildContainer(const std::string& name, const CRect& r, const Keys& k, Gallery& g) {
    const TTFont* font = getFont("Montserrat-Bold");
    const long tag = geti(k, "tag", -1);
    if (name == "nPage") {
        const uint32_t fill = colour(k, "fill", 0);
        // The alpha depends on whether the key is there, not on its value: fill=000000 gives an
        // opaque black page, while no fill gives a fully transparent one.
        auto* p = new nPage(r, g.frame, tag, geti(k, "page", 0), nullptr,
                            CColor{uint8_t(fill >> 16), uint8_t(fill >> 8), uint8_t(fill), uint8_t(k.count("fill") ? 255 : 0)});
        return p;
    }
    if (name == "nScrollBox")
        return new nScrollBox(r, g.frame, tag, &g.recorder, getb(k, "horizontal", false), getb(k, "vertical", true));
    if (name == "nTableContainer") {
        const uint32_t band = colour(k, "bandcolour", 0x162E40);
        return new nTableContainer(r, g.frame, tag, &g.recorder, font, getf(k, "band", 25), getf(k, "headingtop", 4),
                                   CColor{uint8_t(band >> 16), uint8_t(band >> 8), uint8_t(band), 255});
    }
    // Without maxrows the limit follows the row count but is at least 1: rows=12 gives 12, and
    // rows=0 gives 1. A maxrows that is given is used as it stands.
    const int maxRows = geti(k, "maxrows", std::max(geti(k, "rows", 0), 1));
    const float rowHeight = getf(k, "rowheight", 24), gap = getf(k, "gap", 2);
    const int mode = geti(k, "mode", 3);
    nTable* t = nullptr;
    if (name == "nLazyTable")
        t = new shown::nLazyTable(g.transcript, r, g.frame, tag, &g.recorder, &g.editor, font, maxRows,
                                         rowHeight, gap, mode, colour(k, "fillcolour", 0xFF164813));
    else
        t = new shown::nTable(g.transcript, r, g.frame, tag, &g.recorder, &g.editor, font, maxRows,
                                     getb(k, "insert", false), rowHeight, gap, mode,
                                     colour(k, "selectedcolour", 0xFFCCCCCC), colour(k, "fillcolour", 0xFF164813));
    // Has to come before the table is returned and attached, because setUpTable may build rows
    // without taking the view lock.
    setUpTable(t, k, g);
    return t;
}

// To be called for each view placed in a parent; any pairing other than a table in an
// nTableContainer is ignored. Without this call addColumn would find no table in the container and
// leave out the headings.
void containerPlaced(CView* view, CViewContainer* parent) {
    auto* t = dynamic_cast<nTable*>(view);
    auto* box = dynamic_cast<nTableContainer*>(parent);
    if (t && box) box->setTable(t);
}

// One list for all column kinds. A key that a kind has no use for, such as from on a text column,
// is accepted and has no effect.
std::vector<std::string> columnKeys() {
    return {"tag", "readonly", "colour", "second", "alignment", "text", "pertag", "from", "heading", "headingtag",
            "active"};
}

// w starts with the kind, not with the word "column": value 40 60 tag=7 heading=Gain puts a value
// column at x 40 with a width of 60. On false, error holds the reason and no column has been
// added.
bool addColumn(const std::vector<std::string>& w, CViewContainer* parent, std::string& error) {
    auto* t = dynamic_cast<nTable*>(parent);
    if (!t) {
        error = "column outside a table";
        return false;
    }
    if (w.size() < 3) {
        error = "column KIND X W key=value...";
        return false;
    }
    Keys k;
    const std::vector<std::string> allowed = columnKeys();
    for (size_t i = 3; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        // Splitting at the first equals sign lets a value contain further ones. A bare word counts
        // as switched on, so readonly means the same as readonly=1.
        const std::string key = eq == std::string::npos ? w[i] : w[i].substr(0, eq);
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end()) {
            error = "unknown key " + key;
            return false;
        }
        k[key] = eq == std::string::npos ? "1" : w[i].substr(eq + 1);
    }
    // The view lock belongs to the frame, so a table that is not in one yet cannot be given
    // columns here.
    CFrame* frame = t->getFrame();
    if (!frame) {
        error = "column of a table outside the frame";
        return false;
    }
    std::lock_guard<ViewLock> lock(frame->viewLock()); // headings join the container
    const std::string kind = w[0];
    const float x = float(std::atof(w[1].c_str())), width = float(std::atof(w[2].c_str()));
    // The present count is the index after the last column, so columns line up in the order of the
    // fixture's lines.
    const int pos = t->getColumnCount();
    const int tag = geti(k, "tag", -1);
    const bool ro = getb(k, "readonly", false), perRow = getb(k, "pertag", false);
    const uint32_t c = colour(k, "colour", 0xFFCCCCCC), second = colour(k, "second", 0xFF808080);
    const int align = geti(k, "alignment", 0);
    const std::string text = get(k, "text");
    auto* box = dynamic_cast<nTableContainer*>(t->getParentView());
    // A heading needs three things: the key, a container as the direct parent, and that container
    // holding this very table. If one is missing, the column is still added, only without its
    // heading.
    const bool heading = k.count("heading") && box && box->getTable() == t;
    const std::string h = get(k, "heading");
    const bool active = getb(k, "active", false);
    const long htag = geti(k, "headingtag", -1);
    if (kind == "rownumber") {
        // The key's meaning is turned round for the call: from=0 passes 1, and any other number,
        // like the default 1, passes 0.
        const int from = geti(k, "from", 1) == 0 ? 1 : 0; // kind 0 counts from 1, kind 1 from 0
        if (heading) box->addRowNumberColumnWithHeading(h.c_str(), pos, x, width, c, align, from, active, htag);
        else t->addRowNumberColumn(pos, x, width, c, align, from);
    } else if (kind == "text") {
        // In this and the following kinds, the container's variant takes the heading's text in
        // front and its active flag and tag at the end; the arguments in between are those of the
        // plain call.
        if (heading) box->addTextColumnWithHeading(h.c_str(), pos, x, width, c, align, text.c_str(), perRow, active, htag);
        else t->addTextColumn(pos, x, width, c, align, text.c_str(), perRow);
    } else if (kind == "value") {
        if (heading)
            box->addValueColumnWithHeading(h.c_str(), pos, x, width, tag, ro, c, second, align, perRow, active, htag);
        else t->addValueColumn(pos, x, width, tag, ro, c, second, align, perRow);
    } else if (kind == "named") {
        if (heading) box->addNamedValueColumnWithHeading(h.c_str(), pos, x, width, tag, ro, c, align, perRow, active, htag);
        else t->addNamedValueColumn(pos, x, width, tag, ro, c, align, perRow);
    } else if (kind == "selector") {
        if (heading) box->addSelectorColumnWithHeading(h.c_str(), pos, x, width, tag, ro, c, align, perRow, active, htag);
        else t->addSelectorColumn(pos, x, width, tag, ro, c, align, perRow);
    } else if (kind == "toggle") {
        if (heading) box->addToggleColumnWithHeading(h.c_str(), pos, x, width, tag, ro, c, second, perRow, active, htag);
        else t->addToggleColumn(pos, x, width, tag, ro, c, second, perRow);
    } else if (kind == "link") {
        if (heading) box->addLinkColumnWithHeading(h.c_str(), pos, x, width, tag, ro, c, second, perRow, active, htag);
        else t->addLinkColumn(pos, x, width, tag, ro, c, second, perRow);
    } else if (kind == "menu") {
        if (heading)
            box->addMenuColumnWithHeading(h.c_str(), pos, x, width, tag, text.c_str(), c, align, perRow, active, htag);
        else t->addMenuColumn(pos, x, width, tag, text.c_str(), c, align, perRow);
    } else if (kind == "kick") {
        if (heading)
            box->addKickButtonColumnWithHeading(h.c_str(), pos, x, width, tag, text.c_str(), c, align, perRow, active,
                                                htag);
        else t->addKickButtonColumn(pos, x, width, tag, text.c_str(), c, align, perRow);
    } else {
        error = "unknown column kind " + kind +
                " (rownumber, text, value, named, selector, toggle, link, menu, kick)";
        return false;
    }
    return true;
}

// Each part begins with a space, so the result can be appended to a dump line directly. Views that
// are not rows, headings or tables give an empty string.
std::string dumpSuffix(const CView* v) {
    if (auto* row = dynamic_cast<const nTableRow*>(v))
        return " row=" + std::to_string(row->getRowIndex()) + (row->isSelected() ? " selected" : "");
    if (auto* h = dynamic_cast<const nTableHeading*>(v)) return " text=\"" + h->getText() + "\"";
    auto* t = dynamic_cast<const nTable*>(v);
    if (!t) return "";
    std::string s = " sel=";
    bool first = true;
    // With rows 1 and 3 selected this gives " sel=1,3"; with none selected, first stays true and
    // the result is " sel=-".
    for (int r = 0; r < t->getRowCount(); ++r)
        if (t->isRowSelected(r)) {
            s += (first ? "" : ",") + std::to_string(r);
            first = false;
        }
    if (first) s += "-";
    char buf[96];
    std::snprintf(buf, sizeof buf, " anchor=%d scroll=%g,%g", t->getAnchor(), double(t->getScrollX()),
                  double(t->getScrollY()));
    return s + buf;
}

// Answers false, without starting a thread, when v is null or not a scroll box. An axis other than
// 'x' scrolls vertically.
bool scrollFromOtherThread(CView* v, char axis, float f) {
    auto* box = dynamic_cast<nScrollBox*>(v);
    if (!box) return false;
    std::thread other([box, axis, f] {
        if (axis == 'x') box->setScrollX(f);
        else box->setScrollY(f);
    });
    // Waiting here means the setter has returned before the caller goes on, and that box cannot be
    // used by the thread after this call.
    other.join();
    return true;
}

} // namespace gallery
