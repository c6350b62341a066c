/*
 * Turns a tree of GUI views into text that can be compared or read. dumpTree starts the recursion
 * at depth 0, and dumpInto appends to one shared string, so a container's line comes directly
 * before the lines of its children. Type-specific fields are found by dynamic_cast on each view,
 * which makes their order in a line the order of the tests.
 */
#include "Libraries/Editor/ViewTreeDump.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/nPage.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/CTextEdit.h"

using namespace VSTGUI;

namespace viewdump {

std::string className(const CView* view) {
    const char* raw = typeid(*view).name();
    int status = 0;
    // With a null buffer __cxa_demangle allocates the result, so it is copied into name before the
    // free. On failure the raw name is used.
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : raw;
    std::free(demangled);
    // Cuts after the last "::", so "VSTGUI::CTextEdit" becomes "CTextEdit".
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

namespace {

void dumpInto(const CViewContainer* container, int depth, std::string& out) {
    for (const CView* v : container->getChildren()) {
        const CRect& r = v->getViewSize();
        char line[512];
        // The width argument pads an empty string: depth 2 gives four spaces. Views that are not
        // controls print tag=-1.
        std::snprintf(line, sizeof line, "%*s%s %g %g %g %g tag=%ld", depth * 2, "", className(v).c_str(),
                      double(r.left), double(r.top), double(r.right), double(r.bottom),
                      dynamic_cast<const CControl*>(v) ? dynamic_cast<const CControl*>(v)->getTag() : -1L);
        out += line;
        if (!v->isVisible()) {
            out += " hidden";
        }
        const char* text = nullptr;
        // The first matching cast wins, so at most one text field is printed.
        if (auto* e = dynamic_cast<const CTextEdit*>(v)) {
            text = e->getText();
        } else if (auto* l = dynamic_cast<const CTextLabel*>(v)) {
            text = l->getText();
        } else if (auto* s = dynamic_cast<const CStaticTextLabel*>(v)) {
            text = s->getText();
        }
        // A null text omits the field, while an empty one prints text="".
        if (text) {
            out += " text=\"";
            out += text;
            out += "\"";
        }
        if (auto* m = dynamic_cast<const COptionMenu*>(v)) {
            out += " entries=" + std::to_string(m->getNbEntries());
        }
        if (auto* m = dynamic_cast<const DynamicMenu*>(v)) {
            out += m->showTriangle ? " triangle" : " notriangle";
        }
        if (auto* b = dynamic_cast<const CTextValueButton*>(v)) {
            out += std::string(" on=\"") + b->stateText(true) + "\" off=\"" + b->stateText(false) + "\"";
        }
        if (auto* p = dynamic_cast<const nPage*>(v)) {
            if (p->isTransparentPage()) {
                out += " transparent";
            } else {
                // The colour as one word, alpha high and red low.
                const CColor c = p->getBackgroundColor();
                // The buffer can be reused because its earlier content is already in out. Alpha
                // 255, blue 16, green 32, red 48 print as 0xFF102030.
                std::snprintf(line, sizeof line, " fill=0x%08X",
                              (unsigned(c.alpha) << 24) | (unsigned(c.blue) << 16) | (unsigned(c.green) << 8) | c.red);
                out += line;
            }
        }
        out += "\n";
        if (auto* c = dynamic_cast<const CViewContainer*>(v)) {
            dumpInto(c, depth + 1, out);
        }
    }
}

} // namespace

std::string dumpTree(const CViewContainer* container) {
    std::string out;
    if (container) {
        dumpInto(container, 0, out);
    }
    return out;
}

} // namespace viewdump
