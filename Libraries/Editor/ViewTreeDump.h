// Text dump of a view tree, one line per view in drawing order, two spaces per
// depth: "CLASS L T R B tag=N", then " hidden", " text=\"...\"" (text views)
// and " entries=N" (menus) where they apply. The container itself is not
// printed. UI thread, under the view lock.
#pragma once

#include <string>

namespace VSTGUI {
class CView;
class CViewContainer;
} // namespace VSTGUI

namespace viewdump {

// The class name of the view's dynamic type, without namespace.
std::string className(const VSTGUI::CView* view);
std::string dumpTree(const VSTGUI::CViewContainer* container);

} // namespace viewdump
