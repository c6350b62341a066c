// The snapshot tool's draw script: one command per line, '#' comments, colours
// RRGGBBAA with straight alpha. Parsed up front; drawn by a view on the UI thread.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {
class CDrawContext;
}

struct DrawCommand {
    std::string op;           // canvas rect poly line rrect disc text label
    std::vector<double> nums; // numbers in order
    std::vector<uint32_t> colours;
    std::string font, text;
    int line = 0;
};

struct DrawScript {
    int width = 0, height = 0;
    std::vector<DrawCommand> commands;
};

// False with the failing line number (1-based) in errorLine.
bool parseDrawScript(const std::string& source, DrawScript& out, int& errorLine, std::string& message);
// Draws every command into the context (view units of the canvas).
void runDrawScript(const DrawScript& script, VSTGUI::CDrawContext* context);
// Built-in scenes ("shapes", "text"); empty when unknown.
std::string sceneScript(const std::string& name);
