/*
 * Ends a request for the manual in one of two ways: the file is shown, or an alert names its path.
 */
#include "Libraries/Editor/ManualHelp.h"

#include "Libraries/Utils/Alerts.h"

bool readManual(const std::string& product, const std::string& found, const std::string& expected,
                const std::function<bool(const std::string&)>& open) {
    if (found.empty()) {
        Alerts::instance().add(product, "The manual was not found. It belongs at:\n" + expected);
        return false;
    }
    // An empty function would throw if called, so it counts as a failed opener.
    if (open && open(found)) return true;
    Alerts::instance().add(product, "The manual could not be opened: no program to open it was found "
                                    "(xdg-open, from xdg-utils). The manual is at:\n" + found);
    return false;
}
