// stats FILE [--no-prime-generators]: the statistics of an imported .scl or .tun scale.
#include "tools/sorvane-probe/ProbeCommands.h"

#include "Libraries/Utils/Alerts.h"
#include "tuning-source/model/ScaleDefinition.h"
#include "tuning-source/model/ScaleStats.h"

#include <cstdio>

using namespace zirade;

namespace {

int stats(const std::vector<std::string>& args) {
    // With two arguments the second must be the switch, since there is nothing else it could name.
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "--no-prime-generators")) {
        std::fprintf(stderr, "usage: sorvane-probe stats FILE [--no-prime-generators]\n");
        return 2;
    }
    ScaleDefinition def;
    // The size of the shared alert queue before the import tells a new alert from an older one. If
    // the import adds none, the general message about the file type is printed instead.
    const size_t before = Alerts::instance().count();
    if (!def.importFile(args[0])) {
        const auto pending = Alerts::instance().pending();
        if (pending.size() > before)
            std::fprintf(stderr, "%s\n", pending.back().second.c_str());
        else
            std::fprintf(stderr, "stats: %s is not a .scl or .tun file\n", args[0].c_str());
        return 1;
    }
    const StatsJob job = statsJobOf(def);
    ScaleStats analysis;
    // One argument means the switch is absent, so prime generators are on. This must be set before
    // the job runs, because the getters below read what that run produced.
    analysis.setPrimeGenerators(args.size() == 1);
    analysis.runJobNow(job);
    std::printf("primeLimit %d\n", analysis.getPrimeLimit());
    std::printf("maxVariety %d\n", analysis.getMaxVariety());
    std::printf("meanVariety %.17g\n", analysis.getMeanVariety());
    std::printf("propriety %d %s\n", analysis.getPropriety(), proprietyName(analysis.getPropriety()));
    std::vector<GeneratorStats> gens;
    analysis.getGenerators(gens);
    for (const GeneratorStats& g : gens) {
        // Each generator fills one line: the step spans follow on the same line, and the line
        // break comes after the last of them.
        std::printf("generator %.17g/%.17g maxSpan %d maxPrime %d stepSpans", g.num, g.den, g.maxSpan, g.maxPrime);
        for (int32_t s : g.stepSpans)
            std::printf(" %d", s);
        std::printf("\n");
    }
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("stats", "FILE [--no-prime-generators]  (prime limit, variety, propriety, generators)", stats);
