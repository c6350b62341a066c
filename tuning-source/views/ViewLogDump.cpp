/*
 * Walks a view tree depth first and appends a line for each view that keeps a call log. Views are
 * recognised by dynamic_cast, so unlogged ones are passed over but their children are still
 * visited.
 */
#include "tuning-source/views/ViewLogDump.h"

#include "Libraries/Widgets/iControl.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/views/ViewCallLog.h"

using namespace VSTGUI;

namespace zirade {

namespace {

void dumpInto(const CViewContainer* container, bool take, std::string& out) {
    for (const CView* v : container->getChildren()) {
        if (auto* logged = dynamic_cast<const LoggedView*>(v)) {
            // Stays -1 for a logged view that is neither kind of control.
            long tag = -1;
            if (const auto* control = dynamic_cast<const CControl*>(v)) tag = control->getTag();
            else if (const auto* face = dynamic_cast<const iControl*>(v)) tag = face->getTag();
            out += logged->viewClassName();
            out += " tag=" + std::to_string(tag) + ":";
            const std::vector<std::string> calls = take ? logged->callLog().take() : logged->callLog().calls();
            for (const std::string& c : calls) out += " " + c;
            out += "\n";
        }
        // A separate test, not an else: a logged container gets its own line first, then its
        // children's.
        if (auto* c = dynamic_cast<const CViewContainer*>(v)) dumpInto(c, take, out);
    }
}

} // namespace

std::string dumpViewLogs(const CViewContainer* root, bool take) {
    std::string out;
    if (root) dumpInto(root, take, out);
    return out;
}

} // namespace zirade
