// The scale generator's controls of the tag dispatch.
#include "tuning-source/editor/dispatch/GeneratorControls.h"

#include "Libraries/Framework/ParameterLaws.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

#include <climits>
#include <cmath>
#include <cstdlib>

using namespace VSTGUI;

namespace zirade {

namespace {

// Turns the generator box's controls into parameter changes of the current scale's generator. A
// tag carries its generator c and parameter p as base + 1000 c + p, and each handler takes it
// apart again. Cells, arrows and menu choices all end in apply, which runs the change at once
// under the parameter's cell tag. The parameter menu works in two calls: menuButton notes the
// parameter in the gestures object and shows the menu, and menuChoice later reads that note to
// know what the choice is for.
constexpr int kCellBase = 100000, kMenuBase = 1000000, kArrowBase = 2000000;

// A menu's entries as the generator gives them.
struct TitleSink : CreatorMenuSink {
    // Collects the titles without a menu, so that the arrows can step through the same entries the
    // menu would show.
    std::vector<std::string> titles;
    void clear() override { titles.clear(); }
    void addItem(const std::string& text) override { titles.push_back(text); }
};

// Writes into an existing menu, which it neither owns nor checks for null; menuButton does the
// check.
struct MenuSink : CreatorMenuSink {
    explicit MenuSink(COptionMenu* m) : menu(m) {}
    COptionMenu* menu;
    void clear() override { emptyMenu(menu); }
    void addItem(const std::string& text) override { addEntry(menu, text); }
};

// A number at the start is enough: "12 notes" reads as 12, while "abc" and "inf" are refused. out
// is written even when the answer is false.
bool readsAsNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end != text.c_str() && std::isfinite(out);
}

} // namespace

// The first three rows take every tag from 100000 up, so the named tags below them are reached
// only while their numbers are smaller than that.
const GeneratorControls::Row GeneratorControls::kRows[] = {
    {kCellBase, kMenuBase - 1, &GeneratorControls::cell},
    {kMenuBase, kArrowBase - 1, &GeneratorControls::menuButton},
    {kArrowBase, INT_MAX, &GeneratorControls::arrows},
    {guiTag("kScaleCreatorParamMenu"), guiTag("kScaleCreatorParamMenu"), &GeneratorControls::menuChoice},
    {guiTag("kGUIScaleParamsMenu"), guiTag("kGUIScaleParamsMenu"), &GeneratorControls::midiMenu},
};

PartOutcome GeneratorControls::handle(int tag, double value, WorkerHold& hold) {
    for (const Row& row : kRows)
        if (tag >= row.first && tag <= row.last) return (this->*row.handler)(tag, value, hold);
    return PartOutcome::Pass;
}

void GeneratorControls::apply(int paramTag, double v1, double v2) {
    EngineFace& engine = ed_.engine();
    // The current scale's generator runs here, between worker batches; the
    // undo record comes at the gesture's end.
    const EditGestures& gestures = ed_.gestures();
    // During a gesture the change goes to the scale the gesture began on, whose start values were
    // captured, even if another scale is active by now.
    const int scale = gestures.inProgress() ? gestures.currentScale() : engine.scaleReads().getActiveScaleIndex();
    EDLEntryPtr entry =
        std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kParamChange, scale, paramTag, v1, v2, 1);
    engine.edits().applyNow(entry);
}

// An unknown generator gives an empty list, on which steppedValue answers false.
std::vector<std::string> GeneratorControls::menuTitles(int generator, int param) const {
    TitleSink sink;
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    if (creators && generator >= 0 && generator < creators->creatorCount())
        creators->buildParamMenu(generator, param, &sink);
    return sink.titles;
}

// With titles "5", "7", "12" and cur 7, direction -1 gives 12 and -2 gives 5; from 12, -1 gives
// false. Titles without a number are passed over in the search for cur.
bool GeneratorControls::steppedValue(const std::vector<std::string>& titles, int cur, int direction, int& out) {
    for (std::size_t i = 0; i < titles.size(); ++i) {
        double n;
        if (!readsAsNumber(titles[i], n) || int(n) != cur) continue;
        std::size_t to;
        if (direction == -1 && i + 1 < titles.size()) to = i + 1;
        else if (direction == -2 && i > 0) to = i - 1;
        else return false;
        // A neighbour that is no number ends the step; the search does not go on past it.
        if (!readsAsNumber(titles[to], n)) return false;
        out = int(n);
        return true;
    }
    return false;
}

