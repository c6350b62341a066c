// A .scl import (file to definition, and file to Scale, with the 128 key
// frequencies) against its two parts in the same run: reading the file alone
// and computing the frequency table alone. Goal: import <= 1.2 x (read + table).
// The fixtures are written by this program into a scratch folder.
#include "libTun/CSCL_Import.h"
#include "libTun/CStringParser.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleDefinition.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Writes four small tunings as .scl files into a scratch folder and times the stages of importing
// them. The benchmark argument, 0 to 3, picks a fixture: fixtureName turns it into a name and
// scratch().path into a file path, and the first request for the folder creates and fills it. Four
// benchmarks time the read, the table and the two imports separately. The last one runs all four
// stages in every iteration and forms its ratios from the summed times.
struct Fixture {
    const char* name;
    std::string text;
};

// Pitch lines for an equal division of the period, in cents, with the period itself as the last
// line. For 31 notes of period 2.0 they run from 38.70968 to 1200.00000; for 13 notes of 3.0, from
// 146.30423 to 1901.95500.
std::string centsLines(int notes, double period) {
    std::string s;
    char line[64];
    for (int k = 1; k <= notes; ++k) {
        // The decimal point matters: the Scala format reads a pitch with a point as cents and one
        // without as a ratio, so 1200.00000 must not be shortened to 1200.
        std::snprintf(line, sizeof line, " %.5f\n", 1200.0 * std::log2(period) * k / notes);
        s += line;
    }
    return s;
}

// The position in this list is the benchmark argument, and the name doubles as the file name, so
// names must be unique.
std::vector<Fixture> makeFixtures() {
    std::vector<Fixture> f;
    // The count line must equal the number of pitch lines. The starting note 1/1 is implied by the
    // format and not listed, so twelve notes end with 2/1.
    f.push_back({"just12", "! just12.scl\n!\nJust intonation on C\n 12\n!\n 16/15\n 9/8\n 6/5\n 5/4\n 4/3\n"
                           " 45/32\n 3/2\n 8/5\n 5/3\n 9/5\n 15/8\n 2/1\n"});
    f.push_back({"penta5", "! penta5.scl\n!\nPentatonic\n 5\n!\n 9/8\n 5/4\n 3/2\n 5/3\n 2/1\n"});
    f.push_back({"edo31", "! edo31.scl\n!\n31 equal divisions of the octave\n 31\n!\n" + centsLines(31, 2.0)});
    // The header lines end in CR LF here, and the scale repeats at 3/1 instead of the octave.
    f.push_back({"bp13", "! bp13.scl\r\n!\r\nTritave in 13 steps\r\n 13\r\n!\r\n" + centsLines(13, 3.0)});
    return f;
}

class Scratch {
public:
    Scratch() {
        // mkdtemp replaces the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/sorvane-import-bench-XXXXXX";
        if (const char* d = ::mkdtemp(tmpl))
            dir_ = d;
        // Each temporary stream closes at the end of its statement, so a file is complete before
        // the next is written. Binary mode keeps the line endings as the fixture has them.
        for (const Fixture& fx : makeFixtures())
            std::ofstream(path(fx.name), std::ios::binary) << fx.text;
    }
    ~Scratch() {
        // With an error code remove_all reports a failure there, where the plain overload would
        // throw out of a destructor.
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name + ".scl"; }

private:
    std::string dir_;
};

// Built on the first call and shared by all benchmarks; its destructor removes the folder at
// program exit.
const Scratch& scratch() {
    static const Scratch s;
    return s;
}

const char* fixtureName(int i) {
    static const std::vector<Fixture> all = makeFixtures();
    return all[static_cast<size_t>(i)].name;
}

// Parser and importer are new on every call, so their construction and destruction count as part
// of the read.
bool readScl(const std::string& path) {
    TUN::CStringParser parser(path);
    TUN::CSCL_Import scl;
    return scl.readScl(parser);
}

