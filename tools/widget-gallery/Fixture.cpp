/*
 * Builds a screen of live widgets from a line-based text fixture and logs what the widgets ask of
 * their surroundings. loadFixture reads the lines in order; for a view line it finds a builder by
 * class name, applies the common settings and adds the view to the container it is indented under.
 * Builders hand each widget the gallery's recorder and editor, which share one map of parameters,
 * so a change made in one control can be read back through another. Parameters and bitmaps are
 * looked up while a view is built, so their lines must stand above the views that use them.
 */
#include "tools/widget-gallery/Fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "Libraries/Editor/VGEditor.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CEQText.h"
#include "Libraries/Widgets/CMeterText.h"
#include "Libraries/Widgets/CaliperSlider.h"
#include "Libraries/Widgets/CVU.h"
#include "Libraries/Widgets/CLineDial.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlBlock.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DualControlRow.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/FilterControlBlock.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/MidiPortSelectControl.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/MuteButton.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/nOptionMenuFilterSlope.h"
#include "Libraries/Widgets/nSCListenSelector.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/TiledButtons.h"
#include "Libraries/Widgets/TiledMenus.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nTiled.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/PngImage.h"
#include "tools/widget-gallery/GalleryMore.h"
#include "tools/widget-gallery/GalleryTables.h"

using namespace VSTGUI;

namespace gallery {

// Whether an answer is waiting is read before the base call, because that call may use the answer
// up. Hold times are taken only for answered popups, so the nth hold time belongs to the nth
// answered popup and not to the nth popup.
std::vector<long> GalleryMenus::popup(COptionMenu& menu, const CPoint& where) {
    const bool answered = !answers.empty();
    std::vector<long> path = ScriptedMenuDriver::popup(menu, where);
    // The menu's own record goes out before whileOpen runs, so whatever the callback logs comes
    // after the lines of the menu it interrupts.
    flush();
    if (answered && !holdMs.empty()) {
        // The hold time is removed even when it is 0 or no callback is set. With holdMs 0, 500 the
        // first answered popup runs nothing and the second calls whileOpen(500).
        const long ms = holdMs.front();
        holdMs.pop_front();
        if (ms > 0 && whileOpen) whileOpen(ms);
    }
    return path;
}

// The base call comes first so that anything it records on closing is part of this flush.
void GalleryMenus::close(COptionMenu& menu) {
    ScriptedMenuDriver::close(menu);
    flush();
}

// Copies the entries not yet logged: shown is the index of the first of them, so with five entries
// and shown at 3 it adds entries 3 and 4 and leaves shown at 5. This relies on record only
// growing; after a clear, new entries would stay unlogged until their index reached shown.
void GalleryMenus::flush() {
    for (; shown < record.size(); ++shown) out.add(record[shown]);
}

// Each drag takes the next scripted result from the front of answers; once the script has run out,
// further drags return 0. The item count is logged either way.
int GalleryDrags::doDrag(const DragItems& items, const CPoint&, CDIB*) {
    out.add("doDrag " + std::to_string(items.count()));
    if (answers.empty()) return 0;
    const int r = answers.front();
    answers.erase(answers.begin());
    return r;
}

void GalleryDropData::fillDropSource(DragItems& into) {
    for (auto& i : items) into.add(i);
}

// A port named "!" plays one that has disappeared: it still takes up an index but throws when
// asked for its name. With names A, !, B index 1 throws while 0 and 2 answer. The range test must
// stay first, as it keeps names[index] from being read past the end.
std::string GalleryPorts::getPortName(unsigned int index) {
    if (index >= names.size() || names[index] == "!") throw std::runtime_error("port gone");
    return names[index];
}

// The line is kept for later use and printed at once. The flush matters when stdout is a pipe or a
// file, which is normally buffered in blocks: without it the last lines would be lost if the
// process ended abnormally.
void Transcript::add(const std::string& s) {
    lines.push_back(s);
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}

namespace {

std::string numberFormat(const std::string& display) {
    // The conversion of the display format alone: "%.2f Hz" -> "%.2f".
    const size_t pct = display.find('%');
    // A display with no conversion, such as "off", still has to yield a printable number, so the
    // general format stands in.
    if (pct == std::string::npos) return "%g";
    // Flags, width and precision are skipped; the first other character is taken as the conversion
    // letter. For "%.2f Hz" the scan stops at index 3 and the result is the four characters
    // "%.2f".
    size_t end = pct + 1;
    while (end < display.size() && std::strchr("0123456789.-+ #", display[end])) ++end;
    // A display that ends inside the conversion, such as "12%", falls back to "%g". The letter
    // itself is not checked here: "%d" or "%%" comes back as it is, which is why getTagText passes
    // the result through safeFloatFormat.
    return end < display.size() ? display.substr(pct, end - pct + 1) : "%g";
}

// Guards the snprintf calls, which take their format from the fixture and pass exactly one double.
// A second conversion, a "%s" or a "*" width would read an argument that was not passed, so each
// of them makes the format unacceptable.
bool safeFloatFormat(const std::string& f) {
    // One float conversion and nothing else that reads arguments.
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') continue;
        // "%%" prints a percent sign and reads no argument, so both characters are passed over.
        // "%.1f %%" therefore counts as one conversion.
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < f.size() && std::strchr("0123456789.-+ #", f[j])) ++j;
        // Refuses a percent sign with nothing after its flags as well as a letter outside the
        // float set. Length modifiers are refused too, so "%lf" does not pass.
        if (j >= f.size() || !std::strchr("fFeEgG", f[j])) return false;
        ++conversions;
        // Continues from the conversion letter; the loop's own increment then moves past it.
        i = j;
    }
    // No conversion at all is refused just like two, so plain text is not a valid display.
    return conversions == 1;
}

// Gives the text for a parameter's value. With choices the value is an index into them and the
// display format plays no part; without choices the value is printed through the format.
std::string formatValue(const Param& p) {
    if (!p.choices.empty()) {
        std::vector<std::string> items;
        size_t s = 0;
        // The position one past the end acts as a closing bar, so the last choice is stored as
        // well. The size test stands first and keeps that position from being read.
        for (size_t i = 0; i <= p.choices.size(); ++i)
            if (i == p.choices.size() || p.choices[i] == '|') {
                items.push_back(p.choices.substr(s, i - s));
                s = i + 1;
            }
        // The value is rounded to the nearest index and then held inside the list. For
        // "Off|Low|High" a value of 1.4 gives Low, 7 gives High and -2 gives Off. A non-empty
        // choices text yields at least one item, so the upper limit is never below 0.
        long i = std::lround(double(p.value));
        if (i < 0) i = 0;
        if (i >= long(items.size())) i = long(items.size()) - 1;
        return items[size_t(i)];
    }
    char buf[512];
    // Checked again at the point of use, so a Param that was not filled in by loadFixture cannot
    // reach snprintf with a bad format. The caller then sees "?" in place of a value.
    if (!safeFloatFormat(p.display)) return "?";
    std::snprintf(buf, sizeof buf, p.display.c_str(), double(p.value));
    return buf;
}

// Quotes and backslashes inside the text get a backslash in front, so that a logged text has a
// clear end even when it contains quotes: a"b is written as "a\"b".
std::string quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

} // namespace

// An undeclared tag gives an empty text rather than an error. The string from formatValue is a
// temporary that lives until the end of the whole statement, so its pointer is good for the copy
// but must not be stored for a later line.
void StubEditor::getParameterDisplay(int32_t tag, char* text, size_t capacity, int, int) {
    auto it = params.find(tag);
    copyTextCut(text, capacity, it == params.end() ? "" : formatValue(it->second).c_str());
}

// Gives the number without the words around it: for 440 with the display "%.2f Hz" this is
// "440.00", where getParameterDisplay gives "440.00 Hz". Choices are not consulted, so a parameter
// with choices gives its index as a number.
void StubEditor::getTagText(int32_t tag, char* text, size_t capacity, int) {
    auto it = params.find(tag);
    if (it == params.end()) {
        copyTextCut(text, capacity, "");
        return;
    }
    char buf[64];
    std::string f = numberFormat(it->second.display);
    // The extracted piece may not be a float conversion, for instance when the display begins with
    // "%%", so it is tested again before use.
    if (!safeFloatFormat(f)) f = "%g";
    std::snprintf(buf, sizeof buf, f.c_str(), double(it->second.value));
    copyTextCut(text, capacity, buf);
}

