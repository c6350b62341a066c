/*
 * Checks which of a fixed list of widget classes the fixtures in a directory build. Each fixture
 * is loaded into a gallery of its own, drawn once, and its view tree walked for class names; these
 * are gathered into a map from class to fixtures. The report then follows the fixed list, not the
 * map, so a class that was built but isn't listed is not printed. Nothing is printed to stdout
 * until all the fixtures have loaded.
 */
#include "tools/widget-gallery/GalleryCoverage.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "tools/widget-gallery/Fixture.h"

using namespace VSTGUI;

namespace gallery {

// Concrete view classes only: mix-ins, interfaces, the bases nControl and
// LineFader (their constructors are protected), the message-only CTagUpdate
// and the editor's own iControlWrapper are not built by fixtures.
const std::vector<std::string>& libraryClasses() {
    // Names are matched as exact strings against what viewdump::className returns, and the report
    // keeps this order.
    static const std::vector<std::string> names = {
        "AccidentalSelector", "CBigLabel", "CDashSeparatedTextValueButton", "CEQText", "CGViewContainer",
        "CLineDial", "CMeterText", "CMovieButton3", "CMultiLineNameTTText", "CNameTTText", "CNoteTTText",
        "CParamName", "CPresetMenu", "CPresetSubMenu", "CStaticTextLabel", "CTTPresetMenu", "CTTText", "CText",
        "CTextValueButton", "CTextValueKickButton", "CTitleLabel", "CTuningTTText", "CVU", "CaliperSlider",
        "ControlBlock", "DynamicMenu", "FilterControlBlock", "FilterControlBlock2",
        "MidiPortSelectControl", "MidiPortSelectMenu", "MouseoverTooltip", "MuteButton", "QuexSelectorButtonStrip",
        "QuexTextLabel", "SLineFader", "SetupWindow", "SliderTooltip", "StepLabel", "TintableCaliperSlider",
        "UIPreferences", "nBypassButton", "nBypassOverlay", "nDarken", "nDragButton", "nDraggablePageTiled",
        "nDualCTTText", "nDualCTuningTTText", "nFader", "nFaderH", "nKickButton", "nLazyTable", "nLinkIconButton",
        "nLogo", "nOptionMenu", "nOptionMenuFilterSlope", "nPage", "nPageR", "nPageSelect", "nQuexControlText",
        "nQuexDualControlText", "nQuexPresetSubMenu", "nQuexTuningControlText", "nResizeBox", "nResizeBoxXY",
        "nSCListenSelector", "nScrollBox", "nSection", "nSectionLabel", "nSelector", "nSeparator", "nSnappedTTText",
        "nStrokedTTKickButton", "nStrokedTextValueButton", "nTTKickButton", "nTTLabelledKickButton", "nTable",
        "nTableContainer", "nTableHeading", "nTableInsert", "nTableRow", "nTextDisplay", "nTiled", "nToolTips",
        "nVerticalMarker", "roundEdgedFrame", "tiledButton", "tiledCopyToMenu", "tiledKickButton", "tiledMSButton",
        "tiledMenu", "tiledSCMenu", "tiledSOptionMenu"};
    return names;
}

namespace {

// Adds the class names of everything below c, but not of c itself. A frame-internal view is
// skipped along with its whole subtree, and the set folds repeats into one entry.
void collect(const CViewContainer* c, std::set<std::string>& out) {
    for (const CView* v : c->getChildren()) {
        if (isFrameInternal(v)) continue;
        out.insert(viewdump::className(v));
        if (auto* sub = dynamic_cast<const CViewContainer*>(v)) collect(sub, out);
        // A table's rows are its own, not children of the view tree.
        if (auto* t = dynamic_cast<const nTable*>(v))
            for (const nTableRow* row : t->getRows())
                if (row) {
                    out.insert(viewdump::className(row));
                    collect(row, out);
                }
    }
}

} // namespace

// Returns 0 when every listed class was built, 1 when at least one was not, and 2 when the
// directory or a fixture could not be read. A directory without fixtures gives 1, with " -" after
// each name.
int printCoverage(const std::string& dir) {
    std::vector<std::filesystem::path> fixtures;
    std::error_code ec;
    // If the directory can't be opened, the iterator starts at its end, so the loop does nothing
    // and ec is tested after it.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.path().extension() == ".fixture") fixtures.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
        return 2;
    }
    // Directory order is unspecified; sorting keeps the output the same between runs.
    std::sort(fixtures.begin(), fixtures.end());
    std::map<std::string, std::vector<std::string>> builtBy;
    for (const auto& path : fixtures) {
        Gallery g;
        if (!loadFixture(path.string(), g)) return 2;
        runPass(g); // tables make their rows when first drawn
        std::set<std::string> seen;
        collect(g.frame, seen);
        // Two CText views in a.fixture and one in b.fixture give the line "CText a b".
        for (const auto& name : seen) builtBy[name].push_back(path.stem().string());
    }
    int status = 0;
    for (const auto& name : libraryClasses()) {
        std::string line = name;
        auto it = builtBy.find(name);
        if (it == builtBy.end()) {
            line += " -";
            status = 1;
        } else {
            for (const auto& f : it->second) line += " " + f;
        }
        std::printf("%s\n", line.c_str());
    }
    return status;
}

} // namespace gallery
