// first-start --product NAME [--resources DIR]: runs the first-start update of
// the user's folders once, synchronously ("Sorvane MIDI Client": the client's
// variant). Prints "updated" or "up to date".
#include "tools/sorvane-probe/ProbeCommands.h"

#include <cstdio>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "platform/os/ModuleFolder.h"

namespace {

int firstStart(const std::vector<std::string>& args) {
    std::string product, resources = sorvane::module::resourcesFolder();
    bool ok = true;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--product" && i + 1 < args.size()) {
            product = args[++i];
        } else if (args[i] == "--resources" && i + 1 < args.size()) {
            resources = args[++i];
        } else {
            ok = false;
        }
    }
    if (!ok || product.empty()) {
        std::fprintf(stderr, "usage: sorvane-probe first-start --product NAME [--resources DIR]\n");
        return 2;
    }
    const FirstStartPlan plan = product == "Sorvane MIDI Client" ? midiClientPlan() : tuningSourcePlan(product);
    const bool due = plan.presetsFolder ? setupPresetFolders(resources)
                                        : updatePresetsAndResources(plan, kDataVersion, resources);
    std::printf("%s\n", due ? "updated" : "up to date");
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("first-start", "first-start --product NAME [--resources DIR]", firstStart);
