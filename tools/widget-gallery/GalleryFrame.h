// The gallery's frame on either back end: the software frame, or the OpenGL
// frame on a headless EGL surface whose frames the gallery steps itself
// (no render thread). Drawing passes, pictures and statistics for both.
// One thread (the gallery's), under the frame's view lock where needed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/CFrame.h"

namespace gallery {

struct Gallery;

struct FrameChoice {
    bool gl = false;  // asked for OpenGL
    float scale = 1;  // device pixels per view unit: the picture's scale, the OpenGL frame's zoom
    bool window = false; // in an X11 window (software), driven through XTest
};

// The frame of the fixture's size; OpenGL falls back to software (with a note
// on stderr) when no headless surface can start.
VSTGUI::CFrame* makeGalleryFrame(Gallery& g, float width, float height);
// True when the frame draws through OpenGL.
bool drawsWithGL(const Gallery& g);
// The frame's own root view (the OpenGL frame's render view is not a widget).
bool isFrameInternal(const VSTGUI::CView* v);
// Queued UI work, the UI tick, then a drawing pass (software: the dirty
// region; OpenGL: one frame).
void runPass(Gallery& g);
// Script coordinates (view units) to the frame's event coordinates.
VSTGUI::CPoint toFrameEvent(const Gallery& g, const VSTGUI::CPoint& p);
// Writes the picture the frame shows now at the chosen scale.
bool writeGalleryPng(Gallery& g, const std::string& path);
// "backend", "frames", render times, "scale", "window WxH", "views", "passes".
void printStats(const Gallery& g);

} // namespace gallery
