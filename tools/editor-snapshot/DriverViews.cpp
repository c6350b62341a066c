/*
 * Reports as text which views a tuning editor holds on to. It first maps every view below the
 * frame by address, then looks up each pointer of the editor's record there, which gives class and
 * rectangle without knowing the pointer's type. The tables reached through containers take the
 * same path, followed by the graphs' tooltip links and the drag frames found in the map. An editor
 * of another kind, or one with no frame, gives the single line "views none".
 */
#include "tools/editor-snapshot/DriverViews.h"

#include <cstdio>
#include <map>

#include "Libraries/Editor/ViewTreeDump.h"
#include "platform/gui/CViewContainer.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MiddleBoxDragFrame.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

// Every view of the tree by the address of its whole object: the record's
// pointers are of view classes this tool does not include, and each points
// at a whole view.
void collect(const CViewContainer* c, std::map<const void*, const CView*>& into) {
    // Only views below c are entered, not c itself; a container is entered first and then searched
    // in turn.
    for (const CView* v : c->getChildren()) {
        // Casting to void yields the start of the most derived object, the one address add() can
        // look up whatever base the view was reached through.
        into[dynamic_cast<const void*>(v)] = v;
        if (auto* sub = dynamic_cast<const CViewContainer*>(v)) collect(sub, into);
    }
}

} // namespace

std::vector<std::string> childViewLines(QuexEd* editor) {
    auto* plugEd = dynamic_cast<zirade::PlugEd*>(editor);
    if (!plugEd || !plugEd->getFrame()) return {"views none"};
    std::map<const void*, const CView*> views;
    collect(plugEd->getFrame(), views);
    const zirade::ChildViews& v = plugEd->childViews();
    std::vector<std::string> out;
    // A null field gives no line, while a pointer the walk did not meet is reported as not in the
    // tree. Class and rectangle come from the map's view, since p has lost its type.
    auto add = [&](const char* field, const void* p) {
        if (!p) return;
        auto it = views.find(p);
        if (it == views.end()) {
            out.push_back(std::string(field) + " (not in the tree)");
            return;
        }
        const CRect r = frameRect(it->second);
        char line[256];
        // %g drops trailing zeros: an edge at 12.5 prints as 12.5, one at 100.0 as 100.
        std::snprintf(line, sizeof line, "%s %s %g %g %g %g", field, viewdump::className(it->second).c_str(),
                      double(r.left), double(r.top), double(r.right), double(r.bottom));
        out.push_back(line);
    };
    add("scaleInfoBox", v.scaleInfoBox);
    add("tuningTableContainer", v.tuningTableContainer);
    add("macroListContainer", v.macroListContainer);
    add("macroStepListContainer", v.macroStepListContainer);
    add("macroDiscreteListContainer", v.macroDiscreteListContainer);
    add("scaleListContainer", v.scaleListContainer);
    add("generatorListContainer", v.generatorListContainer);
    add("exportLocationContainer", v.exportLocationContainer);
    add("macroPrimeTableContainer", v.macroPrimeTableContainer);
    add("setupPrimeTableContainer", v.setupPrimeTableContainer);
    add("connectionStatusLine", v.connectionStatusLine);
    add("macroInfoLine", v.macroInfoLine);
    add("keyboard", v.keyboard);
    add("tuningLine", v.tuningLine);
    add("creatorTuningLine", v.creatorTuningLine);
    add("lineGraph", v.lineGraph);
    add("circleGraph", v.circleGraph);
    add("graphTooltip", v.graphTooltip);
    add("periodText", v.periodText);
    // The tables the editor reaches through their containers.
    add("scaleList()", plugEd->scaleList<nTable>());
    add("tuningTable()", plugEd->tuningTable<nTable>());
    add("macroList()", plugEd->macroList<nTable>());
    add("macroStepList()", plugEd->macroStepList<nTable>());
    add("macroDiscreteList()", plugEd->macroDiscreteList<nTable>());
    add("generatorList()", plugEd->generatorList<nTable>());
    add("exportLocationTable()", plugEd->exportLocationTable<nTable>());
    // The numbers in these two labels are fixed text and do not follow a change of the tag
    // constants.
    add("primeTable(818)", plugEd->primeTable<nTable>(zirade::tags::kGUIMacroPrimeTable));
    add("primeTable(819)", plugEd->primeTable<nTable>(zirade::tags::kGUISetupPrimeTable));
    // The graphs' link to the tooltip they feed.
    auto link = [&](const char* field, const zirade::GraphTooltip* tooltip) {
        // Null is tested first, so a graph without a tooltip reads "none" even when the record has
        // no tooltip either.
        out.push_back(std::string(field) + (!tooltip ? " none" : tooltip == v.graphTooltip ? " graphTooltip" : " other"));
    };
    if (v.lineGraph) link("lineGraph.tooltip", v.lineGraph->getTooltip());
    if (v.circleGraph) link("circleGraph.tooltip", v.circleGraph->getTooltip());
    // Views the editor does not keep, by their settings.
    for (const auto& entry : views) {
        if (auto* box = dynamic_cast<const zirade::MiddleBoxDragFrame*>(entry.second)) {
            const CColor c = box->getFill();
            char line[160];
            // The fill is packed as alpha, blue, green, red from the top byte down: alpha 255, red
            // 16, green 32, blue 48 prints 0xFF302010.
            std::snprintf(line, sizeof line, "MiddleBoxDragFrame radius=%d flags=%d fill=0x%08X", box->getRadius(),
                          box->getFlags(),
                          (unsigned(c.alpha) << 24) | (unsigned(c.blue) << 16) | (unsigned(c.green) << 8) | c.red);
            out.push_back(line);
        }
    }
    if (out.empty()) out.push_back("views none");
    return out;
}

} // namespace zdriver
