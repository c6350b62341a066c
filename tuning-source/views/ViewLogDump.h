// The call logs of every logged view under a container, one line per view in
// drawing order: "CLASS tag=N: call call ...". For tests and the editor
// driver. UI thread, under the view lock.
#pragma once

#include <string>

namespace VSTGUI {
class CViewContainer;
}

namespace zirade {

// take: empty each log after reading it, so the next dump shows only new calls.
std::string dumpViewLogs(const VSTGUI::CViewContainer* root, bool take);

} // namespace zirade
