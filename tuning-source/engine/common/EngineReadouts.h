// What the engine computed or keeps besides the scales, as the editor reads
// it: the global macros, a macro's ratio settings and prime rows, the
// generators, the learn target, the last tuning's factors, the statistics
// and the master role. Copies, or calls that lock inside; any thread.
#pragma once

#include "tuning-source/engine/common/DegreeFactors.h"
#include "tuning-source/macros/MacroListRef.h"
#include "tuning-source/model/GeneratorStats.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"

#include <memory>
#include <optional>
#include <vector>

namespace zirade {

class EngineEditor;
class Macros;
class ScaleCreators;
struct StatsJob;

class EngineReadouts {
public:
    virtual ~EngineReadouts() = default;

    // The global macro list, reached through its lock.
    virtual MacroListRef globalMacroList() = 0;
    LockedMacros lockGlobalMacros() { return globalMacroList().lock(); }
    // A macro's ratio setting for a GUI tag (scale -1 or beyond the list: the active scale).
    virtual std::optional<Ratio> getMacroInterval(int combinedMacro, int tag, int scale) = 0;
    // Prime-table rows by GUI tag: a macro's (combined index) or the global table's.
    virtual std::optional<std::vector<PrimeExponentRange>> getPrimeTableRows(int tag, int combinedMacro) = 0;
    virtual int getMacroLearnTarget() const = 0;
    // Whether the editor shows the active scale's macros (the engine's view of it).
    virtual bool editorShowsScaleMacros() const = 0;
    // The scale generators (their table is fixed once built).
    virtual ScaleCreators& getScaleCreators() = 0;

    // ---- the last tuning update ----
    virtual DegreeFactors degreeFactors() const = 0;
    virtual double getPairTableProduct(int degree) const = 0;
    virtual void copyCurrentTuning(double out[128]) const = 0;

    // ---- statistics (never wait) ----
    virtual bool isStatisticsBusy() const = 0;
    // A copy of the generators; false while a calculation runs.
    virtual bool getGenerators(std::vector<GeneratorStats>& out) = 0;
    // Hands a scale to the statistics worker; a newer job replaces one still waiting.
    virtual void postStatisticsJob(std::unique_ptr<StatsJob> job) = 0;

    virtual bool isRegisteredMaster() const = 0;
    // True once a grid controller found no MIDI system (no ALSA sequencer).
    virtual bool gridMidiSystemMissing() const { return false; }
    // The editor the engine made (null without one).
    virtual EngineEditor* engineEditor() const = 0;
};

} // namespace zirade
