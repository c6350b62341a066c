// Scale file import and export: frequencies FILE, export scl|kbm|tun IN OUT.
#include "tools/sorvane-probe/ProbeCommands.h"

#include "Libraries/Utils/Alerts.h"
#include "tuning-source/model/ScaleDefinition.h"
#include "tuning-source/model/ScaleFiles.h"

#include <cstdio>

using namespace zirade;

namespace {

// Imports path, or prints the queued alert text and returns false.
bool importOrReport(ScaleDefinition& def, const std::string& path, const char* command) {
    // The alert queue is shared by the whole process, so its size is noted first. Only an alert
    // added by this import may be reported as its reason.
    const size_t before = Alerts::instance().count();
    if (def.importFile(path))
        return true;
    const auto pending = Alerts::instance().pending();
    // A longer queue means the import gave its own reason, and the newest alert is the one shown.
    // With no new alert, the file type was not taken.
    if (pending.size() > before)
        std::fprintf(stderr, "%s\n", pending.back().second.c_str());
    else
        std::fprintf(stderr, "%s: %s is not a .scl or .tun file\n", command, path.c_str());
    return false;
}

int frequencies(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: sorvane-probe frequencies FILE\n");
        return 2;
    }
    ScaleDefinition def;
    if (!importOrReport(def, args[0], "frequencies"))
        return 1;
    // Seventeen significant digits are enough to read back the same double, so the output can be
    // compared exactly.
    for (int key = 0; key < kNumKeys; ++key)
        std::printf("%d %.17g\n", key, def.frequencies[key]);
    return 0;
}

int exportFile(const std::vector<std::string>& args) {
    // The format word is checked before IN is opened, so a wrong one costs no import and creates
    // no OUT. Usage errors return 2, failed imports and writes return 1.
    if (args.size() != 3 || (args[0] != "scl" && args[0] != "kbm" && args[0] != "tun")) {
        std::fprintf(stderr, "usage: sorvane-probe export scl|kbm|tun IN OUT\n");
        return 2;
    }
    ScaleDefinition def;
    if (!importOrReport(def, args[1], "export"))
        return 1;
    bool ok = false;
    // Unlike the other two writers, this one's result is compared with zero: nonzero counts as
    // success.
    if (args[0] == "scl")
        ok = def.writeSclFile(args[2]) != 0;
    else if (args[0] == "kbm")
        ok = def.writeKbmFile(args[2]);
    else
        ok = def.writeTunFile(args[2]);
    if (!ok) {
        std::fprintf(stderr, "export: cannot write %s\n", args[2].c_str());
        return 1;
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("frequencies", "FILE  (.scl with its .kbm beside it, or .tun: the 128 key frequencies)",
                      frequencies);
SORVANE_PROBE_COMMAND("export", "scl|kbm|tun IN OUT  (import IN, write OUT)", exportFile);
