// The gallery's remaining library classes: the pixel-font controls, preset
// menus, kick and stroked buttons, overlays, grips, page kinds and frames,
// built with plain settings so that every class has a fixture.
// Fixture building runs on one thread under the frame's view lock.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/gui/CViewContainer.h"

namespace gallery {

struct Gallery;

// The keys of one of these classes (without the common ones), or empty when
// the name is not one of them.
std::vector<std::string> moreKeysOf(const std::string& name);
// Builds it; keys were checked against moreKeysOf.
VSTGUI::CView* buildMore(const std::string& name, const VSTGUI::CRect& r,
                         const std::map<std::string, std::string>& keys, Gallery& g);

} // namespace gallery
