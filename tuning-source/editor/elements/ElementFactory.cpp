// The tuning source's element names, compared without case in a fixed order;
// the first match builds. Views the editor addresses are kept in the child
// view record; tables are handed to the container built before them.
#include "tuning-source/editor/elements/ElementFactory.h"

#include <cstdlib>
#include <strings.h>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nToolTips.h"
#include "tuning-source/editor/elements/ElementNames.h"
#include "tuning-source/editor/elements/GeneratorSection.h"
#include "tuning-source/editor/elements/ElementColours.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/EditorFace.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepDragPage.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/MiddleBoxDragFrame.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/TuningLine.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;
using namespace zirade::elementcolours;

namespace zirade {

namespace {

// Each value is both the index of its name in kNames and the case that builds it in buildElement,
// so the order here and the order there must stay the same. kTuningTable is 2, for example, and
// kNames[2] is "TuningTable". kElementCount comes last and therefore equals the number of names.
enum Element {
    kScaleInfo,
    kTuningTableContainer,
    kTuningTable,
    kKeyboard,
    kLabelledKickButton,
    kTuningControlText,
    kDualTuningControlText,
    kConnectionInfoText,
    kMacroInfoText,
    kScaleListContainer,
    kScaleList,
    kMacroListContainer,
    kMacroList,
    kMacroStepListContainer,
    kMacroStepList,
    kMacroDiscreteListContainer,
    kMacroDiscreteList,
    kGeneratorListContainer,
    kGeneratorList,
    kPrimeTableContainer,
    kPrimeTable,
    kTuningLine,
    kLineGraph,
    kCircleGraph,
    kGraphTooltip,
    kTextDisplay,
    kCreatorSection,
    kCreatorTuningLine,
    kExportLocationTable,
    kMiddleBoxDragFrame,
    kMacroStepDragPage,
    kElementCount
};
// Ties the list to the count declared for other code: adding or removing an element without
// changing that constant stops the build.
static_assert(kElementCount == kTuningSourceElementCount);

// Position alone binds a name to its value, and the two can differ, as with kLabelledKickButton
// and "nTTLabelledKickButton2". A name too few would still compile and leave a null at the end,
// which findElement would hand to strcasecmp.
const char* const kNames[kElementCount] = {
    "ScaleInfo", "TuningTableContainer", "TuningTable", "Keyboard", "nTTLabelledKickButton2", "TuningControlText",
    "DualTuningControlText", "ConnectionInfoText", "MacroInfoText", "ScaleListContainer", "ScaleList",
    "MacroListContainer", "MacroList", "MacroStepListContainer", "MacroStepList", "MacroDiscreteListContainer",
    "MacroDiscreteList", "GeneratorListContainer", "GeneratorList", "PrimeTableContainer", "PrimeTable",
    "TuningLine", "LineGraph", "CircleGraph", "GraphTooltip", "TextDisplay", "ScaleCreatorControlSection",
    "ScaleCreatorTuningLine", "ExportLocationTable", "MiddleBoxDragFrame", "MacroStepDragPage",
};


// A layout colour 0xRRGGBB as an opaque drawing colour (the word 0xFFBBGGRR).
CColor opaqueFromLayout(uint32_t rgb) { return fromWord(layoutColourWord(rgb)); }

// Compares the whole name, not a prefix, so "scalelist" gives 10 and never stops at
// "ScaleListContainer". A null name has to leave before the loop because strcasecmp cannot take
// one; it gives -1 just like an unknown name.
int findElement(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kElementCount; ++i)
        if (strcasecmp(name, kNames[i]) == 0) return i;
    return -1;
}

} // namespace

// Swaps red and blue and sets the top byte to full alpha: 0x123456 becomes 0xFF563412. Bits above
// the lower 24 are masked away, so an alpha in the input has no effect.
uint32_t layoutColourWord(uint32_t rgb) {
    return 0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
}

// The index is an Element value; anything outside 0 to kElementCount - 1 gives null instead of
// reading past the table.
const char* elementName(int index) { return index >= 0 && index < kElementCount ? kNames[index] : nullptr; }

