// Seeded random sequences of edits on a headless tuning source with a grid
// double attached: valid and hostile entries of every kind the engine
// applies (drawnKinds), MIDI and grid events among them, with undo,
// redo and groups between them. After each drain the
// published table equals a recompute and every index names a scale;
// refused entries change nothing; undoable sequences undo and redo exactly.
// A failure prints its seed and the script that led to it.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tests/tuning-source/engine/EntryGenerators.h"
#include "tools/sorvane-probe/replay/ReplaySession.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

using namespace zirade;
using namespace enginetest;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

const std::string kFiles = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/editlog/replay/files";

uint32_t baseSeed() {
    if (const char* s = std::getenv("SORVANE_RANDOM_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
    return 20261214u;
}

// Sequences per test: a few seconds in every build; SORVANE_RANDOM_SEQUENCES asks for more.
int sequenceCount(int plain, int sanitized) {
    if (const char* s = std::getenv("SORVANE_RANDOM_SEQUENCES")) return std::max(1, std::atoi(s));
    return kSanitized ? sanitized : plain;
}

// followMorph: the reference may follow the morph scale (-2). A change of
// the active scale resets that link, and the reset is no undoable step.
std::string randomState(std::mt19937& rng, bool followMorph = true) {
    const int n = std::uniform_int_distribution<int>(2, 5)(rng);
    std::string text = stateWithScales(n, "r");
    text.pop_back();
    const int active = std::uniform_int_distribution<int>(0, n - 1)(rng);
    const int morph = std::uniform_int_distribution<int>(0, n - 1)(rng);
    const int ref = std::uniform_int_distribution<int>(followMorph ? -2 : -1, n - 1)(rng);
    return text + ",\"refScaleIndex\":" + std::to_string(ref) + ",\"presets\":[{\"name\":\"None\",\"parameters\":{\"kScale\":" +
           std::to_string(active / 128.0) + ",\"kMorphScale\":" + std::to_string(morph / 128.0) + "}}]}";
}

// Every index names a scale, unless the list is empty. A negative index,
// which a selection entry may store, names none: lookups answer the default
// scale (the reference's -2 follows the morph scale).
std::string indexProblem(Plug& plug) {
    const int n = plug.getNumScales();
    if (n == 0) return "";
    const int active = plug.getActiveScaleIndex(), morph = plug.getMorphScaleIndex(), ref = plug.getRefScaleSetting();
    if (active >= n) return "active index " + std::to_string(active) + " of " + std::to_string(n);
    if (morph >= n) return "morph index " + std::to_string(morph) + " of " + std::to_string(n);
    if (ref >= n) return "reference index " + std::to_string(ref) + " of " + std::to_string(n);
    return "";
}

class RandomEdits : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(productFolder()); }

    // Runs a line, appending it to the script shown on failure.
    void run(ReplaySession& session, const std::string& line) {
        script_ << line << "\n";
        std::string error;
        ASSERT_TRUE(session.runLine(line, error)) << error << "\n" << line;
    }
    void drainAndCheck(ReplaySession& session) {
        run(session, "{\"op\":\"drain\"}");
        const std::string published = session.checkPublished();
        ASSERT_TRUE(published.empty()) << published;
        const std::string index = indexProblem(session.plug());
        ASSERT_TRUE(index.empty()) << index;
    }
    std::string script() const { return script_.str(); }
    void newScript() { script_.str(""); }

    // Prints the seed and the script that failed, once the sequence ends.
    struct ScriptOnFailure {
        const RandomEdits& test;
        uint32_t seed;
        ~ScriptOnFailure() {
            if (::testing::Test::HasFailure())
                std::cerr << "failed with seed " << seed << " (rerun with SORVANE_RANDOM_SEED); script:\n"
                          << test.script();
        }
    };

    std::ostringstream script_;
};

// A kind given a generator is drawn, and a drawn kind has a generator.
TEST(RandomEditKinds, EveryKindWithAGeneratorIsDrawn) {
    std::map<int, int> weights;
    for (const DrawnKind& k : drawnKinds()) weights[k.kind] = k.hostile;
    for (const auto& [kind, generator] : entryGenerators()) EXPECT_GT(weights[kind], 0) << "kind " << kind;
    for (const DrawnKind& k : drawnKinds()) EXPECT_EQ(entryGenerators().count(k.kind), 1u) << "kind " << k.kind;
}