// The definition the table benchmark recomputes: the fixture's own content.
ScaleDefinition importedOnce(const std::string& path) {
    ScaleDefinition d;
    // Without a loaded definition the table times would describe some other scale, so the program
    // stops.
    if (!d.importFile(path))
        std::abort();
    return d;
}

void BM_SclRead(benchmark::State& state) {
    const std::string path = scratch().path(fixtureName(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(readScl(path));
    state.SetLabel(fixtureName(static_cast<int>(state.range(0))));
}

void BM_FrequencyTable(benchmark::State& state) {
    ScaleDefinition d = importedOnce(scratch().path(fixtureName(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        d.computeFrequencies();
        benchmark::DoNotOptimize(d.frequencies.data());
    }
    state.SetLabel(fixtureName(static_cast<int>(state.range(0))));
}

void BM_ImportDefinition(benchmark::State& state) {
    const std::string path = scratch().path(fixtureName(static_cast<int>(state.range(0))));
    // One definition takes every import, so creating and destroying it stays out of the time.
    ScaleDefinition d;
    for (auto _ : state) {
        if (!d.importFile(path))
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(d.frequencies.data());
    }
    state.SetLabel(fixtureName(static_cast<int>(state.range(0))));
}

void BM_ImportScale(benchmark::State& state) {
    const std::string path = scratch().path(fixtureName(static_cast<int>(state.range(0))));
    Scale scale(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    // The scale itself is the lockable object. It is locked once for the whole run, outside the
    // timed loop.
    std::lock_guard<Scale> lock(scale);
    for (auto _ : state) {
        if (!scale.loadFromPath(path))
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(scale.frequencies().data());
    }
    state.SetLabel(fixtureName(static_cast<int>(state.range(0))));
}

// The three parts taken in turn in every iteration, so that a change in the
// machine's load reaches all of them alike; the counters are nanoseconds per
// operation and the ratios the goal is judged by.
void BM_ImportAgainstParts(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string path = scratch().path(fixtureName(static_cast<int>(state.range(0))));
    // The table has a definition of its own, so the imports below never replace the content it is
    // computed from.
    ScaleDefinition table = importedOnce(path);
    ScaleDefinition def;
    Scale scale(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    std::lock_guard<Scale> lock(scale);
    double read = 0, compute = 0, importDef = 0, importScale = 0;
    for (auto _ : state) {
        // Each time stamp ends one stage and starts the next, so no work falls between two stages.
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(readScl(path));
        const auto t1 = Clock::now();
        table.computeFrequencies();
        benchmark::DoNotOptimize(table.frequencies.data());
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(def.importFile(path));
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(scale.loadFromPath(path));
        const auto t4 = Clock::now();
        read += std::chrono::duration<double, std::nano>(t1 - t0).count();
        compute += std::chrono::duration<double, std::nano>(t2 - t1).count();
        importDef += std::chrono::duration<double, std::nano>(t3 - t2).count();
        importScale += std::chrono::duration<double, std::nano>(t4 - t3).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ns"] = read / n;
    state.counters["table_ns"] = compute / n;
    state.counters["importDef_ns"] = importDef / n;
    state.counters["importScale_ns"] = importScale / n;
    // The iteration count cancels out, so the sums are divided directly. With 30 us read, 10 us
    // table and 44 us import the ratio is 1.1, within the goal of 1.2.
    state.counters["defRatio"] = importDef / (read + compute);
    state.counters["scaleRatio"] = importScale / (read + compute);
    state.SetLabel(fixtureName(static_cast<int>(state.range(0))));
}

} // namespace

// DenseRange includes both ends, so 0 to 3 covers the four fixtures. A fifth needs the upper bound
// raised in all five registrations.
BENCHMARK(BM_SclRead)->DenseRange(0, 3);
BENCHMARK(BM_FrequencyTable)->DenseRange(0, 3);
BENCHMARK(BM_ImportDefinition)->DenseRange(0, 3);
BENCHMARK(BM_ImportScale)->DenseRange(0, 3);
BENCHMARK(BM_ImportAgainstParts)->DenseRange(0, 3)->MinTime(1.0);