// Builds one view per call. What links the views of one layout is context.views, which has to be
// the same record from call to call: a container stores itself there and a later table or tooltip
// looks it up. Returns null for an unknown name, and for the creator section when there is no
// engine.
CView* buildElement(const ElementContext& context, const char* name, const CRect& rect, CControlListener* listener,
                    int tag, CFrame* frame, const XmlAttributes& attrs) {
    const int element = findElement(name);
    if (element < 0) return nullptr;

    // Stands in when the caller keeps no record, so the cases below can write to views without a
    // check. It ends with the call, so a table built later then finds no container and a tooltip
    // no graphs.
    ChildViews scratch;
    ChildViews& views = context.views ? *context.views : scratch;
    EngineFace* engine = context.engine;
    PlugEd* editor = context.editor;
    iWidgetEditor* we = widgetEditorOf(listener);
    const TTFont* font = getFont("Montserrat-Bold");
    // A missing attribute becomes an empty string, so the widgets get a valid pointer.
    auto text = [&](const char* key) -> const char* {
        const char* s = layoutattr::find(attrs, key);
        return s ? s : "";
    };
    auto integer = [&](const char* key) { return layoutattr::toInt(layoutattr::find(attrs, key)); };
    auto colour = [&](const char* key) { return layoutattr::toHex(layoutattr::find(attrs, key)); };
    // Takes the slot by reference so that the record holds the new container before the call
    // returns. Building the same container name again replaces the pointer, and later tables go to
    // the newer one.
    auto container = [&](nTableContainer*& slot) {
        slot = new nTableContainer(rect, frame, -1, listener, font, 25.0f, 4.0f, fromWord(kTableBand));
        return slot;
    };
    // A table goes to its container only when that container came first.
    auto handTo = [](nTableContainer* holder, nTable* table) {
        // Without a container the table is still returned, as a view of its own.
        if (holder) holder->setTable(table);
        return table;
    };

    switch (element) {
    case kScaleInfo: {
        ScaleInfoBox::ActiveScaleFn active;
        // Asks the engine for the active scale each time it is called instead of fixing it now, so
        // the engine has to outlive the view. Without an engine the function stays empty.
        if (engine) active = [engine] { return engine->scaleReads().getActiveScale(); };
        views.scaleInfoBox =
            new ScaleInfoBox(rect, frame, tag, integer("pagenumber"), listener, editor, engine, std::move(active), font);
        return views.scaleInfoBox;
    }
    case kTuningTableContainer:
        return container(views.tuningTableContainer);
    case kTuningTable:
        return handTo(views.tuningTableContainer, new TuningTable(rect, frame, tag, listener, editor, engine, font));
    case kKeyboard:
        views.keyboard = new Keyboard(rect, frame, tag, listener, engine, font);
        return views.keyboard;
    case kLabelledKickButton:
        return new nTTLabelledKickButton(rect, listener, tag, font, text("text"), widgets::largeFontSize,
                                         kLabel, text("label"), widgets::largeFontSize, kText, true);
    case kTuningControlText:
        return new nQuexTuningControlText(rect, listener, tag, frame, we, font, text("label"),
                                          float(integer("colonXPos")), 5, -1);
    case kDualTuningControlText: {
        long second = -1;
        if (const char* name2 = layoutattr::find(attrs, "tag2")) {
            second = long(TagDictionary::instance().indexOf(name2));
            // tag2 may be a dictionary name or a plain number. The dictionary goes first; only a
            // text it does not know that starts with a digit is read as a number, so an unlisted
            // "120" gives 120 while an unknown name stays negative.
            if (second < 0 && *name2 >= '0' && *name2 <= '9') second = std::strtol(name2, nullptr, 10);
        }
        auto* row = new nQuexTuningControlText(rect, listener, tag, frame, we, font, text("label"),
                                               float(integer("colonXPos")), 8, second);
        // The halves and drag speeds are set only if the row really made a dual control; otherwise
        // the row is kept as built.
        if (auto* dual = dynamic_cast<nDualCTuningTTText*>(row->getControl())) {
            if (dual->getFirst()) dual->getFirst()->setSplitNumber(false);
            if (dual->getSecond()) dual->getSecond()->setSplitNumber(true);
            // Read once, while building: a later change of the steps does not reach this row from
            // here.
            const TuningDragSteps steps = currentTuningDragSteps();
            dual->setDragSpeeds(steps.plain, steps.modifier);
        }
        // There is one slot, so with several dual rows the one built last is the one recorded.
        views.periodText = row;
        return row;
    }
    case kConnectionInfoText: {
        auto* line = new nToolTips(rect, tag, font, kLabel);
        line->setTextAlignment(1);
        line->setShowIcon(false);
        views.connectionStatusLine = line;
        return line;
    }
    case kMacroInfoText: {
        auto* line = new nToolTips(rect, tag, font, kGrey);
        line->setTextAlignment(0);
        line->setShowIcon(false);
        line->setTextSize(int(widgets::standardFontSize));
        views.macroInfoLine = line;
        return line;
    }
    case kScaleListContainer:
        return container(views.scaleListContainer);
    case kScaleList:
        return handTo(views.scaleListContainer, new views::ScaleList(rect, frame, tag, listener, editor, font, engine));
    case kMacroListContainer:
        return container(views.macroListContainer);
    case kMacroList:
        return handTo(views.macroListContainer, new MacroList(rect, frame, tag, listener, editor, font, engine));
    case kMacroStepListContainer:
        return container(views.macroStepListContainer);
    case kMacroStepList:
        return handTo(views.macroStepListContainer, new MacroStepList(rect, frame, tag, listener, editor, font, engine));
    case kMacroDiscreteListContainer:
        return container(views.macroDiscreteListContainer);
    case kMacroDiscreteList:
        // The same class as the macro step list; only the tag and the container tell the two
        // apart.
        return handTo(views.macroDiscreteListContainer,
                      new MacroStepList(rect, frame, tag, listener, editor, font, engine));
    case kGeneratorListContainer:
        return container(views.generatorListContainer);
    case kGeneratorList: {
        auto* table = new nLazyTable(rect, frame, tag, listener, we, font, 2048, 24, 2, 3, 0xFF0B1720);
        table->setHorizontalScrollEnabled(false);
        table->setMargins(8, 2, 8, 2);
        return handTo(views.generatorListContainer, table);
    }
    case kPrimeTableContainer:
        // This name fills the macro slot; setupPrimeTableContainer is not written by this
        // function.
        return container(views.macroPrimeTableContainer);
    case kPrimeTable:
        return handTo(views.macroPrimeTableContainer,
                      new PrimeTable(rect, frame, tag, listener, editor, font, 24, engine));
    case kTuningLine:
        views.tuningLine = new TuningLine(rect, listener, tag, font, engine, context.labelWidths);
        return views.tuningLine;
    case kLineGraph:
        views.lineGraph = new LineGraph(rect, listener, tag, font, engine, context.labelWidths, context.harmonics);
        // The editor listens to its views; its mouseover help keeps the tooltip strip meanwhile.
        if (auto* ed = dynamic_cast<QuexEd*>(listener))
            views.lineGraph->setHoverHelpPending([ed] { return ed->isHoverHelpPending(); });
        return views.lineGraph;
    case kCircleGraph:
        views.circleGraph = new CircleGraph(rect, listener, tag, font, engine, context.labelWidths, context.harmonics);
        return views.circleGraph;
    case kGraphTooltip: {
        auto* tooltip = new GraphTooltip(rect, frame, tag, listener, editor, font, engine, context.harmonics);
        views.graphTooltip = tooltip;
        // Links only graphs that already exist, and the graph cases do not look for a tooltip, so
        // a layout has to build the graphs before it.
        if (views.lineGraph) views.lineGraph->setTooltip(tooltip);
        if (views.circleGraph) views.circleGraph->setTooltip(tooltip);
        return tooltip;
    }
    case kTextDisplay:
        return new nTextDisplay(rect, tag, text("text"), font, float(integer("fontsize")), true, true, colour("col"));
    case kCreatorSection:
        if (!engine) return nullptr;
        return buildGeneratorSection(engine->readouts().getScaleCreators(), editor, we, rect, listener, frame, font);
    case kCreatorTuningLine: {
        auto* line = new TuningLine(rect, listener, tag, font, engine, context.labelWidths);
        // Has to come before the log is cleared, so that this call is not left in it.
        line->setEditable(false);
        line->callLog().clear(); // built that way, not an editor call
        views.creatorTuningLine = line;
        return line;
    }
    case kExportLocationTable:
        // No name in this list builds this container, so the table joins one only if other code
        // has filled the slot.
        return handTo(views.exportLocationContainer,
                      new ExportLocationTable(rect, frame, tag, listener, editor, font));
    case kMiddleBoxDragFrame: {
        auto* box = new MiddleBoxDragFrame(rect, frame, tag, opaqueFromLayout(colour("stroke")),
                                           opaqueFromLayout(colour("fill")), integer("flags"), integer("radius"), engine,
                                           listener);
        // The folder is looked up when the box asks, so a change after building is seen.
        box->setExportFolder([] { return getMidiExportFolder(); });
        return box;
    }
    case kMacroStepDragPage: {
        const uint32_t fill = colour("fill");
        // A fill of 0 means no background and gives a fully transparent colour, so plain black
        // cannot be asked for here; 0x000001 would be opaque. The drag frame above makes no such
        // exception and turns 0 into opaque black.
        const CColor c = fill ? opaqueFromLayout(fill) : CColor{0, 0, 0, 0};
        return new MacroStepDragPage(rect, frame, tag, integer("pagenumber"), c, engine, listener);
    }
    // Every current element has a case, so only a new value without one ends up here. The switch
    // runs on an int, so the compiler does not warn about the gap; the name would be found but
    // build nothing.
    default:
        return nullptr;
    }
}

} // namespace zirade
