// Process-wide settings every widget reads: the modifier keys of the dragging
// widgets (written by the editor from the "ProTools Opt/Shift" preference) and
// the three text sizes. Written on the UI thread only.
#pragma once

namespace widgets {

extern long resetModifier; // a left click with it resets to the default (kControl)
extern long fineModifier;  // fine drags and wheel steps (kShift)
extern long altModifier;   // snap gesture, second reset key (kAlt)
// The ProTools layout swaps them: reset kAlt, fine kControl, alt kShift.
void setProToolsModifiers(bool on);

extern float smallFontSize;    // 10 until an editor is built, then 13
extern float standardFontSize; // 11, then 14
extern float largeFontSize;    // 12, then 15
extern unsigned char bitmapFillByte; // new offscreen bitmaps are cleared with it

} // namespace widgets
