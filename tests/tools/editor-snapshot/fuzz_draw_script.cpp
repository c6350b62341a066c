// Draw scripts of any bytes: parsed, and drawn when the canvas is small.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "tools/editor-snapshot/DrawScript.h"

// Input that fails to parse ends the run early, as does a script over 128 on a side or 64
// commands. Drawing at scales 1 and 2 therefore needs a bitmap of at most 256 x 256.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string source(reinterpret_cast<const char*>(data), size);
    DrawScript script;
    int line = 0;
    std::string message;
    if (!parseDrawScript(source, script, line, message)) return 0;
    if (script.width > 128 || script.height > 128 || script.commands.size() > 64) return 0;
    for (float scale : {1.0f, 2.0f}) {
        VSTGUI::CBitmap target(int(float(script.width) * scale), int(float(script.height) * scale));
        VSTGUI::CDrawContext ctx(target, scale);
        runDrawScript(script, &ctx);
    }
    return 0;
}
