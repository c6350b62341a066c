/*
 * Adapts the framework editor to the probe plug-in. Building goes through createElement, which
 * supplies the preset menu and leaves other elements to the base class; postBuild then fills the
 * step menus, since a menu without entries cannot show a value. After that, showParameterValue
 * turns each parameter value into a menu entry or a field text.
 */
#include "tests/probe/ProbeEditor.h"

#include <cmath>
#include <cstring>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "tests/probe/ProbePlug.h"

using namespace VSTGUI;

ProbeEditor::ProbeEditor(ProbePlug* plug, const QuexEdConstants& constants) : QuexEd(plug, constants) {}

void ProbeEditor::install() {
    // The factory is static, so it must be set before the probe that should get this editor is
    // constructed.
    ProbePlug::editorFactory = [](ProbePlug* plug) { new ProbeEditor(plug); };
}

CView* ProbeEditor::createElement(const char* name, const CRect& rect, CControlListener* listener, int tag,
                                  CFrame* frm, const CPoint& offset, const CPoint& handleOffset, XmlAttributes attrs) {
    if (std::strcmp(name, "CPresetSubMenu") == 0) {
        auto* menu = new nQuexPresetSubMenu(rect, listener, tag, nullptr, 0);
        // The editor is told of the menu here as well as returning it to the builder as a view.
        setPresetMenu(menu);
        return menu;
    }
    return QuexEd::createElement(name, rect, listener, tag, frm, offset, handleOffset, attrs);
}

namespace {

// The built views are not listed yet when postBuild runs: walk the tree.
void fillStepMenus(const CViewContainer* box) {
    for (CView* v : box->getChildren()) {
        if (auto* menu = dynamic_cast<COptionMenu*>(v); menu && menu->getTag() == ProbePlug::kSteps) {
            addMenuEntries(menu, "0 steps\\n1 step\\n2 steps\\n3 steps\\n4 steps");
        } else if (auto* sub = dynamic_cast<CViewContainer*>(v)) {
            fillStepMenus(sub);
        }
    }
}

} // namespace

std::string ProbeEditor::getPresetRootFolder() const { return productFolder(getProductName()) + "Presets/"; }

void ProbeEditor::postBuild() {
    QuexEd::postBuild();
    if (frame) {
        fillStepMenus(frame);
    }
}

void ProbeEditor::showParameterValue(int32_t tag, float value) {
    QuexEd::showParameterValue(tag, value);
    // Several controls may share a tag: each index found is where the next search starts, and a
    // negative one ends the loop.
    for (int i = findTag(tag, -1); i >= 0; i = findTag(tag, i)) {
        CControl* c = getControl(i);
        if (auto* menu = dynamic_cast<COptionMenu*>(c)) {
            // The entries are the parameter's steps from its minimum; a stepped
            // law spreads n steps over [0, 1) (value / n), not value / (n - 1).
            PlugBase* p = plug();
            if (p && menu->getNbEntries() > 0) {
                // With a minimum of 1, a plain value of 2.9999 gives entry 2; rounding keeps float
                // error from selecting the entry below.
                menu->setCurrent(std::lround(p->normalizedToValue(tag, value) - p->getParameterMin(tag)));
            }
        } else if (auto* edit = dynamic_cast<CTextEdit*>(c)) {
            char text[256] = {};
            getParameterDisplay(tag, text, sizeof text, 0, -1);
            char label[256] = {};
            getParameterLabel(tag, label);
            std::string shown = text;
            // Trailing spaces go first, so "2000  " with label "Hz" reads "2000 Hz". An empty or
            // single-space label means no unit.
            while (!shown.empty() && shown.back() == ' ') {
                shown.pop_back();
            }
            if (*label && std::strcmp(label, " ") != 0) {
                shown += std::string(" ") + label;
            }
            edit->setText(shown.c_str());
        }
    }
}

void ProbeEditor::pushAllParameters() {
    if (!effect) {
        return;
    }
    for (int i = 0; i < ProbePlug::kParamCount; ++i) {
        setParameter(i, effect->getParameter(i));
    }
}
