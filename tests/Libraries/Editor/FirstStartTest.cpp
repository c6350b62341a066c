/*
 * Runs the first-start update of presets and preferences in a throwaway home folder and checks the
 * resulting files and stored values. The fixture points the environment at a temp folder; a test
 * then seeds older folders or a stored VersionNumber, starts the update and compares files by
 * their text. A stored version below 110, none at all or one that is not a number makes the update
 * due, while 110 does not. The update is reached through run(), through setupPresetFolders() for
 * the client, or on a thread that must be joined before its files are read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/vst3/ModuleThreads.h"

namespace fs = std::filesystem;

namespace {

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart. An id can come
        // round again, so leftovers under the same name are removed before the folders are made.
        root = fs::temp_directory_path() / ("sorvane_firststart_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "Documents");
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
            // The old text is copied before the setenv calls below, which may invalidate the
            // pointer getenv returned. nullopt marks a variable that was not set at all, so
            // TearDown can unset it instead of leaving it empty.
            const char* old = std::getenv(v);
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        suite = root / "Documents" / "QuexSound";
        resources = root / "Resources";
        // One preset lies at the top and one in a subfolder, so the tests can tell a recursive
        // copy from a flat one.
        fs::create_directories(resources / "Factory Presets" / "Bank");
        put(resources / "Factory Presets" / "f.VaruriDedevu", "factory");
        put(resources / "Factory Presets" / "Bank" / "g.VaruriDedevu", "bank");
        resetPresetFolderForTests();
    }
    void TearDown() override {
        // Joining comes first: an update thread still running could otherwise write into root
        // during its removal, or read the environment while it is being changed.
        sorvane::ModuleThreads::joinAll();
        for (auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        resetPresetFolderForTests();
        fs::remove_all(root);
    }
    static void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // A missing file reads as an empty text, so comparing with a non-empty text also proves that
    // the file exists.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // "(none)" keeps a value that could not be read apart from one stored as an empty text.
    static std::string stored(const std::string& product, const char* name) {
        std::string v;
        return readRegistryValue(productPreferenceKey(product), name, v) ? v : "(none)";
    }
    // The result tells whether the update was due, not whether anything happened: a run that
    // returns false still rewrites the version and raises the rebuild generation.
    bool run(const FirstStartPlan& plan = tuningSourcePlan()) {
        return updatePresetsAndResources(plan, kDataVersion, resources.string());
    }

    fs::path root, suite, resources;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

TEST_F(FirstStart, LegacyFolderIsRenamedAndItsFilesUpgraded) {
    // 100 is below 110, so the update is due and the older folder gets its turn.
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "VersionNumber", "100"));
    const fs::path old = suite / "SorvaneMaster";
    put(old / "a.SorvaneVaruriDedevu", "a");
    put(old / "Sub" / "m.SorvaneMasterMacroPreset", "macro");
    put(old / "Sub" / "r.SorvaneRoredoRuzodPreset", "roredo");
    put(old / "SorvaneMaster_Manual.pdf", "old manual");
    put(old / "QuexSound_Sorvane_Zirade_Manual.pdf", "manual");
    put(old / "x.SorvaneVaruriDedevu", "legacy x");
    put(old / "x.VaruriDedevu", "current x"); // the move would replace it: it stays as is
    // The suffix match minds upper and lower case: this file moves along with its folder but keeps
    // its name.
    put(old / "case.sorvanevaruridedevu", "case");
    // The counter belongs to the process, and updates in other tests raise it too, so the check
    // below is on the difference and not on a fixed number.
    const unsigned generation = presetRebuildGeneration().load();

    EXPECT_TRUE(run());
    const fs::path product = suite / "Sorvane Zirade";
    EXPECT_FALSE(fs::exists(old));
    EXPECT_EQ(read(product / "a.VaruriDedevu"), "a");
    EXPECT_EQ(read(product / "Sub" / "m.ZarireZuvaru"), "macro");
    EXPECT_EQ(read(product / "Sub" / "r.RoredoRuzod"), "roredo");
    EXPECT_FALSE(fs::exists(product / "SorvaneMaster_Manual.pdf"));
    EXPECT_FALSE(fs::exists(product / "QuexSound_Sorvane_Zirade_Manual.pdf"));
    EXPECT_EQ(read(product / "x.SorvaneVaruriDedevu"), "legacy x");
    EXPECT_EQ(read(product / "x.VaruriDedevu"), "current x");
    EXPECT_TRUE(fs::exists(product / "case.sorvanevaruridedevu"));
    EXPECT_EQ(read(product / "f.VaruriDedevu"), "factory");
    EXPECT_EQ(stored("Sorvane Zirade", "VersionNumber"), "110");
    EXPECT_EQ(presetRebuildGeneration().load(), generation + 1);
}

TEST_F(FirstStart, FreshStartThenASecondRunOnlyRewritesTheVersion) {
    EXPECT_TRUE(run());
    const fs::path product = suite / "Sorvane Zirade";
    EXPECT_EQ(read(product / "f.VaruriDedevu"), "factory");
    EXPECT_EQ(read(product / "Bank" / "g.VaruriDedevu"), "bank");
    // This edit shows whether the factory presets are copied again: a second copy would bring back
    // "factory".
    put(product / "f.VaruriDedevu", "edited by the user");
    // With its trailing space the value still counts as 110, so nothing is due. Finding "110"
    // without the space afterwards proves that the version was written again.
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "VersionNumber", "110 "));
    const unsigned generation = presetRebuildGeneration().load();
    EXPECT_FALSE(run());
    EXPECT_EQ(read(product / "f.VaruriDedevu"), "edited by the user");
    EXPECT_EQ(stored("Sorvane Zirade", "VersionNumber"), "110");
    EXPECT_EQ(presetRebuildGeneration().load(), generation + 1);

    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "VersionNumber", "abc"));
    EXPECT_TRUE(run()); // not a number: due again
}

// When the product folder already exists, the older one is neither renamed nor merged into it. Its
// file keeps both its place and its old suffix, although the update is due because no version is
// stored.
TEST_F(FirstStart, OldFolderBesideAnExistingProductFolderStays) {
    put(suite / "SorvaneMaster" / "a.SorvaneVaruriDedevu", "old");
    put(suite / "Sorvane Zirade" / "mine.VaruriDedevu", "mine");
    EXPECT_TRUE(run());
    EXPECT_EQ(read(suite / "SorvaneMaster" / "a.SorvaneVaruriDedevu"), "old");
    EXPECT_EQ(read(suite / "Sorvane Zirade" / "mine.VaruriDedevu"), "mine");
}

// The client's rules differ from those run() uses: factory presets go into a Presets subfolder,
// and the SorvaneVaruriDedevu suffix is not among those it upgrades, so that file moves with the
// folder under its old name.
TEST_F(FirstStart, TheClientsVariant) {
    put(suite / "SorvaneMIDIClient" / "p.SorvaneMIDIClientPreset", "p");
    put(suite / "SorvaneMIDIClient" / "SorvaneMIDIClient_Manual.pdf", "m");
    put(suite / "SorvaneMIDIClient" / "v.SorvaneVaruriDedevu", "not the client's");
    const fs::path product = suite / "Sorvane MIDI Client";
    EXPECT_TRUE(setupPresetFolders(resources.string()));
    EXPECT_EQ(stored("Sorvane MIDI Client", "Path"), product.string() + "/");
    EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), product.string() + "/Presets/");
    EXPECT_EQ(read(product / "p.MIDIClientPreset"), "p");
    EXPECT_FALSE(fs::exists(product / "SorvaneMIDIClient_Manual.pdf"));
    EXPECT_TRUE(fs::exists(product / "v.SorvaneVaruriDedevu"));
    EXPECT_EQ(read(product / "Presets" / "f.VaruriDedevu"), "factory");
    EXPECT_EQ(stored("Sorvane MIDI Client", "VersionNumber"), "110");

    // Fresh, with a stored preset folder kept as it is.
    fs::remove_all(suite);
    // The first half left 110 stored, which would make the next set-up not due; 1 makes it due
    // again.
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane MIDI Client"), "VersionNumber", "1"));
    const std::string elsewhere = (root / "elsewhere").string() + "/";
    ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Sorvane MIDI Client"), "PresetFolder", elsewhere.c_str()));
    EXPECT_TRUE(setupPresetFolders(resources.string()));
    // The default Presets folder is made even though the stored value points elsewhere and stays
    // that way.
    EXPECT_TRUE(fs::is_directory(product / "Presets"));
    EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), elsewhere);
}

TEST_F(FirstStart, ThreadArmedOnceOutlivesTheEditorAndRaisesEveryRebuild) {
    // The state lives outside the fixture, so it is set here instead of relying on what ran
    // before. Arming turns 0 into -1, and a start uses that up: of the two starts below the first
    // returns true and the second false.
    presetUpdateState() = 0;
    armPresetUpdate();
    EXPECT_EQ(presetUpdateState().load(), -1);
    auto* editor = new QuexEd(nullptr, kMidiClientEditor);
    ASSERT_TRUE(startPresetUpdateIfArmed(tuningSourcePlan(), resources.string()));
    EXPECT_FALSE(startPresetUpdateIfArmed(tuningSourcePlan(), resources.string()));
    armPresetUpdate(); // never re-arms a running update
    delete editor;     // while the thread may still run: it never touches the editor
    // Until the thread has ended, its files may be missing or half written, so the join has to
    // come before the checks.
    sorvane::ModuleThreads::joinAll();
    EXPECT_EQ(presetUpdateState().load(), 0);
    EXPECT_EQ(read(suite / "Sorvane Zirade" / "f.VaruriDedevu"), "factory");

    // An open editor sees the raised flag at its next idle.
    auto* ed = new QuexEd(nullptr, kMidiClientEditor);
    ed->open(nullptr);
    auto* menu = new CPresetSubMenu(VSTGUI::CRect(), nullptr, 0);
    ed->setPresetMenu(menu);
    auto rebuilt = [menu] {
        const long n = menu->getNbEntries();
        // The count is tested first, so an empty menu never leads to a getEntry(-1).
        return n >= 5 && std::string(menu->getEntry(n - 1)) == "Reset to Default";
    };
    // A hand-driven clock makes the idle limit repeatable. Thirty runs a second means one per 33.3
    // ms, so steps of 34 just clear it: 1000, 1034, 1068. The clock outlives the editor, whose
    // frame is given its address.
    VSTGUI::ManualClock clock(1000);
    ed->getFrame()->setClock(&clock);
    ed->idle(); // open asked for one rebuild
    EXPECT_TRUE(rebuilt());
    // Emptying the menu makes a rebuild visible. The next idle must leave it at 0 entries, since
    // no rebuild was asked for after the first.
    menu->removeAllEntry();
    clock.advance(34); // software idle runs at most 30 times a second
    ed->idle();
    EXPECT_EQ(menu->getNbEntries(), 0);
    // The thread above has already stored 110, so this run is not due; it still raises the rebuild
    // generation, and that alone refills the menu.
    run();
    clock.advance(34);
    ed->idle();
    EXPECT_TRUE(rebuilt());
    // The menu is detached before the test gives up its reference, so the editor is not left
    // pointing at it while being deleted.
    ed->setPresetMenu(nullptr);
    menu->forget();
    delete ed;
}

TEST_F(FirstStart, ManualPathFromTheResources) {
    // Finding nothing gives an empty text, and that answer is not remembered: the same call finds
    // the PDF once it is there. Spaces in the product name become underscores in the file name.
    EXPECT_EQ(getManualPath("Sorvane MIDI Client", resources.string()), "");
    put(resources / "QuexSound_Sorvane_MIDI_Client_Manual.pdf", "pdf");
    EXPECT_EQ(getManualPath("Sorvane MIDI Client", resources.string()),
              (resources / "QuexSound_Sorvane_MIDI_Client_Manual.pdf").string());
}

// The HTML manual the bundles ship comes before a PDF of the same name. The
// path is remembered for the process, so it is asked in a child of its own.
TEST_F(FirstStart, ManualPathPrefersTheHtmlManual) {
    put(resources / "QuexSound_Sorvane_MIDI_Client_Manual.pdf", "pdf");
    put(resources / "QuexSound_Sorvane_MIDI_Client_Manual.html", "<html></html>");
    const std::string html = (resources / "QuexSound_Sorvane_MIDI_Client_Manual.html").string();
    // The "threadsafe" style starts the test program afresh for the child, while a plain fork
    // would inherit a path remembered by an earlier test. The child runs SetUp and the lines above
    // again, with a root made from its own process id.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The comparison travels back as the exit status, 0 for a match. _Exit ends the child at once,
    // without static destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(getManualPath("Sorvane MIDI Client", resources.string()) == html ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

// The client's set-up run from each starting point of a user's disk: the
// preference values, the folders, the moved older folder and the factory
// presets in the stored preset folder.
TEST_F(FirstStart, ClientSetUpTable) {
    const std::string key = productPreferenceKey("Sorvane MIDI Client");
    const fs::path product = suite / "Sorvane MIDI Client";
    const fs::path old = suite / "SorvaneMIDIClient";
    // A long preset folder: nested names, 3,000 bytes with the root.
    fs::path longFolder = root / "long";
    while (longFolder.string().size() < 2990) longFolder /= std::string(200, 'd');
    std::string longPath = longFolder.string();
    longPath.resize(2999, 'e');
    longPath += '/';
    ASSERT_EQ(longPath.size(), 3000u);
    const std::string custom = (root / "Mine").string() + "/";
    // One starting point: before() seeds the disk and preferences, due is the result expected from
    // the set-up, and check() looks at what it left. An ASSERT that fails inside a lambda leaves
    // just that lambda, so the loop carries on.
    struct Row {
        const char* what;
        std::function<void()> before;
        std::function<void()> check;
        bool due;
    };
    const Row rows[] = {
        {"first start", [] {},
         [&] {
             EXPECT_EQ(stored("Sorvane MIDI Client", "Path"), product.string() + "/");
             EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), product.string() + "/Presets/");
             EXPECT_EQ(read(product / "Presets" / "f.VaruriDedevu"), "factory");
             EXPECT_EQ(read(product / "Presets" / "Bank" / "g.VaruriDedevu"), "bank");
         },
         true},
        {"older release with its folder",
         [&] {
             ASSERT_TRUE(writeRegistryValue(key, "VersionNumber", "100"));
             put(old / "Sub" / "a.SorvaneMIDIClientPreset", "a");
             put(old / "SorvaneMIDIClient_Manual.pdf", "old manual");
             put(old / "QuexSound_Sorvane_MIDI_Client_Manual.pdf", "manual");
         },
         [&] {
             EXPECT_FALSE(fs::exists(old));
             EXPECT_EQ(read(product / "Sub" / "a.MIDIClientPreset"), "a");
             EXPECT_FALSE(fs::exists(product / "Sub" / "a.SorvaneMIDIClientPreset"));
             EXPECT_FALSE(fs::exists(product / "SorvaneMIDIClient_Manual.pdf"));
             EXPECT_FALSE(fs::exists(product / "QuexSound_Sorvane_MIDI_Client_Manual.pdf"));
             EXPECT_EQ(read(product / "Presets" / "f.VaruriDedevu"), "factory");
         },
         true},
        {"preset folder chosen elsewhere",
         [&] { ASSERT_TRUE(writeRegistryValue(key, "PresetFolder", custom.c_str())); },
         [&] {
             EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), custom);
             EXPECT_EQ(read(fs::path(custom) / "f.VaruriDedevu"), "factory");
             EXPECT_FALSE(fs::exists(product / "Presets" / "f.VaruriDedevu"));
         },
         true},
        {"this release stored",
         [&] { ASSERT_TRUE(writeRegistryValue(key, "VersionNumber", "110")); },
         [&] {
             EXPECT_EQ(stored("Sorvane MIDI Client", "Path"), product.string() + "/");
             EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), product.string() + "/Presets/");
             EXPECT_FALSE(fs::exists(suite)) << "no folder is made";
         },
         false},
        {"edited factory preset, newer release",
         [&] {
             // 109 is one below 110, so the factory preset is written over the edited one.
             // own.MIDIClientPreset survives because no factory preset has its name.
             ASSERT_TRUE(writeRegistryValue(key, "VersionNumber", "109"));
             put(product / "Presets" / "f.VaruriDedevu", "edited");
             put(product / "Presets" / "own.MIDIClientPreset", "own");
         },
         [&] {
             EXPECT_EQ(read(product / "Presets" / "f.VaruriDedevu"), "factory");
             EXPECT_EQ(read(product / "Presets" / "own.MIDIClientPreset"), "own");
         },
         true},
        {"link loop in the older folder",
         [&] {
             ASSERT_TRUE(writeRegistryValue(key, "VersionNumber", "100"));
             put(old / "Sub" / "b.SorvaneMIDIClientPreset", "b");
             // The link points back to a folder above it, so a walk that followed links would go
             // round in circles.
             fs::create_directory_symlink(old, old / "Sub" / "loop");
         },
         [&] {
             EXPECT_EQ(read(product / "Sub" / "b.MIDIClientPreset"), "b");
             // is_symlink looks at the link itself. Its target path went away with the rename, so
             // exists() would follow the link and report false.
             EXPECT_TRUE(fs::is_symlink(product / "Sub" / "loop"));
         },
         true},
        {"preset folder of 3,000 bytes",
         [&] { ASSERT_TRUE(writeRegistryValue(key, "PresetFolder", longPath.c_str())); },
         [&] {
             EXPECT_EQ(stored("Sorvane MIDI Client", "PresetFolder"), longPath);
             EXPECT_EQ(read(fs::path(longPath) / "f.VaruriDedevu"), "factory");
             EXPECT_EQ(getPresetFolder("Sorvane MIDI Client"), longPath) << "the menu lists it whole";
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The rows share one fixture, so each starts by wiping what the last one left. Without the
        // fresh config folder the 110 stored by one row would make the next not due.
        fs::remove_all(root / "config");
        fs::create_directories(root / "config");
        fs::remove_all(suite);
        fs::remove_all(root / "Mine");
        fs::remove_all(root / "long");
        resetPresetFolderForTests();
        r.before();
        EXPECT_EQ(setupPresetFolders(resources.string()), r.due);
        // This holds for the row that is not due as well, where 110 was there from the start.
        EXPECT_EQ(stored("Sorvane MIDI Client", "VersionNumber"), "110");
        r.check();
    }
}
