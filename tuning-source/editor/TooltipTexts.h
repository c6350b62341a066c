// The help texts of the tuning source's controls: the rules that map a tag
// to its text (step cells by the active scale's size, list rows, macro
// parameters, generator cells, preference items) and the table of fixed
// texts. Pure functions on what the caller reads; any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

class GlobalPreferences;

namespace zirade {

struct TooltipSources {
    int stepCount = 0; // steps of the active scale, the period counted
    // The help text of parameter p of generator c; null when there is none.
    std::function<const std::string*(int c, int p)> generatorHelp;
    const GlobalPreferences* prefs = nullptr;
    int firstPreferenceTag = 50000;
};

// The fixed text of a tag, or "" for a tag the table lacks.
const char* fixedTooltipText(int tag);
// What the strip shows for a tag; nullopt: the strip keeps its text.
std::optional<std::string> tooltipText(int tag, const TooltipSources& sources);

} // namespace zirade