void StubEditor::getParameterName(int32_t tag, char* text, size_t capacity) {
    auto it = params.find(tag);
    copyTextCut(text, capacity, it == params.end() ? "" : it->second.name.c_str());
}

// The request is logged before anything is checked, so calls with an unknown tag or a null text
// show in the transcript too, the latter as an empty text.
void StubEditor::setParameterText(int32_t tag, const char* text, int mode) {
    out.add("setParameterText " + std::to_string(tag) + " " + quoted(text ? text : "") + " " + std::to_string(mode));
    auto it = params.find(tag);
    if (it == params.end() || !text) return;
    char* end = nullptr;
    // strtod reads a leading number and stops at the first character that does not fit, so "12 Hz"
    // stores 12. Names of choices are not looked up; typing one leaves the value as it was.
    const double v = std::strtod(text, &end);
    // When end has not moved there was no number in the text. The finite test is needed because
    // strtod also accepts words such as "inf" and "nan", and a stored nan would spoil later
    // comparisons and displays.
    if (end == text || !std::isfinite(v)) return;
    // The typed number is held to the declared range: with 0 to 10, "25" stores 10 and "-3" stores
    // 0.
    it->second.value = std::fmin(std::fmax(float(v), it->second.min), it->second.max);
}

// A tag with no param line reads as 0.
float StubEditor::getParameter(int32_t tag) {
    auto it = params.find(tag);
    return it == params.end() ? 0.0f : it->second.value;
}

// After logging, the control's value is written into the shared parameter, so the editor's next
// display or getParameter call for that tag gives the new value. It is stored as the control
// reports it, with no clamping to the parameter's range. Changes from undeclared tags are only
// logged.
void Recorder::valueChanged(CControl* c) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "valueChanged %ld %g", c->getTag(), double(c->getValue()));
    out.add(buf);
    auto it = editor.params.find(int32_t(c->getTag()));
    if (it != editor.params.end()) it->second.value = c->getValue();
}

long Recorder::controlModifierClicked(CControl* c, long button) {
    out.add("modifierClicked " + std::to_string(c->getTag()) + " " + std::to_string(button));
    return 0;
}

void Recorder::controlBeginEdit(CControl* c) {
    out.add("beginEdit " + std::to_string(c->getTag()));
    // A count per tag rather than a flag, so that nested edits of one tag balance out. A tag whose
    // count is not back at zero has a begin without an end, or the reverse.
    ++open[c->getTag()];
}

void Recorder::controlEndEdit(CControl* c) {
    out.add("endEdit " + std::to_string(c->getTag()));
    // Must mirror controlBeginEdit exactly: same tag, one step down.
    --open[c->getTag()];
}

// Sets the global font sizes that the builders read as defaults for views with no size key. They
// belong to the whole process, not to this object, so creating a Gallery changes them for other
// users of the widgets as well.
Gallery::Gallery() {
    widgets::smallFontSize = 13;
    widgets::standardFontSize = 14;
    widgets::largeFontSize = 15;
}

// The views are taken down here, in the destructor's body, because they hold plain pointers to the
// bitmaps, ports and editor owned by the gallery, and members are destroyed only after this body
// has finished. There is no frame if loading failed before one was made; no view was built in that
// case either.
Gallery::~Gallery() {
    if (frame) {
        {
            // The inner block ends the lock before the frame is released. The lock is reached
            // through the frame, so a guard that still held it after frame->forget() could unlock
            // something already destroyed.
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeAll();
            // These views were never added to the tree, so removeAll does not reach them. They are
            // released after it because controls in the tree were given pointers to them.
            for (CView* v : kept) v->forget();
        }
        frame->forget();
    }
}

