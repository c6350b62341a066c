// Gives the GUI layer's own controls (displays, labels, text fields, menus)
// their text through the embedded fonts. Installed once by an editor.
#pragma once

// font: the resource name; null uses "OpenSans-Regular".
void installGuiTextRenderer(const char* font = nullptr);