TEST_F(RandomEdits, HostileSequencesKeepTheEngineConsistent) {
    const int sequences = sequenceCount(2000, 600);
    ReplaySession session;
    const std::vector<int> kinds = kindBag(false);
    std::map<int, int> drawn;
    for (int s = 0; s < sequences; ++s) {
        const uint32_t seed = baseSeed() + static_cast<uint32_t>(s);
        std::mt19937 rng(seed);
        newScript();
        std::string error;
        const std::string state = randomState(rng);
        script_ << "# state: " << state << "\n";
        // A load keeps what a scale's JSON leaves out: fresh scales for each sequence.
        ASSERT_TRUE(session.loadState("{\"scaleList\":[]}", error)) << error;
        ASSERT_TRUE(session.loadState(state, error)) << error;
        session.markStart();
        const ScriptOnFailure shown{*this, seed};
        {
            GeneratorContext g{rng, session.plug().getNumScales(), true, false, kFiles};
            ASSERT_NO_FATAL_FAILURE(run(session, gridDoubleLine(g)));
        }
        bool groupOpen = false;
        for (int step = 0; step < 14; ++step) {
            GeneratorContext g{rng, session.plug().getNumScales(), true, false, kFiles};
            const int roll = g.pick(0, 99);
            if (roll < 60) {
                const int kind = kinds[static_cast<size_t>(g.pick(0, static_cast<int>(kinds.size()) - 1))];
                ++drawn[kind];
                ASSERT_NO_FATAL_FAILURE(run(session, entryGenerators().at(kind)(g)));
            } else if (roll < 72) {
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"undo\"}"));
            } else if (roll < 80) {
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"redo\"}"));
            } else if (roll < 86) {
                ASSERT_NO_FATAL_FAILURE(run(session, groupOpen ? "{\"op\":\"group-end\"}" : "{\"op\":\"group-start\"}"));
                groupOpen = !groupOpen;
            } else {
                ASSERT_NO_FATAL_FAILURE(drainAndCheck(session));
            }
        }
        if (groupOpen) {
            ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"group-end\"}"));
        }
        ASSERT_NO_FATAL_FAILURE(drainAndCheck(session));

        // Now and then an entry that must be refused: no change, nothing stored or forwarded.
        if (s % 5 == 0) {
            const auto refused = refusedEntries(session.plug().getNumScales());
            const std::string line = refused[static_cast<size_t>(s / 5) % refused.size()];
            const std::string before = session.stateText();
            const size_t undo = session.undoSize(), redo = session.redoSize();
            const size_t forwarded = session.editor().forwarded().size();
            ASSERT_NO_FATAL_FAILURE(run(session, line));
            ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
            EXPECT_EQ(session.stateText(), before) << line;
            EXPECT_EQ(session.undoSize(), undo) << line;
            // The edit log empties the redo stack for any new undoable edit, applied or not.
            EXPECT_LE(session.redoSize(), redo) << line;
            EXPECT_EQ(session.editor().forwarded().size(), forwarded) << line;
        }
        if (HasFailure()) return;
    }
    // A full run draws every kind a few hundred steps apart at the least.
    if (sequences >= 500) {
        for (const DrawnKind& k : drawnKinds()) {
            if (k.hostile) {
                EXPECT_GE(drawn[k.kind], sequences / 100) << "kind " << k.kind;
            }
        }
    }
}

TEST_F(RandomEdits, UndoableSequencesUndoAndRedoExactly) {
    const int sequences = sequenceCount(200, 60);
    ReplaySession session;
    const std::vector<int> kinds = kindBag(true);
    for (int s = 0; s < sequences; ++s) {
        const uint32_t seed = baseSeed() + 100000u + static_cast<uint32_t>(s);
        std::mt19937 rng(seed);
        newScript();
        std::string error;
        const std::string state = randomState(rng, false);
        script_ << "# state: " << state << "\n";
        // A load keeps what a scale's JSON leaves out: fresh scales for each sequence.
        ASSERT_TRUE(session.loadState("{\"scaleList\":[]}", error)) << error;
        ASSERT_TRUE(session.loadState(state, error)) << error;
        session.markStart();
        const std::string afterLoad = session.stateText();
        const ScriptOnFailure shown{*this, seed};
        {
            GeneratorContext g{rng, session.plug().getNumScales(), false, true, kFiles};
            ASSERT_NO_FATAL_FAILURE(run(session, gridDoubleLine(g)));
        }
        for (int step = 0; step < 10; ++step) {
            GeneratorContext g{rng, session.plug().getNumScales(), false, true, kFiles};
            const int roll = g.pick(0, 99);
            if (roll < 65) {
                const int kind = kinds[static_cast<size_t>(g.pick(0, static_cast<int>(kinds.size()) - 1))];
                ASSERT_NO_FATAL_FAILURE(run(session, entryGenerators().at(kind)(g)));
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
            } else if (roll < 80) {
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"undo\"}"));
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
            } else if (roll < 90) {
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"redo\"}"));
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
            } else {
                // A group of two edits.
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"group-start\"}"));
                for (int i = 0; i < 2; ++i) {
                    GeneratorContext inner{rng, session.plug().getNumScales(), false, true, kFiles};
                    ASSERT_NO_FATAL_FAILURE(run(session, entryGenerators().at(8)(inner)));
                    ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
                }
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"group-end\"}"));
                ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
            }
        }
        // The script's end state is the top of its history.
        while (session.redoSize() > 0) {
            ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"redo\"}"));
            ASSERT_NO_FATAL_FAILURE(run(session, "{\"op\":\"drain\"}"));
        }
        const std::string afterScript = session.stateText();
        const std::string failure = session.checkUndoRoundTrip(afterLoad, afterScript);
        ASSERT_TRUE(failure.empty()) << failure;
        ASSERT_TRUE(session.checkPublished().empty());
    }
}

} // namespace
