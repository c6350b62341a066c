// The gallery's containers: pages, scroll boxes, tables (row and lazy) and
// table containers; the `column` lines that give a table its columns; what the
// dump adds for tables and rows; scroll requests from a second thread.
// Fixture building and the dump run on one thread under the frame's view lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gui/CViewContainer.h"

namespace gallery {

struct Gallery;

// The keys of a container class (without the common ones), or empty when the
// name is not one of them.
std::vector<std::string> containerKeysOf(const std::string& name);
// Builds the container; keys were checked against containerKeysOf.
VSTGUI::CView* buildContainer(const std::string& name, const VSTGUI::CRect& r,
                              const std::map<std::string, std::string>& keys, Gallery& g);
// After the view joined its parent: a table inside a table container becomes
// the container's table.
void containerPlaced(VSTGUI::CView* view, VSTGUI::CViewContainer* parent);

// The keys of a `column KIND X W key=value…` line.
std::vector<std::string> columnKeys();
// Adds the column of such a line (words from KIND on) to the table `parent`;
// with heading= and a table container around the table, with its heading.
bool addColumn(const std::vector<std::string>& words, VSTGUI::CViewContainer* parent, std::string& error);

// " row=N", and " selected" when selected, for a row; " sel=R,R… anchor=A
// scroll=X,Y" for a table.
std::string dumpSuffix(const VSTGUI::CView* v);
// `scroll NAME x|y F`: the request comes from another thread, as the editor's
// workers send theirs. False when the view does not scroll.
bool scrollFromOtherThread(VSTGUI::CView* v, char axis, float fraction);

} // namespace gallery