namespace {

using Keys = std::map<std::string, std::string>;

// Gives a builder the gallery, the font and the keys of one fixture line. It holds references, and
// the keys are gone once the line is done, so a builder that stores a callback must copy what it
// needs. The getters return the given default only when the key is absent; a number that cannot be
// read counts as 0.
struct Context {
    Gallery& g;
    const TTFont* font;
    const Keys& k;
    float f(const char* key, float d) const {
        auto it = k.find(key);
        return it == k.end() ? d : float(std::atof(it->second.c_str()));
    }
    int i(const char* key, int d) const {
        auto it = k.find(key);
        return it == k.end() ? d : std::atoi(it->second.c_str());
    }
    // Just the three spellings 1, true and on mean yes; any other text, "yes" included, means no.
    // A key written without "=" is stored as "1" by loadFixture and so reads as on.
    bool b(const char* key, bool d) const {
        auto it = k.find(key);
        return it == k.end() ? d : (it->second == "1" || it->second == "true" || it->second == "on");
    }
    // Read as hexadecimal and used as it stands. "FF8BAFC6" gives 0xFF8BAFC6, while "8BAFC6"
    // leaves the top byte 0; none is filled in.
    uint32_t colour(const char* key, uint32_t d) const {
        auto it = k.find(key);
        return it == k.end() ? d : uint32_t(std::strtoul(it->second.c_str(), nullptr, 16));
    }
    // Returns a copy. Where a builder writes c.s("text").c_str() the pointer is good only until
    // the end of that statement, so it may go into a call but not into a variable.
    std::string s(const char* key, const char* d = "") const {
        auto it = k.find(key);
        return it == k.end() ? d : it->second;
    }
    // A line with no bitmap key asks for id 0, and an id that has not been declared gives null.
    // The gallery keeps ownership; the widget gets a plain pointer.
    CDIB* bitmap() const {
        auto it = g.bitmaps.find(i("bitmap", 0));
        return it == g.bitmaps.end() ? nullptr : it->second.get();
    }
};

// The parts of a block on declared parameters take their range and value.
void takeParams(const Context& c, std::initializer_list<CControl*> parts) {
    // Needed for widgets made of several controls: applyCommon looks up only the tag of the view
    // itself, while each part here is looked up by its own tag.
    for (CControl* ctl : parts) {
        // A null part is sent to end() as well, so one test skips both missing parts and tags with
        // no param line.
        auto it = ctl ? c.g.editor.params.find(int32_t(ctl->getTag())) : c.g.editor.params.end();
        if (it == c.g.editor.params.end()) continue;
        // The range goes in before the value, so that the value is not set against the part's old
        // limits.
        ctl->setMin(it->second.min);
        ctl->setMax(it->second.max);
        ctl->setDefaultValue(it->second.def);
        ctl->setValue(it->second.value);
    }
}

using Build = std::function<CView*(const CRect&, const Context&)>;

// Pairs a class's own keys with the function that builds it. keysOf adds the common keys, so they
// are not repeated here. The function returns a new view that the caller must either add to a
// parent or forget.
struct ClassInfo {
    std::vector<std::string> keys;
    Build build;
};

// Accepted for each view class, but effective only where the type fits: applyCommon sets the range
// on controls and "linked" on CTTText. "name" and "disabled" are handled by loadFixture, and "tag"
// by the builders.
const std::vector<std::string> kCommon = {"name", "tag", "value", "default", "min", "max", "wheelinc", "disabled",
                                          "learn", "linked"};
// Shared by several text classes. Some of these keys are constructor arguments read by the
// builder; others, such as hideunit, autosize and text, are applied by applyCommon once the view
// exists.
const std::vector<std::string> kValueText = {"alignment", "fontsize", "numbercolour", "toggledefault", "coarsespeed",
                                             "finespeed", "unitcolour", "step", "numsteps", "splitdraw", "hideunit",
                                             "autosize", "notextentry", "splitnumber", "displaymode", "sensitivity",
                                             "text"};

// Splits "A|B|C" at the bars; an empty text gives no parts.
std::vector<std::string> bars(const std::string& t) {
    std::vector<std::string> parts;
    size_t from = 0;
    // The end of the text counts as a bar, so the last part is stored too. Empty parts are kept:
    // "A||C" gives three parts and "A|" gives two.
    for (size_t i = 0; !t.empty() && i <= t.size(); ++i)
        if (i == t.size() || t[i] == '|') {
            parts.push_back(t.substr(from, i - from));
            from = i + 1;
        }
    return parts;
}

// A key's text, or none when the fixture leaves it out.
const char* optional(const Context& c, const char* key) {
    // The pointer leads into the line's own key map, so it outlives the statement, unlike one from
    // c.s(), but not the line. Null and empty are different answers: a key left out gives null,
    // and "label=" gives an empty text.
    auto it = c.k.find(key);
    return it == c.k.end() ? nullptr : it->second.c_str();
}

// Step and step count as the element factory takes them from the plug: a
// parameter with choices steps over them (one step in 0..1 units), any
// other is continuous.
void plugSteps(const Context& c, float& step, int& count) {
    // Both results are set before anything can return, so callers may pass uninitialised
    // variables.
    step = 0;
    count = 0;
    auto it = c.g.editor.params.find(c.i("tag", 0));
    if (it == c.g.editor.params.end() || it->second.choices.empty()) return;
    // The number of bars is one less than the number of choices, which is the number of steps
    // between them. "Off|Low|High" has two bars, so count is 2 and step is 0.5.
    count = int(std::count(it->second.choices.begin(), it->second.choices.end(), '|'));
    // A single choice has no bar. The test avoids a division by zero and leaves such a parameter
    // continuous.
    if (count > 0) step = 1.0f / float(count);
}

// A row's inner control shows its parameter's value, as the editor's first
// parameter update gives it.
CView* primed(nQuexControlText* row, const Context& c) {
    // Looks up the tag the row was built with. applyCommon cannot do this, since it works on the
    // view it is given and not on the control inside the row. Only the value is set here; range
    // and default are not touched.
    auto it = c.g.editor.params.find(c.i("tag", 0));
    // The inner view need not be a CControl. The cast then gives null and the row is returned
    // unchanged.
    if (auto* ctl = dynamic_cast<CControl*>(row->getControl()); ctl && it != c.g.editor.params.end())
        ctl->setValue(it->second.value);
    return row;
}

// The dual row's values and link button show their parameters too.
CView* primedDual(nQuexDualControlText* row, const Context& c) {
    // Each part is looked up by its own tag, because the second value and the link button can
    // stand for other parameters than the tag on the fixture line. Null parts are skipped.
    auto prime = [&](CControl* ctl) {
        auto it = ctl ? c.g.editor.params.find(int32_t(ctl->getTag())) : c.g.editor.params.end();
        if (it != c.g.editor.params.end()) ctl->setValue(it->second.value);
    };
    prime(row->getFirst());
    prime(row->getSecond());
    prime(row->getLinkButton());
    return row;
}

// A port menu on the fixture's ports; the current port is fixed.
MidiPortSelectMenu* portMenu(const CRect& r, const Context& c) {
    // The gallery owns the port list, because the menu gets only a plain pointer and may ask for
    // names long after the line is done. Each list is a separate heap object, so its address stays
    // the same when the vector grows.
    c.g.ports.push_back(std::make_unique<GalleryPorts>(bars(c.s("ports"))));
    // Copied into the callback by value: the context and its keys are gone by the time the menu
    // asks for the current port.
    const std::string current = c.s("current", "NONE");
    return new MidiPortSelectMenu(r, &c.g.recorder, c.i("tag", -1), c.font, c.g.ports.back().get(),
                                  [current] { return current; });
}

// A composite row as the element factory builds it.
CView* row(const CRect& r, const Context& c, long kind, const char* text, bool toggleDefault, float step, int count,
           long menuTag, float fontSize) {
    // The common path of the single-row elements below, which differ mainly in the kind number,
    // the steps and the menu tag they pass in. The label stays null when the fixture gives none.
    // The finished row is primed so that it shows its parameter's value from the start.
    return primed(new nQuexControlText(r, &c.g.recorder, c.i("tag", 0), c.g.frame, &c.g.editor, c.font,
                                       optional(c, "label"), kind, text, toggleDefault, step, count,
                                       c.f("colonXPos", 0), menuTag, fontSize),
                  c);
}

// Maps each class name to its allowed keys and its builder. The table is made on the first call
// and is constant after that, so iterators into it stay valid. loadFixture refuses keys that are
// not listed, so a builder that starts to read a new key needs that key added to its list too.
// Defaults in the builders apply only to keys the fixture leaves out.
const std::map<std::string, ClassInfo>& classes() {
    static const std::map<std::string, ClassInfo> table = {
        {"CGViewContainer", {{"hidden"}, [](const CRect& r, const Context& c) -> CView* {
             return new CGViewContainer(r, c.g.frame, nullptr, c.b("hidden", false));
         }}},
        {"CStaticTextLabel", {{"text", "alignment", "size", "colour", "option", "voffset"},
                              [](const CRect& r, const Context& c) -> CView* {
                                  // Font size defaults are read when the builder runs, not when
                                  // the table is made, so they follow the sizes set by the Gallery
                                  // constructor: with no size key this label gets 15.
                                  return new CStaticTextLabel(r, c.s("text").c_str(), c.font, c.i("alignment", 0),
                                                              c.i("size", int(widgets::largeFontSize)),
                                                              c.colour("colour", 0xFFBE8F57), c.f("option", 0),
                                                              c.f("voffset", 0));
                              }}},
        {"CTitleLabel", {{"text", "highlight", "size", "colour", "highlightcolour"},
                         [](const CRect& r, const Context& c) -> CView* {
                             return new CTitleLabel(r, c.s("text").c_str(), c.s("highlight").c_str(), c.font,
                                                    c.i("size", int(widgets::largeFontSize)),
                                                    c.colour("colour", 0xFFBE8F57),
                                                    c.colour("highlightcolour", 0xFF8BAFC6));
                         }}},
        {"nSectionLabel", {{"text", "ownvalue", "background"}, [](const CRect& r, const Context& c) -> CView* {
                               return new nSectionLabel(r, &c.g.recorder, c.i("tag", -1), c.i("ownvalue", 1),
                                                        c.s("text").c_str(), c.font, c.colour("background", 0x090B0D));
                           }}},
        {"nToolTips", {{"text", "colour", "icon", "alignment"}, [](const CRect& r, const Context& c) -> CView* {
                           auto* t = new nToolTips(r, c.i("tag", 0), c.font, c.colour("colour", 0xFF808080));
                           t->setShowIcon(c.b("icon", true));
                           t->setTextAlignment(c.i("alignment", 0));
                           t->setTipText(c.s("text").c_str());
                           return t;
                       }}},
        {"nTextDisplay", {{"text", "size", "centred", "vcentre", "colour"},
                          [](const CRect& r, const Context& c) -> CView* {
                              return new nTextDisplay(r, c.i("tag", 0), c.s("text").c_str(), c.font, c.f("size", 12),
                                                      c.b("centred", false), c.b("vcentre", false),
                                                      c.colour("colour", 0xFFFFFF));
                          }}},
        {"QuexTextLabel", {{"text", "alignment", "size", "colour"}, [](const CRect& r, const Context& c) -> CView* {
                               return new QuexTextLabel(r, c.s("text").c_str(), c.font, c.i("alignment", 0),
                                                        c.i("size", int(widgets::standardFontSize)),
                                                        c.colour("colour", 0xFF8BAFC6));
                           }}},
        {"StepLabel", {{"text", "alignment", "size", "colour"}, [](const CRect& r, const Context& c) -> CView* {
                           return new StepLabel(r, c.s("text").c_str(), c.font, c.i("alignment", 1),
                                                c.i("size", int(widgets::standardFontSize)),
                                                c.colour("colour", 0xFF8BAFC6));
                       }}},
        {"nSeparator", {{"colour"}, [](const CRect& r, const Context& c) -> CView* {
                            return new nSeparator(r, c.colour("colour", 0x404040));
                        }}},
        {"nVerticalMarker", {{"colour"}, [](const CRect& r, const Context& c) -> CView* {
                                 const uint32_t rgb = c.colour("colour", 0x4A210C);
                                 // Takes the colour apart into bytes and gives it full alpha, so a
                                 // top byte in the key has no effect. 4A210C becomes red 0x4A,
                                 // green 0x21 and blue 0x0C.
                                 auto* m = new nVerticalMarker(
                                     r, c.i("tag", 0), CColor{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255});
                                 // A marker is there to be looked at, so it is kept from taking
                                 // mouse events.
                                 m->setMouseEnabled(false);
                                 return m;
                             }}},
        {"CTTText", {kValueText, [](const CRect& r, const Context& c) -> CView* {
                         // Reads just the keys that are constructor arguments. Keys such as text,
                         // hideunit, displaymode and sensitivity take effect afterwards in
                         // applyCommon, which also calls setSteps again when step or sensitivity
                         // is given.
                         return new CTTText(r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font, c.i("alignment", 1),
                                            c.i("fontsize", int(widgets::standardFontSize)),
                                            c.colour("numbercolour", 0xFF8BAFC6), c.b("toggledefault", false),
                                            c.f("coarsespeed", 1.0f), c.f("finespeed", 0.1f),
                                            c.colour("unitcolour", 0x2E6288), c.f("step", 0), c.i("numsteps", 0),
                                            c.b("splitdraw", true));
                     }}},
        {"CNameTTText", {kValueText, [](const CRect& r, const Context& c) -> CView* {
                             auto* t = new CNameTTText(r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font,
                                                       c.i("alignment", 0),
                                                       c.i("fontsize", int(widgets::standardFontSize)),
                                                       c.colour("numbercolour", 0xFF8BAFC6), false, 1.0, 0.1,
                                                       c.colour("unitcolour", 0x2E6288), 0, 0, true);
                             // The "modified" key is not in the shared list of value text keys;
                             // keysOf allows it for this class alone.
                             t->modifiedMarker = c.b("modified", false);
                             return t;
                         }}},
        {"CMultiLineNameTTText", {{"fontsize", "linecount", "text"}, [](const CRect& r, const Context& c) -> CView* {
                                      return new CMultiLineNameTTText(r, &c.g.recorder, c.i("tag", 0), &c.g.editor,
                                                                      c.font,
                                                                      c.i("fontsize", int(widgets::standardFontSize)),
                                                                      c.i("linecount", 2));
                                  }}},
        {"MouseoverTooltip", {{"fontsize", "visible"}, [](const CRect& r, const Context& c) -> CView* {
                                  auto* t = new MouseoverTooltip(r, &c.g.recorder, &c.g.editor, c.font,
                                                                 c.i("fontsize", int(widgets::standardFontSize)));
                                  // The constructor takes no tag, so it is set here, before
                                  // applyCommon uses the tag to look up a parameter.
                                  t->setTag(c.i("tag", -1));
                                  // Hidden unless the fixture asks for it, so a fixture that wants
                                  // to show the tooltip needs the "visible" key.
                                  t->setVisible(c.b("visible", false));
                                  return t;
                              }}},
        {"SliderTooltip", {{"visible"}, [](const CRect& r, const Context& c) -> CView* {
                               auto* t = new SliderTooltip(r, &c.g.recorder, &c.g.editor, c.font);
                               t->setTag(c.i("tag", -1));
                               // Starts hidden, like MouseoverTooltip.
                               t->setVisible(c.b("visible", false));
                               return t;
                           }}},
        {"DynamicMenu", {{"menutag", "alignment", "fontsize", "numbercolour", "showtriangle", "wheeldisabled"},
                         [](const CRect& r, const Context& c) -> CView* {
                             auto* d = new DynamicMenu(r, &c.g.recorder, c.i("tag", 0), c.i("menutag", 0), &c.g.editor,
                                                       c.font, c.i("alignment", 0),
                                                       c.i("fontsize", int(widgets::standardFontSize)),
                                                       c.colour("numbercolour", 0xFF8BAFC6));
                             d->showTriangle = c.b("showtriangle", false);
                             // The wheel is off by default here; a fixture that tests it writes
                             // wheeldisabled=0.
                             d->wheelDisabled = c.b("wheeldisabled", true);
                             return d;
                         }}},
        {"CTuningTTText", {{"alignment", "fontsize", "numbercolour", "unitcolour", "coarsespeed", "finespeed",
                            "fitwithellipsis", "forcecommit"},
                           [](const CRect& r, const Context& c) -> CView* {
                               auto* t = new CTuningTTText(r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font,
                                                           c.i("alignment", 2),
                                                           c.i("fontsize", int(widgets::standardFontSize)),
                                                           c.colour("numbercolour", 0xFF8BAFC6),
                                                           c.colour("unitcolour", 0x2E6288), c.f("coarsespeed", 1.0f),
                                                           c.f("finespeed", 0.1f));
                               t->fitWithEllipsis = c.b("fitwithellipsis", false);
                               t->setForceCommit(c.b("forcecommit", false));
                               return t;
                           }}},
        {"CNoteTTText", {kValueText, [](const CRect& r, const Context& c) -> CView* {
                             return new CNoteTTText(r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font,
                                                    c.i("alignment", 1), c.i("fontsize", int(widgets::standardFontSize)),
                                                    c.colour("numbercolour", 0xFF8BAFC6), false, 1.0, 0.1,
                                                    c.colour("unitcolour", 0x2E6288), 0, 0, true);
                         }}},
        {"nSnappedTTText", {{"snaptag", "alignment", "toggledefault", "step", "numsteps", "snapmode"},
                            [](const CRect& r, const Context& c) -> CView* {
                                return new nSnappedTTText(r, &c.g.recorder, c.i("tag", 0), c.i("snaptag", 0),
                                                          &c.g.editor, c.font, c.i("alignment", 1),
                                                          c.b("toggledefault", false), c.f("step", 0),
                                                          c.i("numsteps", 0), c.i("snapmode", 0));
                            }}},
        {"CEQText", {{"bitmap", "step", "numsteps", "text", "numericmode", "fittowidth", "notifyoncommit",
                      "stripnumbering"},
                     [](const CRect& r, const Context& c) -> CView* {
                         auto* t = new CEQText(r, &c.g.recorder, c.bitmap(), c.f("step", 0));
                         t->setNumSteps(c.i("numsteps", 0));
                         t->setText(c.s("text").c_str());
                         t->numericMode = c.b("numericmode", true);
                         t->fitToWidth = c.b("fittowidth", false);
                         t->notifyOnCommit = c.b("notifyoncommit", false);
                         t->stripNumbering = c.b("stripnumbering", false);
                         return t;
                     }}},
        {"CaliperSlider", {{"label", "mindb", "maxdb", "rtl"}, [](const CRect& r, const Context& c) -> CView* {
                               // mindb and maxdb are constructor arguments of the slider and
                               // separate from the common min and max, which applyCommon sets on
                               // the control later.
                               return new CaliperSlider(r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font,
                                                        c.s("label").c_str(), c.f("mindb", -60), c.f("maxdb", 18),
                                                        c.b("rtl", false));
                           }}},
        {"TintableCaliperSlider", {{"label", "mindb", "maxdb", "rtl", "tinted"},
                                   [](const CRect& r, const Context& c) -> CView* {
                                       auto* t = new TintableCaliperSlider(
                                           r, &c.g.recorder, c.i("tag", 0), &c.g.editor, c.font, c.s("label").c_str(),
                                           c.f("mindb", -60), c.f("maxdb", 18), c.b("rtl", false));
                                       t->setTinted(c.b("tinted", false));
                                       // "linked" is a common key, but applyCommon passes it on
                                       // only to CTTText, so this class has to read it itself.
                                       t->setLinked(c.b("linked", false));
                                       return t;
                                   }}},
        {"CVU", {{"bitmap", "left", "right", "grleft", "grright", "zoomtag", "gr", "mode"},
                 [](const CRect& r, const Context& c) -> CView* {
                     auto* m = new CVU(r, &c.g.recorder, c.bitmap(), c.i("zoomtag", 0), c.b("gr", false));
                     // Levels and gain reduction are taken from the fixture line and set once, so
                     // the meter shows a fixed reading until something else sets it. Levels
                     // default to 0 and gain reduction to 1.
                     m->setLevels(c.f("left", 0), c.f("right", 0));
                     m->setGainReduction(c.f("grleft", 1), c.f("grright", 1));
                     m->displayMode = c.i("mode", 2);
                     return m;
                 }}},
        {"CMeterText", {{"bitmap"}, [](const CRect& r, const Context& c) -> CView* {
                            return new CMeterText(r, &c.g.recorder, c.bitmap());
                        }}},
        // Menus and buttons. Menu entries: "A|-|B" ("-" a separator);
        // sub="TITLE:X|Y" adds a last entry TITLE with a sub-menu of X and Y.
        {"nOptionMenu", {{"text", "alignment", "fontsize", "colour", "style", "sub"},
                         [](const CRect& r, const Context& c) -> CView* {
                             auto* m = new nOptionMenu(r, &c.g.recorder, c.i("tag", -1), c.font, c.i("alignment", 0),
                                                       c.colour("colour", 0xFF8BAFC6), c.f("fontsize", 14),
                                                       c.i("style", 0x8000), nullptr, 0x8B3A0F, 0x5785A6, false);
                             const std::string t = c.s("text");
                             size_t from = 0;
                             // Adds one entry per part, with the end of the text closing the last
                             // one. The separator entry is passed to addEntry like any other text.
                             // An empty text adds no entries.
                             for (size_t i = 0; !t.empty() && i <= t.size(); ++i)
                                 if (i == t.size() || t[i] == '|') {
                                     m->addEntry(t.substr(from, i - from).c_str(), -1);
                                     from = i + 1;
                                 }
                             const std::string sub = c.s("sub");
                             // Without a colon the sub key has no effect. For sub="Pan:L|R" the
                             // colon is at 3, the entries L and R are read from position 4 on, and
                             // the title is the text before the colon.
                             if (const size_t colon = sub.find(':'); colon != std::string::npos) {
                                 auto* inner = new COptionMenu(CRect(), nullptr, 0);
                                 from = colon + 1;
                                 for (size_t i = from; i <= sub.size(); ++i)
                                     if (i == sub.size() || sub[i] == '|') {
                                         inner->addEntry(sub.substr(from, i - from).c_str(), -1);
                                         from = i + 1;
                                     }
                                 m->addEntry(inner, sub.substr(0, colon).c_str());
                                 // Gives up the reference that came with new. The outer menu must
                                 // hold its own by now, so this has to stay after addEntry.
                                 inner->forget();
                             }
                             return m;
                         }}},
        {"nSelector", {{"alignment", "fontsize", "colour", "choices"}, [](const CRect& r, const Context& c) -> CView* {
                           return new nSelector(r, &c.g.recorder, c.i("tag", -1), &c.g.editor, c.font,
                                                c.i("fontsize", 13), c.colour("colour", 0xFF8BAFC6),
                                                c.i("alignment", 0), c.i("choices", 2));
                       }}},
        {"nBypassButton", {{"fontsize", "colour"}, [](const CRect& r, const Context& c) -> CView* {
                               return new nBypassButton(r, &c.g.recorder, c.i("tag", -1), c.font,
                                                        c.colour("colour", 0xFFC7C7C7), CColor{0x16, 0x48, 0x13, 255},
                                                        CColor{0x48, 0x13, 0x13, 255}, c.i("fontsize", 18));
                           }}},
        {"nLinkIconButton", {{"colour", "unlinkedcolour"}, [](const CRect& r, const Context& c) -> CView* {
                                 return new nLinkIconButton(r, &c.g.recorder, c.i("tag", -1), c.font,
                                                            c.colour("colour", 0xFFBE8F57),
                                                            c.colour("unlinkedcolour", 0xFF808080));
                             }}},
        {"nTTKickButton", {{"text", "fontsize", "colour", "alignment"}, [](const CRect& r, const Context& c) -> CView* {
                               // The one colour key fills both colour arguments.
                               return new nTTKickButton(r, &c.g.recorder, c.i("tag", -1), c.font, c.s("text").c_str(),
                                                        c.f("fontsize", 14), c.colour("colour", 0xFF8BAFC6),
                                                        c.colour("colour", 0xFF8BAFC6), c.i("alignment", 1));
                           }}},
        // Drag, ports, faders, dials, rows and the composite elements (the
        // latter under their element names, with the attributes they take).
        {"nDragButton", {{"text", "items", "fontsize"}, [](const CRect& r, const Context& c) -> CView* {
                             // The gallery owns the drag data for the same reason as the port
                             // lists: the button keeps only a pointer and uses it when a drag
                             // begins, long after this line.
                             c.g.dropData.push_back(std::make_unique<GalleryDropData>(bars(c.s("items"))));
                             return new nDragButton(r, &c.g.recorder, c.i("tag", -1), c.font, c.s("text").c_str(),
                                                    CColor{0x2E, 0x62, 0x88, 255}, CColor{0x14, 0x14, 0x14, 255}, 0,
                                                    c.f("fontsize", 14), c.g.dropData.back().get());
                         }}},
        {"CTextValueButton", {{"offtext", "ontext", "toggleoff", "alignment"},
                              [](const CRect& r, const Context& c) -> CView* {
                                  // OFF and ON are used only when the keys are left out;
                                  // "offtext=" gives an empty text.
                                  return new CTextValueButton(r, &c.g.recorder, c.i("tag", -1),
                                                              c.s("offtext", "OFF").c_str(), c.s("ontext", "ON").c_str(),
                                                              c.font, false, 0, c.i("alignment", 0), 0xFF8BAFC6, false,
                                                              c.b("toggleoff", false), 0xFF8BAFC6);
                              }}},
        {"MidiPortSelectMenu", {{"ports", "current"}, [](const CRect& r, const Context& c) -> CView* {
                                    return portMenu(r, c);
                                }}},
        {"MidiPortSelectControl", {{"ports", "current", "label", "colonxpos"},
                                   [](const CRect& r, const Context& c) -> CView* {
                                       // The editor keeps the menu; here the gallery does.
                                       MidiPortSelectMenu* m = portMenu(CRect(), c);
                                       c.g.kept.push_back(m);
                                       return new MidiPortSelectControl(r, c.i("tag", -1), c.g.frame, &c.g.editor, c.font,
                                                                        optional(c, "label"), c.f("colonxpos", 0), m);
                                   }}},
        {"nFader", {{"markers", "vertical", "detent"}, [](const CRect& r, const Context& c) -> CView* {
                        // Leaving out "markers" passes null, which is not the same as passing an
                        // empty text.
                        return new nFader(r, &c.g.recorder, c.i("tag", -1), optional(c, "markers"), nullptr,
                                          c.b("vertical", false) ? nFader::kStyleVertical : nFader::kStyleHorizontal,
                                          c.b("detent", false));
                    }}},
        {"nFaderH", {{}, [](const CRect& r, const Context& c) -> CView* {
                         return new nFaderH(r, &c.g.recorder, c.i("tag", -1), nullptr);
                     }}},
        {"SLineFader", {{"markers", "vertical", "bipolar", "linecolour", "background"},
                        [](const CRect& r, const Context& c) -> CView* {
                            return new SLineFader(r, &c.g.recorder, c.i("tag", -1), optional(c, "markers"),
                                                  c.colour("background", 0xFF090B0D),
                                                  c.b("vertical", false) ? nFader::kStyleVertical
                                                                         : nFader::kStyleHorizontal,
                                                  c.b("bipolar", false), c.colour("linecolour", 0x4E9ACC));
                        }}},
        {"CLineDial", {{}, [](const CRect& r, const Context& c) -> CView* {
                           return new CLineDial(r, &c.g.recorder, c.i("tag", -1));
                       }}},
        {"nQuexControlText", {{"label", "kind", "text", "toggledefault", "step", "numsteps", "colonXPos", "menutag",
                               "fontsize"},
                              [](const CRect& r, const Context& c) -> CView* {
                                  // Exposes the row's raw arguments, kind included, for cases that
                                  // the named elements below, with their fixed kinds, do not
                                  // cover.
                                  return row(r, c, c.i("kind", 0), optional(c, "text"), c.b("toggledefault", false),
                                             c.f("step", 0), c.i("numsteps", 0), c.i("menutag", -1),
                                             c.f("fontsize", widgets::standardFontSize));
                              }}},
        {"nQuexTuningControlText", {{"label", "colonXPos", "kind", "secondtag"},
                                    [](const CRect& r, const Context& c) -> CView* {
                                        return primed(new nQuexTuningControlText(
                                                          r, &c.g.recorder, c.i("tag", 0), c.g.frame, &c.g.editor,
                                                          c.font, optional(c, "label"), c.f("colonXPos", 0),
                                                          c.i("kind", 5), c.i("secondtag", -1)),
                                                      c);
                                    }}},
        {"nDualCTTText", {{"secondtag", "separator"}, [](const CRect& r, const Context& c) -> CView* {
                              return new nDualCTTText(r, &c.g.recorder, c.i("tag", 0), c.i("secondtag", -1), c.g.frame,
                                                      &c.g.editor, c.font, optional(c, "separator"));
                          }}},
        {"ControlText", {{"colonXPos", "toggleoff", "unit", "label"}, [](const CRect& r, const Context& c) -> CView* {
                             float step;
                             int count;
                             // Fills step and count on all its paths, so leaving them
                             // uninitialised above is fine as long as this call comes before their
                             // use.
                             plugSteps(c, step, count);
                             // toggleoff is read as a number here and in the other row elements,
                             // so it takes a non-zero number or the bare key to switch it on; the
                             // word "true" reads as 0.
                             return row(r, c, c.i("unit", 0), nullptr, c.i("toggleoff", 0) != 0, step, count, -1,
                                        widgets::standardFontSize);
                         }}},
        {"ControlNameText", {{"colonXPos", "toggleoff", "label"}, [](const CRect& r, const Context& c) -> CView* {
                                 float step;
                                 int count;
                                 plugSteps(c, step, count);
                                 return row(r, c, 4, nullptr, c.i("toggleoff", 0) != 0, step, count, -1,
                                            widgets::standardFontSize);
                             }}},
        {"MultiLineControlNameText", {{"colonXPos", "lines", "label"}, [](const CRect& r, const Context& c) -> CView* {
                                          // For this kind the count argument carries the number of
                                          // text lines, not a number of steps.
                                          return row(r, c, 9, nullptr, false, 0, c.i("lines", 0), -1,
                                                     widgets::standardFontSize);
                                      }}},
        {"ControlButton", {{"colonXPos", "text", "label"}, [](const CRect& r, const Context& c) -> CView* {
                               return row(r, c, 2, optional(c, "text"), false, 0, 0, -1, widgets::standardFontSize);
                           }}},
        {"ControlMenu", {{"fontsize", "colonXPos", "text", "showTriangle", "style", "label"},
                         [](const CRect& r, const Context& c) -> CView* {
                             float step;
                             int count;
                             plugSteps(c, step, count);
                             // Packs two numbers into one: the style goes above the low 16 bits
                             // and the kind of control stays in them. Style 0 without a triangle
                             // gives 3; style 1 with a triangle gives 65536 + 14 = 65550. The low
                             // part must stay below 65536 or it would spill into the style.
                             const long kind = long(c.i("style", 0)) * 65536 + (c.i("showTriangle", 0) ? 14 : 3);
                             return row(r, c, kind, optional(c, "text"), false, step, count, -1,
                                        c.f("fontsize", widgets::standardFontSize));
                         }}},
        {"DynamicControlMenu", {{"buildMenuTag", "colonXPos", "text", "label"},
                                [](const CRect& r, const Context& c) -> CView* {
                                    // The only named row element that passes a menu tag; the
                                    // others pass -1.
                                    return row(r, c, 6, optional(c, "text"), false, 0, 0, c.i("buildMenuTag", -1),
                                               widgets::standardFontSize);
                                }}},
        {"ControlFader", {{"colonXPos", "bipolar", "label"}, [](const CRect& r, const Context& c) -> CView* {
                              // The bipolar key picks between two kinds of fader, 11 when set and
                              // 10 otherwise.
                              return row(r, c, c.i("bipolar", 0) ? 11 : 10, nullptr, false, 0, 0, -1,
                                         widgets::standardFontSize);
                          }}},
        {"DualControlText", {{"toggleoff", "label"}, [](const CRect& r, const Context& c) -> CView* {
                                 float step;
                                 int count;
                                 plugSteps(c, step, count);
                                 // The three dual elements build the same class and differ only in
                                 // the link tag, the snap tag and the last flag. This plain one
                                 // has neither tag, so both are -1.
                                 return primedDual(new nQuexDualControlText(r, &c.g.recorder, c.i("tag", 0), -1,
                                                                            c.g.frame, &c.g.editor, c.font,
                                                                            optional(c, "label"),
                                                                            c.i("toggleoff", 0) != 0, step, count,
                                                                            -1, false),
                                                   c);
                             }}},
        {"LinkedControlText", {{"single", "toggleoff", "label", "linktag"},
                               [](const CRect& r, const Context& c) -> CView* {
                                   float step;
                                   int count;
                                   plugSteps(c, step, count);
                                   // Takes the link tag from the fixture and lets "single" set the
                                   // last flag, while the snap tag stays -1. The tag must belong
                                   // to a declared parameter for primedDual to give that part a
                                   // value.
                                   return primedDual(
                                       new nQuexDualControlText(r, &c.g.recorder, c.i("tag", 0), c.i("linktag", -1),
                                                                c.g.frame, &c.g.editor, c.font, optional(c, "label"),
                                                                c.i("toggleoff", 0) != 0, step, count, -1,
                                                                c.i("single", 0) != 0),
                                       c);
                               }}},
        {"SnappedLinkedControlText", {{"snaptag", "toggleoff", "label", "linktag"},
                                      [](const CRect& r, const Context& c) -> CView* {
                                          float step;
                                          int count;
                                          plugSteps(c, step, count);
                                          // As LinkedControlText, but with a snap tag from the
                                          // fixture and the last flag fixed at false.
                                          return primedDual(
                                              new nQuexDualControlText(
                                                  r, &c.g.recorder, c.i("tag", 0), c.i("linktag", -1), c.g.frame,
                                                  &c.g.editor, c.font, optional(c, "label"), c.i("toggleoff", 0) != 0,
                                                  step, count, c.i("snaptag", -1), false),
                                              c);
                                      }}},
        {"QuexSelectorButtonStripFS1", {{"highlightTop", "text", "numButtons"},
                                        [](const CRect& r, const Context& c) -> CView* {
                                            // FS1 and FS2 differ only in their font size:
                                            // largeFontSize here, which is 15 in a gallery, and
                                            // standardFontSize below, which is 14. Any other
                                            // change to one belongs in both.
                                            return new QuexSelectorButtonStrip(
                                                r, &c.g.recorder, c.i("tag", 0), c.i("numButtons", 0),
                                                c.s("text").c_str(), c.font, 0xFFCCCCCC, 0xFF8BAFC6, 0xFF0B1720,
                                                c.i("highlightTop", 0) ? 1 : 0, int(widgets::largeFontSize), 0,
                                                0xFF0B1720);
                                        }}},
        {"QuexSelectorButtonStripFS2", {{"highlightTop", "text", "numButtons"},
                                        [](const CRect& r, const Context& c) -> CView* {
                                            return new QuexSelectorButtonStrip(
                                                r, &c.g.recorder, c.i("tag", 0), c.i("numButtons", 0),
                                                c.s("text").c_str(), c.font, 0xFFCCCCCC, 0xFF8BAFC6, 0xFF0B1720,
                                                c.i("highlightTop", 0) ? 1 : 0, int(widgets::standardFontSize), 0,
                                                0xFF0B1720);
                                        }}},
        // Tiled buttons and menus over the tile source "bitmap"; menu texts split at backslash-n.
        {"tiledButton", {{"bitmap", "text", "ontext", "invert"}, [](const CRect& r, const Context& c) -> CView* {
                             return new tiledButton(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font,
                                                    c.s("text").c_str(), c.s("ontext").c_str(), c.b("invert", false));
                         }}},
        {"tiledMSButton", {{"bitmap"}, [](const CRect& r, const Context& c) -> CView* {
                               return new tiledMSButton(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font);
                           }}},
        {"tiledKickButton", {{"bitmap", "text"}, [](const CRect& r, const Context& c) -> CView* {
                                 return new tiledKickButton(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font,
                                                            c.s("text").c_str());
                             }}},
        {"tiledMenu", {{"bitmap", "text", "invert"}, [](const CRect& r, const Context& c) -> CView* {
                           return new tiledMenu(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font,
                                                c.s("text").c_str(), c.b("invert", false));
                       }}},
        {"tiledSOptionMenu", {{"bitmap", "text", "alttag"}, [](const CRect& r, const Context& c) -> CView* {
                                  auto* m = new tiledSOptionMenu(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font,
                                                                 c.i("alttag", 0));
                                  // Without a text key the menu stays empty; addMenuEntries is not
                                  // called with an empty text.
                                  if (c.k.count("text")) addMenuEntries(m, c.s("text").c_str());
                                  return m;
                              }}},
        {"tiledSCMenu", {{"bitmap", "nomidi"}, [](const CRect& r, const Context& c) -> CView* {
                             auto* m = new tiledSCMenu(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font);
                             // The doubled backslash puts a backslash and the letter n into the
                             // text, not a line break, because that pair is what addMenuEntries
                             // splits at. With nomidi the menu has two entries, otherwise three.
                             addMenuEntries(m, c.b("nomidi", false) ? "Int\\nExt" : "Int\\nExt\\nMIDI");
                             return m;
                         }}},
        {"tiledCopyToMenu", {{"bitmap", "text"}, [](const CRect& r, const Context& c) -> CView* {
                                 auto* m = new tiledCopyToMenu(r, &c.g.recorder, c.i("tag", -1), c.bitmap(), c.font);
                                 if (c.k.count("text")) addMenuEntries(m, c.s("text").c_str());
                                 return m;
                             }}},
        {"nTiled", {{"bitmap", "clickthru"}, [](const CRect& r, const Context& c) -> CView* {
                        auto* t = new nTiled(r, c.bitmap());
                        // Both steps take the view out of mouse handling: the flag is switched
                        // off, and the empty area leaves no point that belongs to it.
                        if (c.b("clickthru", false)) {
                            t->setMouseEnabled(false);
                            t->setMouseableArea(CRect());
                        }
                        return t;
                    }}},
        {"CBigLabel", {{"text", "secondtext", "clicktag", "editable"}, [](const CRect& r, const Context& c) -> CView* {
                           // The control's tag comes from clicktag, not from the common tag key.
                           auto* t = new CBigLabel(r, &c.g.recorder, c.i("clicktag", 0), c.font, c.b("editable", false));
                           t->setText(c.s("text").c_str());
                           t->setSecondText(c.s("secondtext").c_str());
                           return t;
                       }}},
        // Effect control blocks and selectors; a block's parts take their declared parameters.
        {"ControlBlock", {{"label", "setup", "text", "markers", "step", "numsteps"},
                          [](const CRect& r, const Context& c) -> CView* {
                              // The label pointer comes from a temporary string that lives until
                              // the constructor has returned. A missing label is passed as null,
                              // which keeps it apart from an empty one.
                              auto* b = new ControlBlock(r, &c.g.recorder, c.i("tag", 0), c.g.frame, &c.g.editor,
                                                         c.font, c.k.count("label") ? c.s("label").c_str() : nullptr,
                                                         c.i("setup", 0), c.s("text").c_str(), 3.0f,
                                                         widgets::largeFontSize, c.f("step", 0), c.i("numsteps", 0));
                              b->setMarkers(c.s("markers").c_str());
                              // The value text and the fader are separate controls inside the
                              // block. This runs after the block is built, when its parts exist.
                              takeParams(c, {b->getValueText(), b->getFader()});
                              return b;
                          }}},
        {"FilterControlBlock", {{}, [](const CRect& r, const Context& c) -> CView* {
                                    auto* b = new FilterControlBlock(r, &c.g.recorder, c.i("tag", 0), c.g.frame,
                                                                     &c.g.editor, c.font);
                                    // The four parts each stand for a parameter of their own, so a
                                    // fixture declares one param line per part it wants filled in;
                                    // parts without one keep what the block gave them.
                                    takeParams(c, {b->getSwitch(), b->getFrequencyText(), b->getFader(), b->getSlope()});
                                    return b;
                                }}},
        {"FilterControlBlock2", {{}, [](const CRect& r, const Context& c) -> CView* {
                                     auto* b = new FilterControlBlock2(r, &c.g.recorder, c.i("tag", 0), c.g.frame,
                                                                       &c.g.editor, c.font);
                                     takeParams(c,
                                                {b->getSwitch(), b->getFrequencyText(), b->getFader(), b->getSlope()});
                                     return b;
                                 }}},
        {"nOptionMenuFilterSlope", {{"fontsize"}, [](const CRect& r, const Context& c) -> CView* {
                                        return new nOptionMenuFilterSlope(r, &c.g.recorder, c.i("tag", -1), c.font,
                                                                          c.f("fontsize", 11));
                                    }}},
        {"nSCListenSelector", {{}, [](const CRect& r, const Context& c) -> CView* {
                                   return new nSCListenSelector(r, &c.g.recorder, c.i("tag", -1), c.font);
                               }}},
        {"MuteButton", {{"text"}, [](const CRect& r, const Context& c) -> CView* {
                            return new MuteButton(r, &c.g.recorder, c.i("tag", -1), c.s("text").c_str(), c.font);
                        }}},
    };
    return table;
}

// Settings every control takes after it is built.
void applyCommon(CView* v, const Context& c) {
    // Null for a view that is not a control. Such a view skips the range and value settings but
    // can be given the common keys without an error.
    auto* ctl = dynamic_cast<CControl*>(v);
    // A control on a declared parameter takes its range, default and value.
    auto param = ctl ? c.g.editor.params.find(int32_t(ctl->getTag())) : c.g.editor.params.end();
    // The declared parameter supplies the starting values and the line's own keys then override
    // them. With a parameter of 0 to 1 at 0.5, a line with max=10 value=4 ends with the range 0 to
    // 10 and the value 4.
    if (param != c.g.editor.params.end()) {
        ctl->setMin(param->second.min);
        ctl->setMax(param->second.max);
        ctl->setDefaultValue(param->second.def);
        ctl->setValue(param->second.value);
    }
    if (ctl) {
        // Each key is applied only when it is present, so the defaults in these calls are never
        // used and a missing key leaves the constructor's or the parameter's setting alone.
        if (c.k.count("min")) ctl->setMin(c.f("min", 0));
        if (c.k.count("max")) ctl->setMax(c.f("max", 1));
        if (c.k.count("default")) ctl->setDefaultValue(c.f("default", 0));
        if (c.k.count("wheelinc")) ctl->setWheelInc(c.f("wheelinc", 0.1f));
    }
    if (auto* t = dynamic_cast<CTTText*>(v)) {
        if (c.k.count("hideunit")) t->setHideUnit(c.b("hideunit", false));
        if (c.k.count("notextentry")) t->setNoTextEntry(c.b("notextentry", false));
        if (c.k.count("splitnumber")) t->setSplitNumber(c.b("splitnumber", true));
        // setSteps takes all three values together, so giving one of these keys resets the others
        // to the defaults shown: sensitivity=2 on its own also passes step 0 and step count 0. A
        // numsteps key alone does not lead here and acts only through the constructor.
        if (c.k.count("sensitivity") || c.k.count("step"))
            t->setSteps(c.f("step", 0), c.i("numsteps", 0), c.f("sensitivity", 1));
        if (c.k.count("displaymode")) t->setDisplayMode(uint8_t(c.i("displaymode", 0)));
        if (c.k.count("autosize")) t->setAutoSize(c.b("autosize", false));
        if (c.k.count("text")) t->setText(c.s("text").c_str());
        if (c.k.count("learn")) t->setMIDILearn(c.b("learn", false));
        if (c.k.count("linked")) t->setLinked(c.b("linked", false));
    }
    // Tiled buttons are reached through a different type from the value texts, so the learn key
    // has to be handled once for each.
    if (auto* t = dynamic_cast<nTiledButton*>(v)) {
        if (c.k.count("learn")) t->setMIDILearn(c.b("learn", false));
    }
    // Comes last so that the value is set against the final range, after the parameter's value and
    // the min and max keys have been applied.
    if (ctl && c.k.count("value")) ctl->setValue(c.f("value", 0));
}

} // namespace

