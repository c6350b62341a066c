// The editor's life with its processing object: host scans, the system's MIDI
// ports, and the first-start update its open starts.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/MidiPortSource.h"
#include "platform/vst3/ModuleThreads.h"

using namespace zirade;
using plugedtest::EditedPlug;

namespace {

// Returns 0 when the log file can't be opened, since the first getline then fails, so callers can
// take a difference even if no log exists yet.
int logLines() {
    std::ifstream in(debugLogPath());
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

// Turns debug logging on for one scope. Tests compare logLines() before and after a step, so the
// scope has to be open before the first count.
struct LogScope {
    LogScope() { setenv("SORVANE_DEBUG_LOG", "1", 1); }
    ~LogScope() { unsetenv("SORVANE_DEBUG_LOG"); }
};

// Replaces a process-wide maker for one test.
template <class T>
struct Replace {
    // The old value is copied into saved before the body overwrites the slot. Because locals are
    // destroyed in reverse order, a Replace declared before an EditedPlug stays in force until
    // that object is gone.
    Replace(T& slot, T value) : slot(slot), saved(slot) { slot = value; }
    ~Replace() { slot = saved; }
    T& slot;
    T saved;
};

// Polls for about 10 seconds at most (2000 rounds of 5 ms) and returns false if the state is still
// 1. Only 1 counts as running: an armed state (-1) ends the wait at once, just as 0 does.
bool waitForUpdateToEnd() {
    for (int i = 0; i < 2000 && presetUpdateState().load() == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return presetUpdateState().load() != 1;
}

} // namespace

TEST(PlugEdScan, ConstructionsOpenNothingThatOutlivesThem) {
    const char* display = std::getenv("DISPLAY");
    // The text is copied because unsetenv may invalidate the pointer from getenv; afterwards
    // display only tells whether the variable was set.
    const std::string savedDisplay = display ? display : "";
    unsetenv("DISPLAY");
    PlugEd::install();
    // One round first: process-wide timers and caches are made once.
    delete new Plug(nullptr);
    const int descriptors = plugedtest::openDescriptors();
    const int threadCount = plugedtest::threads();
    for (int i = 0; i < 100; ++i) {
        auto plug = std::make_unique<Plug>(nullptr);
        ASSERT_NE(dynamic_cast<PlugEd*>(plug->engineEditor()), nullptr) << "every object makes its editor";
        EXPECT_EQ(plug->getEditor(), dynamic_cast<PlugEd*>(plug->engineEditor())) << "and the host finds it";
    }
    // Each object of the loop died at the end of its round, so any surplus here is something a
    // construction left behind.
    EXPECT_EQ(plugedtest::openDescriptors(), descriptors);
    EXPECT_EQ(plugedtest::threads(), threadCount);

    auto plug = std::make_unique<Plug>(nullptr);
    auto* editor = dynamic_cast<PlugEd*>(plug->engineEditor());
    ASSERT_NE(editor, nullptr);
    std::vector<std::string> in, out;
    EXPECT_NO_THROW(in = editor->midiInputPortNames());
    EXPECT_NO_THROW(out = editor->midiOutputPortNames());
    // With a sequencer device the port names depend on the machine, so then only the absence of
    // exceptions is checked.
    if (!std::filesystem::exists("/dev/snd/seq")) {
        EXPECT_TRUE(in.empty());
        EXPECT_TRUE(out.empty());
    }
    plug.reset();
    Plug::setEditorFactory(nullptr);
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

namespace {

// Reports two ports but throws for the second, as if it went away between the count and the name
// query. The listing should keep "Port A" and skip the other.
struct FakePorts : MidiPortSource {
    unsigned int getPortCount() override { return 2; }
    std::string getPortName(unsigned int i) override {
        if (i == 1) throw std::runtime_error("port vanished");
        return "Port A";
    }
};

} // namespace

TEST(PlugEdPorts, EnumeratorsAreMadeOnceWhenFirstAskedFor) {
    struct Case {
        const char* name;
        PlugEd::PortSourceMaker maker;
        std::vector<std::string> names;
        int logLines; // both directions, asked twice each
        bool systemPorts = false;
    } cases[] = {
        {"back end missing",
         [](bool) -> std::unique_ptr<MidiPortSource> { throw std::runtime_error("no sequencer"); }, {}, 2},
        {"port vanishing while listed", [](bool) -> std::unique_ptr<MidiPortSource> {
             // Two directions asked twice make four listings, each logging the one vanished port:
             // 4 lines.
             return std::make_unique<FakePorts>();
         }, {"Port A"}, 4},
        // The MIDI port layer's own ports: ALSA without a sequencer device
        // throws from the constructors.
        {"ALSA without a sequencer", PlugEd::portSourceMaker, {}, 2, true},
    };
    LogScope logging;
    for (const Case& c : cases) {
        if (c.systemPorts && (std::getenv("SORVANE_MIDI_API") || access("/dev/snd/seq", F_OK) == 0)) {
            std::printf("%s: skipped, this machine has a MIDI system\n", c.name);
            continue;
        }
        // The counting lambda captures nothing, so it can reach only static variables. These keep
        // their values between cases and are therefore set again for each one.
        static int made;
        made = 0;
        static PlugEd::PortSourceMaker inner;
        // The case table copied the real maker before the replacement below, so the ALSA case
        // calls that maker and not the counting one.
        inner = c.maker;
        Replace<PlugEd::PortSourceMaker> maker(PlugEd::portSourceMaker, [](bool output) {
            ++made;
            return inner(output);
        });
        EditedPlug<> p;
        EXPECT_EQ(made, 0) << c.name << ": the constructor makes none";
        const int before = logLines();
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_EQ(p.editor->midiInputPortNames(), c.names) << c.name;
            EXPECT_EQ(p.editor->midiOutputPortNames(), c.names) << c.name;
        }
        // Holds for the throwing makers too: a failed attempt is remembered, and the second ask
        // does not try again.
        EXPECT_EQ(made, 2) << c.name << ": one per direction";
        // One line per missing back end; a vanishing port is logged per listing.
        EXPECT_EQ(logLines() - before, c.logLines) << c.name;
    }
}

TEST(PlugEdUpdate, OpeningWhileTheUpdateIsDoneStartsNothing) {
    EditedPlug<> p;
    // Must follow the construction, which arms the update by setting the state to -1.
    presetUpdateState().store(0);
    const size_t running = sorvane::ModuleThreads::runningCount();
    p.openHeadless(true);
    EXPECT_FALSE(p.editor->startedUpdate());
    EXPECT_EQ(presetUpdateState().load(), 0);
    EXPECT_EQ(sorvane::ModuleThreads::runningCount(), running);
}

TEST(PlugEdUpdate, TwoEditorsOpenedTogetherRunOneUpdate) {
    ASSERT_TRUE(waitForUpdateToEnd());
    presetUpdateState().store(0);
    EditedPlug<> a, b; // each construction arms the update
    EXPECT_EQ(presetUpdateState().load(), -1);
    a.openHeadless(true);
    b.openHeadless(true);
    // Exactly one of the two started it; which one does not matter.
    EXPECT_NE(a.editor->startedUpdate(), b.editor->startedUpdate());
    EXPECT_TRUE(waitForUpdateToEnd());
    EXPECT_EQ(presetUpdateState().load(), 0);
    sorvane::ModuleThreads::joinAll();
}

namespace {

std::atomic<bool> releaseUpdate{false};

// The real update behind a gate, so that it is surely running while the
// processing object goes.
bool gatedUpdate(const FirstStartPlan& plan, const std::string& resources) {
    // Only the caller that moves the state from armed (-1) to running (1) goes on; with 0 or 1 it
    // returns false and spawns nothing. The state is already 1 when this function returns.
    int expected = -1;
    if (!presetUpdateState().compare_exchange_strong(expected, 1)) return false;
    // Plan and resources are captured by copy because the thread may outlive the editor that
    // passed them.
    sorvane::ModuleThreads::spawn([plan, resources] {
        while (!releaseUpdate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        updatePresetsAndResources(plan, kDataVersion, resources);
        presetUpdateState().store(0);
    });
    return true;
}

} // namespace

TEST(PlugEdUpdate, ObjectDestroyedWhileTheUpdateRunsThenModuleExit) {
    ASSERT_TRUE(waitForUpdateToEnd());
    Replace<PlugEd::UpdateStarter> starter(PlugEd::updateStarter, &gatedUpdate);
    releaseUpdate = false;
    {
        EditedPlug<> p;
        p.openHeadless(true);
        ASSERT_TRUE(p.editor->startedUpdate());
    } // the destructor must not wait for the update
    // The gate is still closed, so a destructor that waited for the update would have hung before
    // this line.
    EXPECT_EQ(presetUpdateState().load(), 1);
    // The gate has to open before the join, which would otherwise wait forever on the polling
    // thread.
    releaseUpdate = true;
    sorvane::ModuleThreads::joinAll(); // what unloading the module does
    EXPECT_EQ(presetUpdateState().load(), 0);
    EXPECT_EQ(sorvane::ModuleThreads::runningCount(), 0u);
}

TEST(PlugEdUpdate, AnUpdateThatCannotStartLeavesTheEditorOpen) {
    ASSERT_TRUE(waitForUpdateToEnd());
    Replace<PlugEd::UpdateStarter> starter(PlugEd::updateStarter, [](const FirstStartPlan&, const std::string&) -> bool {
        int expected = -1;
        // Claims the running state before throwing, so the editor has to put it back to 0 itself.
        presetUpdateState().compare_exchange_strong(expected, 1);
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    LogScope logging;
    EditedPlug<> p;
    const int before = logLines();
    bool opened = false;
    EXPECT_NO_THROW(opened = p.editor->open(nullptr));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(p.editor->isClosed());
    EXPECT_FALSE(p.editor->startedUpdate());
    EXPECT_EQ(presetUpdateState().load(), 0) << "no update message forever";
    EXPECT_EQ(logLines() - before, 1);
}