PartOutcome GeneratorControls::cell(int tag, double v, WorkerHold&) {
    // Tag 103004 is generator 3, parameter 4.
    const int c = (tag - kCellBase) / 1000, p = (tag - kCellBase) % 1000;
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    if (!creators || c >= creators->creatorCount() || p >= creators->numParams(c)) return PartOutcome::End;
    const CreatorParamDef def = creators->tableEntry(creators->paramGroup(c, p), creators->paramIndexInGroup(c, p));
    double v1 = v, v2 = 0.0;
    if (def.kind == kCreatorParamFloat) {
        // The control's position becomes a value between the parameter's limits by its own law.
        // Kinds other than float and ratio take v as it is.
        v1 = ParameterLaws::toValue(def.valueLaw, def.min.floatValue, def.max.floatValue, float(v));
    } else if (def.kind == kCreatorParamRatio) {
        // Position 0 to 1 covers 2^-20 to 2^20 evenly in octaves: 0.5 gives 1, and 0.55 gives 2^2
        // = 4. The ratio is passed as this number over 1.
        v1 = std::exp2((2.0 * v - 1.0) * 20.0);
        v2 = 1.0;
    }
    apply(tag, v1, v2);
    return PartOutcome::End;
}

PartOutcome GeneratorControls::menuButton(int tag, double, WorkerHold& hold) {
    const int c = (tag - kMenuBase) / 1000, p = (tag - kMenuBase) % 1000;
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kScaleCreatorParamMenu"));
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    if (!menu || !creators || c >= creators->creatorCount()) return PartOutcome::End;
    // Must be set before the menu opens, since the choice comes back with the menu's tag and no
    // trace of the parameter. Button 1003004 notes cell 103004.
    ed_.gestures().creatorParamMenuTag = kCellBase + 1000 * c + p;
    MenuSink sink(menu);
    creators->buildParamMenu(c, p, &sink);
    hold.release();
    ed_.popupMenuAtMouse(menu);
    return PartOutcome::End;
}

PartOutcome GeneratorControls::arrows(int tag, double v, WorkerHold&) {
    const int direction = int(v);
    // Each path through this handler answers Forward, whether or not a step was made.
    if (direction != -1 && direction != -2) return PartOutcome::Forward;
    const int c = (tag - kArrowBase) / 1000, p = (tag - kArrowBase) % 1000;
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    if (!creators || c >= creators->creatorCount() || p >= creators->numParams(c)) return PartOutcome::Forward;
    const std::vector<std::string> titles = menuTitles(c, p);
    int cur;
    {
        // The lock covers only the reading of the value; it is gone before apply runs the
        // generator on a scale.
        ScaleRef scale = ed_.engine().scaleReads().getActiveScale();
        auto s = scale.lock();
        cur = s->creatorParamValue(creators->paramGroup(c, p), creators->paramIndexInGroup(c, p)).intValue;
    }
    int next;
    // Passes the cell's tag, not the arrow's, so the change is recorded against the parameter
    // itself.
    if (steppedValue(titles, cur, direction, next)) apply(kCellBase + 1000 * c + p, next, 0.0);
    return PartOutcome::Forward;
}

PartOutcome GeneratorControls::menuChoice(int, double v, WorkerHold&) {
    const int tag = ed_.gestures().creatorParamMenuTag;
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kScaleCreatorParamMenu"));
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    // The note is -1 until a menu button was used, and the range test turns that away.
    if (!menu || !creators || tag < kCellBase || tag >= kMenuBase) return PartOutcome::End;
    const int c = (tag - kCellBase) / 1000, p = (tag - kCellBase) % 1000;
    if (c >= creators->creatorCount() || p >= creators->numParams(c)) return PartOutcome::End;
    const CreatorParamDef def = creators->tableEntry(creators->paramGroup(c, p), creators->paramIndexInGroup(c, p));
    // The value is the number in the entry's title, not its position: choosing the third entry,
    // "12", sets 12.
    const char* title = menu->getEntry(long(v));
    double n;
    if (def.control != kCreatorControlMenu || !title || !readsAsNumber(title, n)) return PartOutcome::End;
    apply(tag, n, 0.0);
    return PartOutcome::End;
}

PartOutcome GeneratorControls::midiMenu(int, double v, WorkerHold& hold) {
    COptionMenu* menu = ed_.menus().staticMenu(guiTag("kScaleParamsMenu"));
    if (v == 0.0 || !menu) return PartOutcome::End;
    // The same menu object is used at each opening, so the old entries have to go before the
    // section is added.
    emptyMenu(menu);
    ed_.menus().addMidiMenuSection(menu, -1);
    hold.release();
    ed_.popupMenuAtMouse(menu);
    return PartOutcome::End;
}

} // namespace zirade