// Tries the two types that can be disabled and reports whether the view was one of them. The
// result says nothing about the new state: it is true for switching off as well as on. loadFixture
// turns false into an error.
bool setViewDisabled(CView* v, bool on) {
    if (auto* d = dynamic_cast<nCanDisable*>(v)) {
        d->setDisabled(on);
        return true;
    }
    if (auto* s = dynamic_cast<nSection*>(v)) {
        s->setDisabled(on);
        return true;
    }
    return false;
}

// Gives the keys a line of this class may carry; an empty list means the name has none, which for
// a view also means it is unknown. Columns get their own keys without the common ones. This looks
// in the class table first while loadFixture tries containers first when building, so a name must
// be in only one of the tables.
std::vector<std::string> keysOf(const std::string& name) {
    if (name == "column") return columnKeys();
    auto it = classes().find(name);
    if (it == classes().end()) {
        std::vector<std::string> own = containerKeysOf(name);
        if (own.empty()) own = moreKeysOf(name);
        if (own.empty()) return {};
        std::vector<std::string> keys = kCommon;
        keys.insert(keys.end(), own.begin(), own.end());
        return keys;
    }
    std::vector<std::string> keys = kCommon;
    keys.insert(keys.end(), it->second.keys.begin(), it->second.keys.end());
    // Added here because the class shares its key list with other text classes, which must go on
    // refusing this key.
    if (name == "CNameTTText") keys.push_back("modified");
    return keys;
}

