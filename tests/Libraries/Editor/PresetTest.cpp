/*
 * Runs an editor's preset menu, file dialogs, "Save as Default" and undo history against a
 * temporary folder tree, with a plug whose whole state is one string. The fixture redirects the
 * environment, stores the preset folder preference, writes a set of preset files and then builds
 * plug, editor and menu in that order. A test makes a choice through the menu or answers a dialog
 * through the hook, then compares the plug's state, the undo depth, the alert count and the files
 * on disk. Hooks capture a test's locals by reference, so they must be cleared once that test is
 * over. The tests without the fixture check entry ordering, folder strings and the dialog
 * functions directly.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/CPresetSubMenu.h"

namespace fs = std::filesystem;
using namespace VSTGUI;

namespace {

// The struct starts zeroed and at most one byte less than the field is copied, so the name ends in
// a zero however long it is.
PlugParameter presetParam(const char* name) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.max = 1.f;
    return p;
}

class PresetPlug : public PlugBase {
public:
    static const PlugParameter* table() {
        // A function-local static can be handed to the base constructor before any member of the
        // plug exists, and it outlives each plug that points to it.
        static const PlugParameter params[1] = {presetParam("A")};
        return params;
    }
    PresetPlug() : PlugBase(nullptr, table(), 1, 1, vstFourCC('S', 't', 'u', 'b')) {}
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Stub Plug");
        return true;
    }
    // Lends the plug's own buffer instead of a copy: the pointer holds only until state next
    // changes. The size leaves out the terminating zero.
    int32_t getChunk(void** data, bool) override {
        *data = state.data();
        return int32_t(state.size());
    }
    // A state beginning "bad" is refused, as damaged bytes are: nothing changes.
    int32_t setChunk(void* data, int32_t size, bool) override {
        // Built from pointer and size, because the bytes need not end in a zero.
        const std::string text(static_cast<const char*>(data), std::size_t(size));
        // Searching backwards from position 0 can match only at the start, so "bad default" is
        // refused while "not bad" would be taken.
        if (text.rfind("bad", 0) == 0) {
            return 0;
        }
        state = text;
        return size;
    }
    void setProgramName(char* name) override { programName = name; }
    void getProgramName(char* name) override { std::strcpy(name, programName.c_str()); }
    std::string state = "initial";
    std::string programName = "Init";
};

// The editor with "Save as Default" pointed at a test's own path.
class PresetEd : public QuexEd {
public:
    using QuexEd::QuexEd;
    // With defaultPath left empty the editor's own path is used, so only a test that sets it
    // diverts the default state.
    std::string defaultStatePath() const override { return defaultPath.empty() ? QuexEd::defaultStatePath() : defaultPath; }
    std::string defaultPath;
};

class PresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Uses the same number, 516, that the menu is built with further down.
        TagDictionary::instance().parse("kGUIPresetMenu=516");
        // The process id keeps test processes running at the same time out of each other's files.
        // The removal below clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("sorvane_presets_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "config");
        fs::create_directories(root / "Documents");
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* old = std::getenv(v);
            // Saved before the variables are overwritten. nullopt marks one that was not set at
            // all, which differs from one set to an empty string: TearDown has to unset the first
            // and write back the second.
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        // Set before the preference is written and the editor is built, so that whatever looks
        // these variables up from there on finds the temporary tree and not the user's folders.
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        presets = root / "presets";
        usePresetFolder(presets.string() + "/");
        fs::create_directories(presets / "Keys");
        // The dot in a folder name is deliberate: the menu test expects the title "v1".
        fs::create_directories(presets / "v1.2");
        // Each file stands for one rule of the menu: number order, a number too long for an
        // integer, extension case, no extension, hidden name. The contents all differ, so the
        // plug's state tells which file was loaded.
        write("10 B.StubPlugPreset", "ten");
        write("2 A.StubPlugPreset", "two");
        write("A.StubPlugPreset", "plain");
        write("123456789012345678901234567890 big.StubPlugPreset", "big");
        write("case.stubplugpreset", "wrong case");
        write("noext", "none");
        write(".hidden.StubPlugPreset", "hidden");
        write("Keys/k.StubPlugPreset", "keys");
        fx = new PresetPlug;
        ed = new PresetEd(fx, kMidiClientEditor);
        menu = new CPresetSubMenu(CRect(), ed, 516);
        ed->setPresetMenu(menu);
        alertsBefore = Alerts::instance().count();
    }
    void TearDown() override {
        // Comes first because the test's locals, which its hook refers to, are already gone when
        // TearDown runs.
        setDialogAnswerHook(nullptr);
        // The editor lets go of the menu before the fixture drops its own reference with forget(),
        // so it is not left pointing at a freed menu.
        ed->setPresetMenu(nullptr);
        menu->forget();
        delete fx;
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
    // The preference is stored before the reset, so the next lookup gives the new folder and not
    // one found earlier. ASSERT_TRUE leaves only this helper: after a failed write the reset is
    // skipped, but the calling test goes on.
    void usePresetFolder(const std::string& folder) {
        ASSERT_TRUE(writeRegistryValue(productPreferenceKey("Stub Plug"), "PresetFolder", folder.c_str()));
        resetPresetFolderForTests();
    }
    // The path is relative to the preset folder, and its parent must exist, since a stream creates
    // no folders. The temporary stream closes at the end of the statement, so the bytes are in the
    // file on return.
    void write(const std::string& rel, const std::string& text) { std::ofstream(presets / rel, std::ios::binary) << text; }
    // A file that cannot be opened reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    static std::string read(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Lists the titles in order, with "/" added to entries that open a sub menu. A folder Keys
    // gives "Keys/" and cannot be mistaken for a preset called Keys.
    static std::vector<std::string> entries(COptionMenu* m) {
        std::vector<std::string> out;
        for (long i = 0; i < m->getNbEntries(); ++i) {
            out.push_back(std::string(m->getEntry(i)) + (m->getSubMenu(i) ? "/" : ""));
        }
        return out;
    }
    // Takes the bare title, without the "/" that entries() adds, and returns the first exact match
    // or -1.
    long indexOf(COptionMenu* m, const std::string& title) {
        for (long i = 0; i < m->getNbEntries(); ++i) {
            if (title == m->getEntry(i)) {
                return i;
            }
        }
        return -1;
    }
    // Stands in for a user's pick. loadPresetFromMenu() takes no arguments, so the source menu and
    // the index must be set on the editor first. The source stays set afterwards, which the save
    // test relies on.
    void choose(CPresetSubMenu* source, long index) {
        ed->setPresetMenuSource(source, int(index));
        ed->loadPresetFromMenu();
    }

    fs::path root, presets;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    PresetPlug* fx = nullptr;
    PresetEd* ed = nullptr;
    // Counted by reference: TearDown calls forget() instead of deleting it.
    CPresetSubMenu* menu = nullptr;
    std::size_t alertsBefore = 0;
};

} // namespace

TEST_F(PresetTest, MenuOrderExtensionCaseDottedFolderAndLongNumbers) {
    EXPECT_EQ(ed->getPresetExtension(), "StubPlugPreset");
    EXPECT_EQ(ed->getPresetDescription(), "Stub Plug preset");
    ed->rebuildPresetMenu(menu);
    // Titles without a number come first, then numbers by value (2 before 10, though "1" sorts
    // before "2" as text), then folders, then the separator and four fixed entries. The files with
    // the wrong case, no extension or a leading dot are absent.
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"A", "2 A", "10 B", "123456789012345678901234567890 big",
                                                       "Keys/", "v1/", "-", "Load Preset...", "Save Preset...",
                                                       "Save as Default", "Reset to Default"}));
    EXPECT_EQ(menu->getFolder(), presets.string() + "/");
    auto* keys = dynamic_cast<CPresetSubMenu*>(menu->getSubMenu(indexOf(menu, "Keys")));
    // The cast gives null if the entry has no sub menu or one of another class; stopping here
    // keeps the next lines from using it.
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->getFolder(), presets.string() + "/Keys/");
    EXPECT_EQ(entries(keys), std::vector<std::string>{"k"});
    EXPECT_FALSE(ed->isPresetMenuRebuildPending());
}

TEST_F(PresetTest, ChoicesLoadPresetsButNotSeparatorsOrFolders) {
    ed->rebuildPresetMenu(menu);
    // With the fixture's files these are indices 4, 6 and 10: a folder, the separator and "Reset
    // to Default". An undo depth of 0 afterwards shows that no step was recorded for them either.
    choose(menu, indexOf(menu, "Keys"));
    choose(menu, indexOf(menu, "-"));
    choose(menu, menu->getNbEntries() - 1); // a fixed entry never loads
    EXPECT_EQ(fx->state, "initial");
    EXPECT_EQ(ed->undoDepth(), 0u);

    choose(menu, indexOf(menu, "2 A"));
    EXPECT_EQ(fx->state, "two");
    EXPECT_EQ(fx->programName, "2 A");
    EXPECT_EQ(ed->undoDepth(), 1u);
    auto* keys = dynamic_cast<CPresetSubMenu*>(menu->getSubMenu(indexOf(menu, "Keys")));
    choose(keys, 0);
    EXPECT_EQ(fx->state, "keys");
    EXPECT_EQ(ed->undoDepth(), 2u);
    // On this parameter 0 undoes and 1 redoes. The state went "initial", "two", "keys", so one
    // undo gives back "two".
    ed->setParameter(PlugBase::kEditorMarkB, 0.0f); // undo
    EXPECT_EQ(fx->state, "two");
}

TEST_F(PresetTest, SaveKeepsTheSourceSubMenuUntilItsFolderGoes) {
    ed->rebuildPresetMenu(menu);
    auto* keys = dynamic_cast<CPresetSubMenu*>(menu->getSubMenu(indexOf(menu, "Keys")));
    // Loading from the sub menu makes Keys the source, and so the folder the dialog functions work
    // from.
    choose(keys, 0);
    std::vector<DialogAsk> asked;
    // The hook answers in place of the user: it adds the picked paths and returns 1 to confirm, or
    // 0 to cancel.
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        asked.push_back(ask);
        paths.push_back((presets / "Keys" / "saved.StubPlugPreset").string());
        return 1;
    });
    fx->state = "to save";
    ASSERT_TRUE(ed->savePreset(ed->getPresetExtension(), ed->getPresetDescription(), false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, DialogAsk::SaveFile);
    EXPECT_EQ(asked[0].title, "Choose destination filename");
    ASSERT_EQ(asked[0].types.size(), 1u);
    EXPECT_STREQ(asked[0].types[0].unixType, "StubPlu"); // cut to the field
    EXPECT_STREQ(asked[0].types[0].name, "Stub Plug preset");
    EXPECT_EQ(read(presets / "Keys" / "saved.StubPlugPreset"), "to save");
    EXPECT_EQ(fx->programName, "saved");
    // Saving only marks the menu as out of date; the new file shows up once rebuildPresetMenu() is
    // called.
    EXPECT_TRUE(ed->isPresetMenuRebuildPending());
    EXPECT_EQ(ed->getPresetDialogFolder(), presets.string() + "/Keys/");

    ed->rebuildPresetMenu(menu);
    // Asked from the editor again and not read through keys, since a rebuild may replace the sub
    // menus. The source is expected to be the menu for the same folder, now with the new file in
    // it.
    ASSERT_NE(ed->getPresetMenuSource(), nullptr);
    EXPECT_EQ(ed->getPresetMenuSource()->getFolder(), presets.string() + "/Keys/");
    EXPECT_EQ(entries(ed->getPresetMenuSource()), (std::vector<std::string>{"k", "saved"}));

    // With the folder gone there is no sub menu to match, and the source must become null instead
    // of keeping an old pointer.
    fs::remove_all(presets / "Keys");
    ed->rebuildPresetMenu(menu);
    EXPECT_EQ(ed->getPresetMenuSource(), nullptr);
}

TEST_F(PresetTest, MissingFolderGivesOnlyTheFixedEntries) {
    usePresetFolder((root / "nowhere").string()); // no trailing separator: one is added
    EXPECT_EQ(getPresetFolder("Stub Plug"), (root / "nowhere").string() + "/");
    ed->rebuildPresetMenu(menu);
    EXPECT_EQ(entries(menu), (std::vector<std::string>{"-", "Load Preset...", "Save Preset...", "Save as Default",
                                                       "Reset to Default"}));
    // Without presets, index 0 is the separator, the place where the first preset would otherwise
    // be.
    choose(menu, 0);
    EXPECT_EQ(ed->undoDepth(), 0u);
}

TEST_F(PresetTest, LoadThroughTheDialogAndFilesThatCannotBeRead) {
    std::string answer;
    int confirm = 1;
    // answer and confirm are captured by reference, so this one hook serves every step below as
    // the two change.
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        EXPECT_EQ(ask.kind, DialogAsk::OpenFile);
        EXPECT_EQ(ask.title, "Select preset file");
        paths.push_back(answer);
        return confirm;
    });
    confirm = 0; // cancelled: nothing changes, not even the folder
    // The hook still supplies a readable file, so only the returned 0 can keep it from being
    // loaded.
    answer = (presets / "A.StubPlugPreset").string();
    EXPECT_FALSE(ed->loadPreset(ed->getPresetExtension(), ed->getPresetDescription(), 0));
    EXPECT_EQ(ed->getPresetDialogFolder(), presets.string() + "/");
    confirm = 1;
    answer = (presets / "Keys" / "k.StubPlugPreset").string();
    EXPECT_TRUE(ed->loadPreset(ed->getPresetExtension(), ed->getPresetDescription(), 0));
    EXPECT_EQ(fx->state, "keys");
    EXPECT_EQ(fx->programName, "k");
    EXPECT_EQ(ed->undoDepth(), 1u);
    EXPECT_EQ(ed->getPresetDialogFolder(), presets.string() + "/Keys/");

    // Both failures follow a successful load. State "keys" and undo depth 1 must therefore survive
    // each of them, with exactly one new alert per try.
    for (const fs::path& bad : {presets / "absent.StubPlugPreset", presets / "Keys"}) {
        const std::size_t alerts = Alerts::instance().count();
        answer = bad.string(); // missing, or a folder that opens but reads nothing
        EXPECT_FALSE(ed->loadPreset(ed->getPresetExtension(), ed->getPresetDescription(), 0)) << bad;
        EXPECT_EQ(Alerts::instance().count(), alerts + 1) << bad;
        EXPECT_EQ(fx->state, "keys");
        EXPECT_EQ(ed->undoDepth(), 1u);
        EXPECT_FALSE(ed->isRestoringState());
    }
}

TEST_F(PresetTest, RefusedStatesQueueAnAlertAndChangeNothing) {
    // Written before the rebuild so that "bad" gets an entry in the menu.
    write("bad.StubPlugPreset", "bad bytes");
    ed->rebuildPresetMenu(menu);
    choose(menu, indexOf(menu, "A"));
    // Assigning the member directly skips the check in setChunk(), which is how a state that will
    // later be refused can be saved as the default.
    fx->state = "bad default";
    ed->saveAsDefault();
    fx->state = "plain";
    // No preset here has this name, so a load that changed the name before being refused would
    // show up.
    fx->programName = "Kept";
    ASSERT_EQ(ed->undoDepth(), 1u);
    const std::string badPath = (presets / "bad.StubPlugPreset").string();
    setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>& paths) {
        paths.push_back(badPath);
        return 1;
    });
    // One alert, naming where the state came from.
    auto expectAlert = [](std::size_t before, const std::string& source) {
        // Exactly one more than before. On a mismatch it leaves the lambda, so back() is not read
        // when no alert has arrived.
        ASSERT_EQ(Alerts::instance().count(), before + 1);
        const auto last = Alerts::instance().pending().back();
        EXPECT_EQ(last.first, brandName() + " : File Access Error");
        EXPECT_TRUE(last.second.starts_with("Failed to read from ")) << last.second;
        EXPECT_TRUE(last.second.ends_with(source + "\nYour data has not been loaded")) << last.second;
    };

    // Three routes to the same refusal, each run from the same starting state. The first two must
    // name the full file path, while the default is checked only by the end of its path.
    struct Case {
        const char* what;
        std::function<void()> load;
        std::string source;
    } cases[] = {
        {"menu", [&] { choose(menu, indexOf(menu, "bad")); }, "file " + badPath},
        {"dialog", [&] { EXPECT_FALSE(ed->loadPreset(ed->getPresetExtension(), ed->getPresetDescription(), 0)); },
         "file " + badPath},
        {"default", [&] { ed->resetToDefault(); }, "/Default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t alerts = Alerts::instance().count();
        c.load();
        expectAlert(alerts, c.source);
        EXPECT_EQ(fx->state, "plain");
        EXPECT_EQ(fx->programName, "Kept");
        EXPECT_EQ(ed->undoDepth(), 1u);
        EXPECT_EQ(ed->getCurrentPresetName(), presets.string() + "/");
        EXPECT_FALSE(ed->isRestoringState());
    }

    // An undo state refused: dropped with the alert, the state in place stays
    // and no redo entry is made for it.
    fx->state = "bad snapshot";
    // Loading "2 A" puts the state in place, "bad snapshot", on the undo history. The undo below
    // then offers it to setChunk(), which refuses it, and the depth drops from 2 to 1.
    choose(menu, indexOf(menu, "2 A"));
    ASSERT_EQ(ed->undoDepth(), 2u);
    std::size_t alerts = Alerts::instance().count();
    ed->setParameter(PlugBase::kEditorMarkB, 0.0f);
    expectAlert(alerts, "the undo history");
    EXPECT_EQ(fx->state, "two");
    EXPECT_EQ(ed->undoDepth(), 1u);
    EXPECT_EQ(ed->redoDepth(), 0u);
    EXPECT_FALSE(ed->isRestoringState());
    // The same for a redo state.
    fx->state = "bad now";
    // This undo succeeds: "initial" comes back and "bad now" moves to the redo history, where the
    // redo below finds it and is refused.
    ed->setParameter(PlugBase::kEditorMarkB, 0.0f);
    ASSERT_EQ(fx->state, "initial");
    ASSERT_EQ(ed->redoDepth(), 1u);
    alerts = Alerts::instance().count();
    ed->setParameter(PlugBase::kEditorMarkB, 1.0f);
    expectAlert(alerts, "the redo history");
    EXPECT_EQ(fx->state, "initial");
    EXPECT_EQ(ed->undoDepth(), 0u);
    EXPECT_EQ(ed->redoDepth(), 0u);
}

TEST_F(PresetTest, DialogFolderStrings) {
    // Preset-folder based strings take "PresetFolder" as stored plus their sub-folder.
    EXPECT_EQ(getScalesPresetFolder("Stub Plug"), presets.string() + "/Scales/");
    // The function returns a reference, so a dialog's folder is remembered by assigning to the
    // result.
    getScalesPresetFolder("Stub Plug") = "/chosen/";
    EXPECT_EQ(getScalesPresetFolder("Stub Plug"), "/chosen/");
    // Documents based ones come back when emptied.
    const std::string docs = (root / "Documents").string() + "/";
    // Emptying the string is how the default is asked for: the next call fills it with the
    // documents folder that SetUp named in the environment.
    getImportFolder().clear();
    EXPECT_EQ(getImportFolder(), docs);
    getImportFolder() = "/x/";
    EXPECT_EQ(getImportFolder(), "/x/");
    getImportFolder().clear();
    EXPECT_EQ(getImportFolder(), docs);
}

TEST(PresetOrder, LeadingNumbersThenBytes) {
    auto e = [](const char* t, bool folder = false) {
        PresetEntry p;
        p.title = t;
        p.isFolder = folder;
        return p;
    };
    // A preset sorts before a folder whatever the titles are: "zz" comes ahead of the folder "a".
    EXPECT_TRUE(comparePresetEntries(e("zz"), e("a", true)));
    EXPECT_TRUE(comparePresetEntries(e("A"), e("1")));
    EXPECT_TRUE(comparePresetEntries(e("2 A"), e("10 B")));
    // A minus sign does not begin a number. If "-3" counted as one it would sort after "A"; as
    // plain text "-" comes first.
    EXPECT_TRUE(comparePresetEntries(e("-3"), e("A")));
    // These numbers have more digits than a 64-bit integer can hold. They must still compare as
    // equal, leaving the decision to the text after them, and as larger than 9 on the next line.
    EXPECT_TRUE(comparePresetEntries(e("99999999999999999999999999 a"), e("99999999999999999999999999 b")));
    EXPECT_TRUE(comparePresetEntries(e("9"), e("99999999999999999999999999")));
    // Equal entries must give false both ways, as a sort needs from its comparison.
    EXPECT_FALSE(comparePresetEntries(e("B"), e("B")));
    // 0xC3 is 195 against 66 for "B". As a signed char it would be -61 and sort first.
    EXPECT_TRUE(comparePresetEntries(e("B"), e("\xC3\xA9"))); // bytes are unsigned
}

// Keeps everything up to and including the last slash. A null path leaves the string as it was,
// whereas a bare file name empties it.
TEST(PresetOrder, AssignFolderOf) {
    std::string s = "kept";
    assignFolderOf(s, nullptr);
    EXPECT_EQ(s, "kept");
    assignFolderOf(s, "/a/b/c.x");
    EXPECT_EQ(s, "/a/b/");
    assignFolderOf(s, "c.x");
    EXPECT_EQ(s, "");
}

TEST(FileDialogs, KindsTypesAndCancelledFolders) {
    std::vector<DialogAsk> asked;
    int confirm = 1;
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        asked.push_back(ask);
        paths.push_back("/chosen/a");
        paths.push_back("/chosen/b");
        return confirm;
    });
    // Eight bytes cannot take "/chosen/a", which needs ten with its zero. The call then returns 0
    // even though the hook confirmed, and the old text is cleared.
    char path[8] = "stale";
    EXPECT_EQ(askFileOfType(nullptr, true, "Open", "/start/", path, sizeof path, "ZarireZuvaru", "Macro"), 0)
        << "a path longer than the buffer is refused, not cut";
    EXPECT_STREQ(path, "");
    ASSERT_EQ(asked.back().types.size(), 1u);
    EXPECT_EQ(asked.back().kind, DialogAsk::OpenFile);
    EXPECT_STREQ(asked.back().types[0].name, "Macro");
    EXPECT_STREQ(asked.back().types[0].mimeType1, "ZarireZuvaru");
    EXPECT_STREQ(asked.back().types[0].mimeType2, "");

    std::vector<std::string> files{"kept"};
    EXPECT_EQ(askOpenFiles(nullptr, "Files", "/", files, nullptr, 0), 1);
    // Picked paths are added after what the list already holds; the list is not cleared first.
    EXPECT_EQ(files, (std::vector<std::string>{"kept", "/chosen/a", "/chosen/b"}));
    confirm = 0;
    std::vector<std::string> folders;
    EXPECT_EQ(askFolder(nullptr, "Folder", "/", folders, nullptr, 0), 0);
    EXPECT_EQ(folders, std::vector<std::string>{""}); // an empty answer is appended when cancelled
    EXPECT_EQ(asked.back().kind, DialogAsk::Folder);
    char folder[64] = "x";
    // The hook still offers two paths, but a cancelled call must leave the buffer empty instead of
    // holding them or the old "x".
    EXPECT_EQ(askFolderPath(nullptr, "Folder", "/", folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "");
    // There is no fixture here to do this, and the hook refers to locals that end with this test.
    setDialogAnswerHook(nullptr);
}

// With no stand-in set (or it reset, as a fixture's end does), the test
// program's guard fails the test and the dialog is cancelled, never shown.
TEST(FileDialogs, NoneReachesTheRealDialog) {
    char path[256] = "unchanged";
    std::vector<std::string> paths;
    const struct {
        const char* title;
        std::function<int()> ask;
    } cases[] = {
        {"Open one", [&] { return askOpenFile(nullptr, "Open one", "/", path, sizeof path, nullptr, 0); }},
        {"Save one", [&] { return askSaveFile(nullptr, "Save one", "/x", path, sizeof path, nullptr); }},
        {"Open many", [&] { return askOpenFiles(nullptr, "Open many", "/", paths, nullptr, 0); }},
        {"Pick folder", [&] { return askFolderPath(nullptr, "Pick folder", "/", path, sizeof path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int asked = 0;
        setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>& out) {
            out.push_back("/chosen");
            // Counts the calls and confirms at once: the first call returns 1.
            return ++asked;
        });
        EXPECT_EQ(c.ask(), 1);
        setDialogAnswerHook(nullptr);
        // A value no dialog call is expected to return, so the 0 checked below must come from the
        // call itself.
        int answered = -1;
        // Catches the failure raised by the guard and passes only if there is exactly one and its
        // message contains this text. The count staying at 1 below shows that the cleared hook was
        // not called again.
        EXPECT_NONFATAL_FAILURE(answered = c.ask(), "\"" + std::string(c.title) + "\" would be a real one");
        EXPECT_EQ(answered, 0);
        EXPECT_EQ(asked, 1);
    }
}

TEST_F(PresetTest, AFailedSaveKeepsTheOldFileWholeAndAlerts) {
    fs::create_directories(presets / "ro");
    write("ro/keep.StubPlugPreset", "old preset");
    write("keep.StubPlugPreset", "old preset");
    const fs::path readOnly = presets / "ro";
    // Without write permission no new file can be created in the folder, so neither the preset nor
    // a temporary file beside it can be written.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // Root writes into any folder: the read-only case then proves nothing.
    const bool readOnlyHolds = ::access(readOnly.c_str(), W_OK) != 0;
    std::string target;
    setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>& paths) {
        paths.push_back(target);
        return 1;
    });
    // A write the file size limit stops after 4 KiB, as a full disk does.
    auto sizeLimited = [](const std::function<void()>& save) {
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // The default action of this signal ends the process. Once it is ignored, the write past
        // the limit returns an error that the save code has to handle.
        auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard one stays, so an ordinary user can raise the
        // limit again after the save.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        save();
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);
    };
    // Far beyond the 4096 byte limit, so a limited save gets part of the data out and then fails.
    const std::string big(100000, 'x');
    struct Case {
        const char* what;
        fs::path old;        // the file that must stay whole
        // In the "failed open" cases this lies below the preset file itself. A regular file cannot
        // serve as a folder, so the open must fail.
        std::string target;  // where the save goes
        bool full;           // the write fails midway
        bool asDefault;      // "Save as Default" instead of "Save Preset..."
    } cases[] = {
        {"full disk", presets / "keep.StubPlugPreset", (presets / "keep.StubPlugPreset").string(), true, false},
        {"failed open", presets / "keep.StubPlugPreset", (presets / "keep.StubPlugPreset" / "x.StubPlugPreset").string(),
         false, false},
        {"read-only folder", readOnly / "keep.StubPlugPreset", (readOnly / "keep.StubPlugPreset").string(), false, false},
        {"default, full disk", presets / "keep.StubPlugPreset", (presets / "keep.StubPlugPreset").string(), true, true},
        {"default, failed open", presets / "keep.StubPlugPreset", (presets / "keep.StubPlugPreset" / "Default").string(),
         false, true},
        {"default, read-only folder", readOnly / "keep.StubPlugPreset", (readOnly / "keep.StubPlugPreset").string(), false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what).find("read-only") != std::string::npos && !readOnlyHolds) continue;
        target = c.target;
        // Set along with target because the two kinds of save find their path differently: one
        // through the dialog hook, the other through defaultStatePath().
        ed->defaultPath = c.target;
        fx->state = big;
        const std::size_t alerts = Alerts::instance().count();
        // Counts what is in the old file's folder, so a leftover temporary file shows up whatever
        // its name is.
        auto entriesBeside = [&] {
            return std::distance(fs::directory_iterator(c.old.parent_path()), fs::directory_iterator());
        };
        const auto before = entriesBeside();
        // Starts as true so that only a returned false counts as a reported failure.
        // saveAsDefault() sets nothing here, so in its cases the alert is the only report checked.
        bool saved = true;
        auto save = [&] {
            if (c.asDefault) ed->saveAsDefault();
            else saved = ed->savePreset(ed->getPresetExtension(), ed->getPresetDescription(), false);
        };
        if (c.full) sizeLimited(save);
        else save();
        EXPECT_TRUE(c.asDefault || !saved);
        ASSERT_EQ(Alerts::instance().count(), alerts + 1);
        EXPECT_NE(Alerts::instance().pending().back().second.find(c.target), std::string::npos);
        // The cases share these files and none rewrites them, so the old text has to survive each
        // case for the next one to start right.
        EXPECT_EQ(read(c.old), "old preset");
        // No temporary file is left beside it.
        EXPECT_EQ(entriesBeside(), before);
    }
    // Write permission has to be back before TearDown, or remove_all() could not delete the file
    // inside.
    fs::permissions(readOnly, fs::perms::owner_all);
    // A good save replaces the file whole.
    fx->state = big;
    target = (presets / "keep.StubPlugPreset").string();
    EXPECT_TRUE(ed->savePreset(ed->getPresetExtension(), ed->getPresetDescription(), false));
    EXPECT_EQ(read(presets / "keep.StubPlugPreset"), big);
    ed->defaultPath = (presets / "Default").string();
    ed->saveAsDefault();
    EXPECT_EQ(read(presets / "Default"), big);
}
