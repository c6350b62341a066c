// Process-wide caches of the module's TrueType fonts (by name, case-sensitive)
// and bitmaps (by id). Filled and emptied on the host's main thread while
// editors are built and destroyed; read by drawing code. No lock.
#pragma once

#include "Libraries/Drawing/CDIB.h"

struct stbtt_fontinfo;
using TTFont = stbtt_fontinfo;

// The embedded resource of that name and type "TTF"; null when missing,
// empty or not a readable font (then nothing is cached).
const TTFont* getFont(const char* name);
// Null for id 0; otherwise a cached bitmap: the embedded PNG resource named
// after the id, or an empty bitmap when there is none.
CDIB* getBitmap(int id);
// Called by the module's last editor: frees both caches.
void releaseResourceCaches();
// Font metrics helpers.
float fontScaleForPixelHeight(const TTFont* font, float pixelHeight);
int fontAscent(const TTFont* font);
int fontDescent(const TTFont* font);