// Returns false at the first bad line, with the path, line number and reason on stderr. What was
// built up to then stays in the gallery and is released with it, so a gallery that failed to load
// is only partly filled.
bool loadFixture(const std::string& path, Gallery& g) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    const TTFont* font = getFont("Montserrat-Bold");
    std::string line;
    int number = 0;
    // Containers by indentation: (indent, container).
    std::vector<std::pair<size_t, CViewContainer*>> stack;
    // Always returns false, so each error is a single return statement. It captures the line
    // counter by reference and therefore reports the line being read at that moment.
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, why.c_str());
        return false;
    };
    while (std::getline(in, line)) {
        // Counted before blank lines and comments are skipped, so that the number in a message
        // matches the one a text editor shows.
        ++number;
        // getline removes only the line feed, so a file with Windows line ends would otherwise
        // carry a carriage return into its last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Indentation is a count of characters in which a tab weighs the same as a space, so a
        // fixture that mixes the two can nest differently from how it looks.
        const size_t indent = line.find_first_not_of(" \t");
        if (indent == std::string::npos || line[indent] == '#') continue;
        std::vector<std::string> w;
        std::string err;
        if (!splitWords(line, w, err)) return fail(err);
        if (w[0] == "frame") {
            // Any other statement creates a default frame first, so a frame line below a param or
            // a view is refused just like a second one.
            if (g.frame || w.size() < 3) return fail("frame W H [RRGGBB] once, first");
            const int W = std::atoi(w[1].c_str()), H = std::atoi(w[2].c_str());
            // The limits also catch words that are not numbers, since atoi turns them into 0.
            if (W < 1 || H < 1 || W > 4096 || H > 4096) return fail("frame size out of range");
            // Stored before the frame is made, because makeGalleryFrame is handed the gallery.
            if (w.size() > 3) g.background = uint32_t(std::strtoul(w[3].c_str(), nullptr, 16));
            g.frame = makeGalleryFrame(g, float(W), float(H));
            continue;
        }
        // The first statement that is not a frame line settles the size at 400 by 300. From here
        // on the rest of the loop can rely on g.frame being set.
        if (!g.frame) g.frame = makeGalleryFrame(g, 400, 300);
        if (w[0] == "param") {
            if (w.size() < 2) return fail("param TAG key=value...");
            Param p;
            const int tag = std::atoi(w[1].c_str());
            for (size_t i = 2; i < w.size(); ++i) {
                // Split at the first "=", so a value may contain further ones. Unlike the keys of
                // a view, a parameter key has no meaning without a value.
                const size_t eq = w[i].find('=');
                if (eq == std::string::npos) return fail("param key without '=': " + w[i]);
                const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
                if (k == "name") p.name = v;
                else if (k == "display") p.display = v;
                else if (k == "choices") p.choices = v;
                else if (k == "min") p.min = float(std::atof(v.c_str()));
                else if (k == "max") p.max = float(std::atof(v.c_str()));
                else if (k == "value") p.value = float(std::atof(v.c_str()));
                else if (k == "default") p.def = float(std::atof(v.c_str()));
                else return fail("unknown param key " + k);
            }
            // Checked for each parameter, even one with choices, because getTagText prints the
            // number through this format in that case too. A bad format thus shows up with its
            // line number and not as "?" in a widget.
            if (!safeFloatFormat(p.display)) return fail("display needs one float conversion");
            // A second line for the same tag replaces the whole entry, so keys it leaves out
            // return to their defaults. Views built earlier keep the values they were given.
            g.editor.params[tag] = p;
            continue;
        }
        if (w[0] == "bitmap") {
            if (w.size() != 3) return fail("bitmap ID FILE.png");
            PngImage img;
            std::string file = w[2];
            // A relative name is resolved against the fixture's folder and not the working
            // directory: "x.png" in "a/b.txt" becomes "a/x.png". When the fixture's path has no
            // slash the name is used as it is.
            if (!file.empty() && file[0] != '/') {
                const size_t slash = path.rfind('/');
                if (slash != std::string::npos) file = path.substr(0, slash + 1) + file;
            }
            if (!readPngFile(file, img, &err)) return fail(file + ": " + err);
            auto dib = std::make_unique<CDIB>(img.width, img.height);
            auto px = img.toPremultipliedBGRA();
            // Copied row by row because the bitmap's stride may be larger than the width times
            // four bytes, while the source rows are packed tightly. One large copy would shift
            // each row wherever the two differ.
            for (int y = 0; y < img.height; ++y)
                std::memcpy(dib->getPixels() + size_t(y) * size_t(dib->getStride()), px.get() + size_t(y) * img.width * 4,
                            size_t(img.width) * 4);
            // The map owns the bitmap and views hold plain pointers to it. Declaring an id again
            // destroys the earlier bitmap, so an id must not be reused once a view has been built
            // with it.
            g.bitmaps[std::atoi(w[1].c_str())] = std::move(dib);
            continue;
        }
        if (w[0] == "column") {
            // A column of the table this line is indented under.
            while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
            // Containers at the same or a deeper indent are closed first, so the top of the stack
            // is the one this line lies under. At the outermost level addColumn gets null. A
            // column is not a view and does not go on the stack itself.
            if (!addColumn({w.begin() + 1, w.end()}, stack.empty() ? nullptr : stack.back().second, err))
                return fail(err);
            continue;
        }
        auto it = classes().find(w[0]);
        const bool container = !containerKeysOf(w[0]).empty();
        // Containers win over the further classes, so at most one of the two flags is set.
        const bool more = !container && !moreKeysOf(w[0]).empty();
        if (it == classes().end() && !container && !more) return fail("unknown class " + w[0]);
        // The class name and four numbers are required. The numbers are the left, top, right and
        // bottom edges, not a width and a height.
        if (w.size() < 5) return fail(w[0] + " L T R B key=value...");
        const CRect r(float(std::atof(w[1].c_str())), float(std::atof(w[2].c_str())), float(std::atof(w[3].c_str())),
                      float(std::atof(w[4].c_str())));
        Keys keys;
        const std::vector<std::string> allowed = keysOf(w[0]);
        for (size_t i = 5; i < w.size(); ++i) {
            const size_t eq = w[i].find('=');
            const std::string k = eq == std::string::npos ? w[i] : w[i].substr(0, eq);
            // Refusing unknown keys makes a misspelt one an error instead of a setting that
            // silently has no effect.
            if (std::find(allowed.begin(), allowed.end(), k) == allowed.end()) return fail("unknown key " + k);
            // A key without "=" is a switch and is stored as "1". If a key appears twice, the
            // later one wins.
            keys[k] = eq == std::string::npos ? "1" : w[i].substr(eq + 1);
        }
        Context c{g, font, keys};
        // The table entry is reached only when the name is neither a container nor one of the
        // further classes, and the check above makes sure that it then exists. Until addView the
        // new view belongs to this function.
        CView* v = container ? buildContainer(w[0], r, keys, g)
                   : more    ? buildMore(w[0], r, keys, g)
                             : it->second.build(r, c);
        applyCommon(v, c);
        // The key is an error on a class that cannot be disabled even when it says disabled=0. The
        // view has no parent yet, so it must be released here before leaving.
        if (keys.count("disabled") && !setViewDisabled(v, c.b("disabled", false))) {
            v->forget();
            return fail(w[0] + " cannot be disabled");
        }
        while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
        // The parent is the nearest container above with a smaller indent. With a container at
        // indent 0 and two buttons at indent 2, the first button is no container and is never
        // stacked, so both go into that container; a following line at indent 0 closes it and goes
        // into the frame.
        CViewContainer* parent = stack.empty() ? g.frame : stack.back().second;
        {
            // The tree is changed under the frame's view lock, as in the gallery's destructor.
            // containerPlaced runs under the same lock and only after addView, when the container
            // already has its parent.
            std::lock_guard<ViewLock> lock(g.frame->viewLock());
            parent->addView(v);
            if (container) containerPlaced(v, parent);
        }
        // A plain pointer for finding the view later; the tree keeps ownership. If two views share
        // a name, the later one is found.
        if (keys.count("name")) g.named[keys["name"]] = v;
        // Decided by the type of the finished view and not by how it was built, so any view
        // derived from CViewContainer can take indented children. Entries at the same or a deeper
        // indent were removed above, so indents on the stack strictly increase.
        if (auto* box = dynamic_cast<CViewContainer*>(v)) stack.emplace_back(indent, box);
    }
    // A fixture with only blank lines and comments still gets a frame, so a true result means that
    // g.frame is set.
    if (!g.frame) g.frame = makeGalleryFrame(g, 400, 300);
    return true;
}

} // namespace gallery
