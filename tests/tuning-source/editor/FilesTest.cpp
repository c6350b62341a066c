// The editor's files on a real processing object: scale files written safely
// into their folder, keyboard maps and macro presets read as one undoable
// step, MIDI files re-keyed into the export folder and dragged out.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/DragTempFolder.h"
#include "platform/kits/MidiFile.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editor/dispatch/FileControls.h"
#include "tuning-source/editor/dispatch/ScalePageControls.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/files/MidiFileConversion.h"
#include "tuning-source/editor/files/ScaleFiles.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"

using namespace zirade;
using namespace std::chrono_literals;
using plugedtest::EditedPlug;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Binary mode keeps NUL bytes and line ends as they are on disk. A file that cannot be opened
// gives an empty string, the same as an empty file, which is why tests that need a file assert on
// non-empty text.
std::string readWholeFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces an existing file. The length comes from the string, so an embedded or trailing NUL is
// written too.
void writeWholeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A scratch folder that is also $TMPDIR, set before the engine's threads
// start and put back after they end.
struct ScratchTmp {
    ScratchTmp() {
        // The process id keeps test processes that run side by side apart; a folder left behind
        // under the same id is cleared first.
        dir = fs::temp_directory_path() / ("sorvane_editor_files_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "tmp");
        const char* old = std::getenv("TMPDIR");
        // An unset variable and an empty one have to be told apart, so that the destructor can
        // unset it again. The value is copied because setenv may invalidate the pointer from
        // getenv.
        hadTmp = old != nullptr;
        oldTmp = old ? old : "";
        setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    }
    ~ScratchTmp() {
        if (hadTmp) setenv("TMPDIR", oldTmp.c_str(), 1);
        else unsetenv("TMPDIR");
        fs::remove_all(dir);
    }
    fs::path dir;
    std::string oldTmp;
    bool hadTmp = false;
};

// An open editor on the real engine.
struct FilesFixture {
    FilesFixture() {
        // The stub library is set up before the editor opens, and settle then drops the undo steps
        // made while opening, so a test starts with an empty undo stack.
        stub.set(false, true, false);
        p.openHeadless();
        settle();
    }
    ~FilesFixture() {
        // The hook may refer to locals of the test, which are already destroyed when the fixture
        // goes, so it is taken out before anything else happens here.
        setDialogAnswerHook(nullptr);
        p.editor->close();
    }
    // Makes the present state the starting point: pending edits are applied first, then the undo
    // stack is emptied. Cleared the other way round, an edit still waiting could leave a step
    // behind. A failed assertion here leaves this function but not the calling test.
    void settle() {
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        p.plug->undoStack().clear();
    }
    // The whole state as text, so two states can be compared with ==. Waiting first makes sure
    // that entries pushed just before are part of it.
    std::string state() {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        JsonPtr tree(p.plug->getStateJson(false));
        JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
        return text ? text.get() : "";
    }
    void send(int kind) {
        p.plug->pushEntry(makeEDLEntry(kind, 0));
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
    }
    // Undo and redo of the last step bring back both states.
    void expectOneUndoStep(const std::string& before, const char* what) {
        const std::string after = state();
        // Without a visible change, the undo and redo checks below would pass for an edit that did
        // nothing.
        EXPECT_NE(after, before) << what;
        send(EDLEntry::kUndo);
        EXPECT_EQ(state(), before) << what;
        send(EDLEntry::kRedo);
        EXPECT_EQ(state(), after) << what;
    }
    // Asks the plug on each call, so it follows a change of the active scale.
    ScaleRef active() { return p.plug->getActiveScale(); }
    void setActiveName(const std::string& name) { active()->setName(name.c_str()); }

    // Members are built in this order and destroyed in reverse. That keeps the scratch folder and
    // $TMPDIR in place for as long as p lives, and lets dir refer into scratch. Moving p or dir
    // above scratch would break both.
    ScratchTmp scratch;
    const fs::path& dir = scratch.dir;
    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    EditedPlug<> p{STUB_LIBRARY_IPC};
};

// ---- Standard MIDI File bytes written here, independent of the kit ----

Bytes smf(const std::vector<Bytes>& tracks, int format = 1) {
    // The header chunk: a length of 6, the format, the number of tracks and 96 ticks per quarter
    // note. The track count goes into the low byte alone, so up to 255 tracks fit.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, uint8_t(tracks.size()), 0, 96};
    for (const Bytes& body : tracks) {
        Bytes t = body;
        // Adds the end-of-track event, so callers pass bodies without one. It has to go in before
        // the length is taken, because the chunk length includes it.
        t.insert(t.end(), {0, 0xFF, 0x2F, 0});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        const uint32_t n = uint32_t(t.size());
        // Most significant byte first, as the format asks: a length of 300 is written as 0, 0, 1,
        // 44.
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(n >> s));
        out.insert(out.end(), t.begin(), t.end());
    }
    return out;
}

// Note-on then note-off (velocity 0) of each key in turn, 10 ticks apart.
Bytes notesOf(std::initializer_list<int> keys) {
    Bytes b;
    // Eight bytes per key on channel 0, with velocity 100 for the note-on. For {60, 64}, key 60
    // sounds from tick 0 to 10 and key 64 from 10 to 20. Keys must lie in 0 to 127, since a larger
    // byte would read as a status byte.
    for (int k : keys) b.insert(b.end(), {0, 0x90, uint8_t(k), 100, 10, 0x90, uint8_t(k), 0});
    return b;
}

void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// (key, velocity) of every note message of every track, in file order, as a
// lister written in Python apart from the product's reader sees them.
std::vector<std::pair<int, int>> noteList(const fs::path& p) {
    // Single quotes keep spaces and brackets in names such as "song (2).mid" from being read by
    // the shell. A path that itself contains a single quote would not work.
    const std::string command = std::string("python3 '") + SORVANE_SOURCE_DIR +
                                "/tests/tuning-source/editor/tools/midi_notes.py' '" + p.string() + "'";
    std::vector<std::pair<int, int>> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    int key = 0, velocity = 0;
    while (std::fscanf(pipe, "%d %d", &key, &velocity) == 2) out.push_back({key, velocity});
    // The exit status is checked because a lister that stops halfway would otherwise just look
    // like a shorter list of notes.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> out;
    PlugEd::listFilesRecursive(out, folder);
    return out;
}

} // namespace

// Goes through scale names that would lead out of the folder or into a subfolder if used as a
// path. Separators become underscores, and a name made of just two dots is replaced by "Untitled".
TEST(EditorFiles, ScaleFilesStayInsideTheChosenFolder) {
    FilesFixture f;
    const fs::path out = f.dir / "out";
    fs::create_directories(out);
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"A\\B", "A_B.RoredoRuzod"},
        {"a/b", "a_b.RoredoRuzod"},
        {"../x", ".._x.RoredoRuzod"},
        {"..", "Untitled.RoredoRuzod"},
    };
    for (const Case& c : cases) {
        f.setActiveName(c.name);
        ASSERT_TRUE(f.p.editor->saveScaleToFolder(out.string() + "/", f.p.plug->getActiveScaleIndex())) << c.name;
        const std::string text = readWholeFile(out / c.file);
        ASSERT_FALSE(text.empty()) << c.name;
        EXPECT_EQ(text.back(), '\0') << c.name; // the JSON text ends with its NUL
        // Parsing stops at the NUL, so the text in front of it has to be complete JSON by itself.
        JsonPtr tree(jsonParse(text.c_str()));
        EXPECT_TRUE(tree) << c.name;
    }
    // The places where "../x" and "a/b" would have ended up if their names had been taken as
    // paths.
    EXPECT_FALSE(fs::exists(f.dir / "x.RoredoRuzod"));
    EXPECT_FALSE(fs::exists(f.dir / "a"));
    // Four cases give exactly four entries, so no two names fell on one file and no temporary file
    // stayed behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
    // No scale of that index: nothing is written.
    EXPECT_FALSE(f.p.editor->saveScaleToFolder(out.string() + "/", 99));
    // Indexes past the end and below zero are both refused by the return value.
    EXPECT_FALSE(f.p.editor->saveScaleToFolder(out.string() + "/", -1));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

TEST(EditorFiles, AFailedScaleWriteKeepsThePreviousFileAndGivesOneAlert) {
    FilesFixture f;
    f.setActiveName("keep");
    const fs::path out = f.dir / "out";
    fs::create_directories(out);
    // Text that no scale file would hold, so that a touched file can be told from an untouched
    // one.
    writeWholeFile(out / "keep.RoredoRuzod", "previous");
    // A folder that cannot take the temporary file: a plain file stands in its place.
    const fs::path notFolder = f.dir / "plain";
    writeWholeFile(notFolder, "x");
    const std::size_t alerts = Alerts::instance().count();
    EXPECT_FALSE(f.p.editor->saveScaleToFolder(notFolder.string() + "/", 0));
    EXPECT_EQ(Alerts::instance().count(), alerts + 1);
    // The plain file that stands in for the folder must come through unchanged as well.
    EXPECT_EQ(readWholeFile(notFolder), "x");
    EXPECT_EQ(readWholeFile(out / "keep.RoredoRuzod"), "previous");
    // A good write replaces it whole.
    ASSERT_TRUE(f.p.editor->saveScaleToFolder(out.string() + "/", 0));
    EXPECT_NE(readWholeFile(out / "keep.RoredoRuzod"), "previous");
    // A single entry means that the new text took the place of the old file and left no temporary
    // file next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST(EditorFiles, SavingAListWritesOneFilePerScaleAndOneAlertForAllFailures) {
    FilesFixture f;
    // New scales go in at the end, since the index equals the present count. The entry is applied
    // asynchronously, so the loop has to wait for it before reading the count again; otherwise it
    // would insert too many.
    while (f.p.plug->getNumScales() < 3) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    }
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) f.p.plug->getScale(i)->setName(names[i]);
    const fs::path out = f.dir / "all";
    fs::create_directories(out);
    // The list may name a scale that does not exist. Index 7 is passed over and the other three
    // are still saved, so the result is the number of files written and not the length of the
    // list.
    EXPECT_EQ(f.p.editor->scaleFiles().saveScalesToFolder(out.string() + "/", {0, 1, 2, 7}), 3);
    for (const char* n : names) {
        const std::string text = readWholeFile(out / (std::string(n) + ".RoredoRuzod"));
        ASSERT_FALSE(text.empty()) << n;
        EXPECT_EQ(text.back(), '\0') << n;
    }

    writeWholeFile(f.dir / "plain", "x");
    const std::size_t alerts = Alerts::instance().count();
    EXPECT_EQ(f.p.editor->scaleFiles().saveScalesToFolder((f.dir / "plain").string() + "/", {0, 1, 2}), 0);
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    // Three failed files share one message, so that message has to contain the name of each.
    const std::string text = Alerts::instance().pending().back().second;
    for (const char* n : names) EXPECT_NE(text.find(std::string(n) + ".RoredoRuzod"), std::string::npos) << n;
}

// Scales of one name each keep their own file: later ones are numbered, and
// a number already taken by a scale's own name is passed over.
TEST(EditorFiles, SavingAListNumbersNamesThatClash) {
    FilesFixture f;
    while (f.p.plug->getNumScales() < 4) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    }
    // The second "A" cannot become "A (2)", because scale 1 bears that name itself. It becomes "A
    // (3)", and the last one "A (4)".
    const char* names[] = {"A", "A (2)", "A", "A"};
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        for (int i = 0; i < 4; ++i) {
            f.p.plug->getScale(i)->setName(names[i]);
            // Reference frequencies from 400 to 403 make the files differ in content, so comparing
            // them shows which scale went into which file and not merely that four names exist.
            f.p.plug->getScale(i).lock()->setRefFreq(400.0 + i, true); // tells the files apart
        }
    }
    const fs::path out = f.dir / "clash";
    fs::create_directories(out);
    EXPECT_EQ(f.p.editor->scaleFiles().saveScalesToFolder(out.string() + "/", {0, 1, 2, 3}), 4);
    const char* files[] = {"A.RoredoRuzod", "A (2).RoredoRuzod", "A (3).RoredoRuzod", "A (4).RoredoRuzod"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readWholeFile(out / files[i]), ScaleFiles::scaleFileText(f.p.plug->getScale(i))) << files[i];
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 4);
}

// Export to the locations: a name that a numbered name already took is numbered on.
TEST(EditorFiles, ExportingToALocationNumbersNamesThatClash) {
    FilesFixture f;
    while (f.p.plug->getNumScales() < 4) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    }
    const char* names[] = {"A", "A", "A (2)", "A"};
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        for (int i = 0; i < 4; ++i) f.p.plug->getScale(i)->setName(names[i]);
    }
    // Gives back the planned copies, whose stems are compared here; the test looks at no file on
    // disk.
    const auto copies = f.p.editor->dispatch().scalePage().exportCopies("/out", {0, 1, 2, 3});
    std::vector<std::string> stems;
    for (const auto& c : copies) stems.push_back(c.stem);
    // Names are given out in list order. The second "A" takes "A (2)" first, so the scale really
    // called "A (2)" has to move on to "A (2) (2)", and the last "A" gets "A (3)". Saving into a
    // folder differs: there a scale's own name comes before numbered ones.
    EXPECT_EQ(stems, (std::vector<std::string>{"/out/A", "/out/A (2)", "/out/A (2) (2)", "/out/A (3)"}));
}

TEST(EditorFiles, SaveAsProposesTheNameAndRemembersTheFolderOnlyWhenConfirmed) {
    FilesFixture f;
    f.setActiveName("a/b");
    // A reference to the stored folder itself, so it shows changes made by the editor. The setting
    // outlives this test, which is why the old value is put back at the end.
    std::string& folder = getScalesPresetFolder(f.p.editor->getProductName());
    const std::string before = folder;
    std::vector<DialogAsk> asks;
    const fs::path chosen = f.dir / "picked" / "mine.RoredoRuzod";
    fs::create_directories(chosen.parent_path());
    bool confirm = false;
    // Stands in for the file dialog: 0 means cancelled, while 1 with a path added means confirmed.
    // Each question is recorded, so its kind, title and proposed path can be checked afterwards.
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        asks.push_back(ask);
        if (!confirm) return 0;
        paths.push_back(chosen.string());
        return 1;
    });
    EXPECT_FALSE(f.p.editor->saveScaleAs(0));
    // A cancelled dialog changes neither the remembered folder nor the disk.
    EXPECT_EQ(folder, before);
    EXPECT_FALSE(fs::exists(chosen));
    confirm = true;
    EXPECT_TRUE(f.p.editor->saveScaleAs(0));
    EXPECT_TRUE(fs::exists(chosen));
    // The folder is remembered with its closing slash, because the file name is appended to it
    // directly, as the proposed path below shows.
    EXPECT_EQ(folder, chosen.parent_path().string() + "/");
    ASSERT_EQ(asks.size(), 2u);
    EXPECT_EQ(asks[0].kind, DialogAsk::SaveFile);
    EXPECT_EQ(asks[0].title, "Choose destination filename");
    EXPECT_EQ(asks[0].initialPath, before + "a_b.RoredoRuzod");
    folder = before;
}

TEST(EditorFiles, KeyboardMapsLoadAsOneUndoStepAndBadOnesOnlyAlert) {
    FilesFixture f;
    const fs::path maps = f.dir / "Mappings" / "sub";
    fs::create_directories(maps);
    // A 7-key map from key 62, reference key 69 at 432 Hz, one slot unmapped.
    writeWholeFile(maps / "seven.kbm",
                   "! seven.kbm\n7\n0\n127\n62\n69\n432.0\n12\n0\n2\n4\nx\n7\n9\n11\n");
    // The first value after the comment should be the map size, so reading fails there.
    writeWholeFile(maps / "bad.kbm", "! bad\nnot a number\n");

    const std::string before = f.state();
    const std::size_t alerts = Alerts::instance().count();
    f.p.editor->importKeyboardMap((maps / "bad.kbm").string(), f.active(), -1);
    EXPECT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "Error reading kbm file.");
    EXPECT_EQ(Alerts::instance().pending().back().first, "Sorvane Zirade");
    // A rejected map leaves the state exactly as it was.
    EXPECT_EQ(f.state(), before);
    // A map over the size cap (sparse, a good map at its start) says why.
    writeWholeFile(maps / "large.kbm", "! large\n7\n0\n127\n62\n69\n432.0\n12\n0\n2\n4\nx\n7\n9\n11\n");
    // 70 MiB is 73400320 bytes, above the limit of 67108864. Growing a file this way fills it with
    // zeros, on most file systems without using the disk space.
    fs::resize_file(maps / "large.kbm", 70u << 20);
    f.p.editor->importKeyboardMap((maps / "large.kbm").string(), f.active(), -1);
    ASSERT_EQ(Alerts::instance().count(), alerts + 2);
    EXPECT_EQ(Alerts::instance().pending().back().second,
              "Error reading kbm file.\nFile too large: tuning files are limited to 64 MiB.");
    EXPECT_EQ(f.state(), before);

    f.p.editor->importKeyboardMap((maps / "seven.kbm").string(), f.active(), -1);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    {
        auto s = f.active().lock();
        EXPECT_EQ(s->getMapSize(), 7);
        // The "x" in the file is slot 3 and gives -1; the slot after it holds 7.
        EXPECT_EQ(s->mappedStep(3), -1);
        EXPECT_EQ(s->mappedStep(4), 7);
    }
    f.expectOneUndoStep(before, "kbm");

    // A generated scale whose automatic mapping is on: the map turns it off,
    // both in the same step.
    f.send(EDLEntry::kUndo);
    {
        auto s = f.active().lock();
        s->beginScaleCreator(nullptr);
        s->setAutoMapping(kKeyboardMenuMapChromatic, 0);
        ASSERT_TRUE(s->hasScaleCache());
    }
    // Drops the preparation from the undo stack. The single undo further down then reverses the
    // import and nothing before it.
    f.settle();
    const std::string generated = f.state();
    f.p.editor->importKeyboardMap((maps / "seven.kbm").string(), f.active(), -1);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    {
        auto s = f.active().lock();
        // -1 stands for no automatic mapping.
        EXPECT_EQ(s->getAutoMappingTag(), -1);
        EXPECT_EQ(s->getMapSize(), 7);
    }
    f.expectOneUndoStep(generated, "kbm into a generated scale");
    f.send(EDLEntry::kUndo); // the one undo brings the automatic mapping back
    EXPECT_EQ(f.active()->getAutoMappingTag(), int(kKeyboardMenuMapChromatic));
}

TEST(EditorFiles, MacroPresetsReplaceTheShownListInOneStepAndBadFilesAreRefused) {
    FilesFixture f;
    // Types and values are two parallel lists: the first macro has type 0 and value 0.25, the
    // second type 3 and value 0.75.
    const std::string preset = "{\"macros\":[{\"type\":0},{\"type\":3}],\"macroVals\":[0.25,0.75]}";
    const fs::path withNul = f.dir / "two.json";
    writeWholeFile(withNul, preset + std::string(1, '\0'));
    const fs::path withoutNul = f.dir / "bare.json";
    writeWholeFile(withoutNul, preset); // no trailing NUL: still one terminated text
    const fs::path huge = f.dir / "huge.json";
    writeWholeFile(huge, "{}");
    // One byte past the limit, to test its exact edge.
    fs::resize_file(huge, ScaleFiles::kMaxMacroPresetBytes + 1);

    // Four global macros before each load.
    const std::string four =
        "{\"macros\":[{\"type\":0},{\"type\":0},{\"type\":0},{\"type\":0}],\"macroVals\":[0,0,0,0]}";
    writeWholeFile(f.dir / "four.json", four + std::string(1, '\0'));

    struct Case {
        const char* what;
        fs::path file;
        // A count of 4 means that the file was refused and the list from before is still there.
        // Text that is not JSON is refused too, but without an alert.
        int macros; // global macros afterwards
        bool alert;
    } cases[] = {
        {"preset with its NUL", withNul, 2, false},
        {"preset without its NUL", withoutNul, 2, false},
        {"over 16 MiB", huge, 4, true},
        {"missing", f.dir / "missing.json", 4, true},
        {"not JSON", f.dir / "plain", 4, false},
    };
    writeWholeFile(f.dir / "plain", "macros, please");
    for (const Case& c : cases) {
        // Loads the four macros again for each case, so that a case does not start from the result
        // of the one before. Settling then removes this load from the undo stack.
        f.p.editor->loadMacroPreset((f.dir / "four.json").string(), f.active(), -1);
        f.settle();
        ASSERT_EQ(f.p.plug->getGlobalMacros().count(), 4) << c.what;
        const std::string before = f.state();
        const std::size_t alerts = Alerts::instance().count();
        f.p.editor->loadMacroPreset(c.file.string(), f.active(), -1);
        ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
        EXPECT_EQ(f.p.plug->getGlobalMacros().count(), c.macros) << c.what;
        EXPECT_EQ(Alerts::instance().count(), alerts + (c.alert ? 1 : 0)) << c.what;
        // A preset that was taken must be one undo step; a refused one must leave the state equal
        // to the earlier text.
        if (c.macros != 4) f.expectOneUndoStep(before, c.what);
        else EXPECT_EQ(f.state(), before) << c.what;
    }

    // While the scale macros are shown the preset goes into the active scale's list.
    f.p.editor->viewSettings().showScaleMacros.store(true);
    const int global = f.p.plug->getGlobalMacros().count();
    // The empty ScaleRef shows that the active scale is found without the caller naming it. The
    // global count, taken just before, must not move.
    f.p.editor->loadMacroPreset(withNul.string(), ScaleRef{}, -1);
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    EXPECT_EQ(f.active()->macros.count(), 2);
    EXPECT_EQ(f.p.plug->getGlobalMacros().count(), global);
    f.p.editor->viewSettings().showScaleMacros.store(false);
}

TEST(EditorFiles, ConversionKeepsTwelveToneNotesAndMovesTiesToTheLowerKey) {
    FilesFixture f;
    // Key 61 plays with velocity 0 on its own: it only changes as a partner.
    writeBytes(f.dir / "a.mid", smf({notesOf({60, 64, 67, 72}), {0, 0x91, 61, 0}}));
    // The second path does not exist. It must not keep the first file from being converted.
    const std::vector<std::string> paths = {(f.dir / "a.mid").string(), (f.dir / "missing.mid").string()};
    ScaleRef s = f.active();
    // With one scale as both source and destination, each sounding key finds itself as the nearest
    // match, so the notes come out unchanged.
    f.p.editor->convertMidiFiles(s, s, paths);
    const std::string folder = f.p.editor->midiFiles().exportFolderPath();
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(filesIn(folder).size(), 1u);
    EXPECT_EQ(noteList(folder + "a.mid"),
              (std::vector<std::pair<int, int>>{{60, 100}, {60, 0}, {64, 100}, {64, 0}, {67, 100}, {67, 0},
                                                {72, 100}, {72, 0}, {61, 0}}));

    // On frequencies alone: each source pitch lies halfway between destination
    // keys k + 1 and k + 2 and goes to the lower; a lone velocity-0 note-on
    // (key 30) is no note and stays.
    std::array<double, 128> src{}, dst{}, sorted{};
    // Source key 10 is at 215, between destination key 11 at 210 and key 12 at 220. Both are 5
    // away, so the lower key wins and 10 becomes 11.
    for (int k = 0; k < 128; ++k) {
        dst[size_t(k)] = sorted[size_t(k)] = 100.0 + 10.0 * k;
        src[size_t(k)] = 115.0 + 10.0 * k;
    }
    std::vector<sorvane::kits::MidiFile> files(2);
    const Bytes b = smf({notesOf({10, 20}), {0, 0x90, 30, 0}});
    // A second file with a key that the first one already has, so both go through the same table.
    const Bytes again = smf({notesOf({20})});
    ASSERT_TRUE(files[0].readBytes(b.data(), b.size()));
    ASSERT_TRUE(files[1].readBytes(again.data(), again.size()));
    std::array<int, 128> table;
    // -1 marks a key that has no match yet. The conversion enters a result for each key it looks
    // up.
    table.fill(-1);
    MidiFileConversion::rekeyToNearest(files, src, dst, sorted, table);
    // Gathers the key of each three-byte message with a status below 0xF0. That takes in note-ons
    // and note-offs and leaves out the end-of-track event.
    std::vector<int> keys;
    for (const auto& f : files)
        for (const auto& t : f.tracks())
            for (const auto& e : t)
                if (e.bytes.size() == 3 && e.bytes[0] < 0xF0) keys.push_back(e.bytes[1]);
    EXPECT_EQ(keys, (std::vector<int>{11, 11, 21, 21, 30, 21, 21}));
    EXPECT_EQ(table[10], 11);
    // Key 30 was not looked up because its lone message is not a note, so its place in the table
    // is still -1.
    EXPECT_EQ(table[30], -1);
}

TEST(EditorFiles, SubsetOfThePlayedDegreesRekeysTheNotesAndDropsUnmappedOnes) {
    FilesFixture f;
    std::string name;
    {
        auto s = f.active().lock();
        ASSERT_EQ(s->getSize(), 12);
        s->setTonicKey(60, true);
        // With the tonic on 60, slot 3 belongs to key 63, whose notes must be missing from the
        // output.
        s->setMappingEntry(3, -1, true); // slot 3 unmapped
        name = s->getName();
    }
    // Takes the changed mapping as the starting point, so the undo at the end goes back to this
    // state and not further.
    f.settle();
    // Degrees 0, 4 and 7 around key 60; key 55 is degree 7 one octave down;
    // key 63 is unmapped; key 72 is degree 0 one octave up.
    writeBytes(f.dir / "song.mid", smf({notesOf({60, 64, 67, 55, 63, 72})}));
    fs::create_directories(f.dir / "other");
    // A second input with the same file name from another folder, so the two outputs would clash
    // in the export folder.
    writeBytes(f.dir / "other" / "song.mid", smf({notesOf({60})}));
    const int scales = f.p.plug->getNumScales();
    const std::string before = f.state();
    f.p.editor->createSubsetFromMidiFiles(f.active(),
                                          {(f.dir / "song.mid").string(), (f.dir / "other" / "song.mid").string()});
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    ASSERT_EQ(f.p.plug->getNumScales(), scales + 1);
    {
        // Index 1 is right behind the source scale, which is the active scale 0.
        ScaleRef subset = f.p.plug->getScale(1);
        auto s = subset.lock();
        EXPECT_EQ(s->getName(), name + " (subset)");
        // Degrees 0, 4 and 7 are left. Degree 0 is not stored as a step, so step 0 is degree 4 at
        // about 1.2599, step 1 is degree 7 at about 1.4983, and the period of 2 closes the scale.
        EXPECT_EQ(s->getSize(), 3);
        EXPECT_EQ(s->getMapSize(), 3);
        EXPECT_EQ(s->getTonicKey(), 60);
        EXPECT_NEAR(s->stepValue(0), std::pow(2.0, 4 / 12.0), 1e-9);
        EXPECT_NEAR(s->stepValue(1), std::pow(2.0, 7 / 12.0), 1e-9);
        EXPECT_NEAR(s->periodValue(), 2.0, 1e-12);
    }
    const std::string folder = f.p.editor->midiFiles().exportFolderPath();
    ASSERT_FALSE(folder.empty());
    // degree 0 -> 60, 4 -> 61, 7 -> 62; key 55 -> octave -1 of degree 7 -> 59;
    // key 63 gone with its note-off; key 72 -> degree 0 one octave up -> 63.
    EXPECT_EQ(noteList(folder + "song.mid"),
              (std::vector<std::pair<int, int>>{{60, 100}, {60, 0}, {61, 100}, {61, 0}, {62, 100}, {62, 0},
                                                {59, 100}, {59, 0}, {63, 100}, {63, 0}}));
    // Same-named inputs give two outputs.
    EXPECT_EQ(noteList(folder + "song (2).mid"), (std::vector<std::pair<int, int>>{{60, 100}, {60, 0}}));
    // The new subset becomes the active scale.
    EXPECT_EQ(f.p.plug->getActiveScaleIndex(), 1);
    f.expectOneUndoStep(before, "subset");
}

// The subset plan on maps the scale model does not make itself: entries that
// name the period (degree N) or lie beyond it.
TEST(EditorFiles, SubsetPlanCountsThePeriodAsDegreeZeroOnePeriodUpAndDropsEntriesBeyondIt) {
    struct Case {
        const char* what;
        int a, m, n;
        // The array handed to the plan always has 128 places, so the rest is filled with -1, which
        // means unmapped.
        std::vector<int> map; // the first m entries; the rest -1
        std::vector<int> keys;
        std::vector<int> used;
        std::vector<int> rekeyed; // note-on keys after re-keying, in file order
    } cases[] = {
        {"period entry", 60, 12, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, {60, 71, 59}, {0}, {60, 61, 60}},
        {"entry beyond the period", 60, 3, 4, {0, 5, 2}, {60, 61, 62}, {0, 2}, {60, 61}},
        {"map of one key", 0, 1, 5, {3}, {0, 7, 127}, {3}, {0, 7, 127}},
        {"nothing mapped", 60, 2, 12, {-1, -1}, {60, 61}, {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<sorvane::kits::MidiFile> files(1);
        Bytes body;
        // Uses real note-off messages with status 0x80, where notesOf writes note-ons of velocity
        // 0, so that the other way of ending a note is covered as well.
        for (int k : c.keys) body.insert(body.end(), {0, 0x90, uint8_t(k), 100, 10, 0x80, uint8_t(k), 0});
        const Bytes b = smf({body});
        ASSERT_TRUE(files[0].readBytes(b.data(), b.size())) << c.what;
        std::array<int32_t, 128> map;
        map.fill(-1);
        std::copy(c.map.begin(), c.map.end(), map.begin());
        // Planning comes first, since re-keying changes the files in place by the finished plan.
        const MidiFileConversion::SubsetPlan plan = MidiFileConversion::planSubset(files, c.a, c.m, c.n, map);
        EXPECT_EQ(plan.used, c.used) << c.what;
        MidiFileConversion::rekeySubset(files, plan, c.a);
        std::vector<int> ons, offs;
        for (const auto& e : files[0].tracks()[0]) {
            if (e.isNoteOn()) ons.push_back(e.bytes[1]);
            else if (e.isNoteOff()) offs.push_back(e.bytes[1]);
        }
        // In the first case key 71 falls on entry 12, the period, and counts as degree 0 one
        // period up. With a single used degree that is key 61. Key 59 falls on the same entry one
        // round lower and becomes 60. In the second case key 61 falls on entry 5, beyond the
        // period of 4, and its note is dropped.
        EXPECT_EQ(ons, c.rekeyed) << c.what;
        EXPECT_EQ(offs, c.rekeyed) << c.what; // each note-off follows its note-on
    }
}

TEST(EditorFiles, TheExportFolderIsPrivateFreshPerExportAndRemovedWithOnlyItsOwnFiles) {
    FilesFixture f;
    writeBytes(f.dir / "a.mid", smf({notesOf({60})}));
    ScaleRef s = f.active();
    f.p.editor->convertMidiFiles(s, s, {(f.dir / "a.mid").string()});
    const std::string first = f.p.editor->midiFiles().exportFolderPath();
    ASSERT_FALSE(first.empty());
    // A match of rfind at position 0 means that the path starts with this text. The folder
    // therefore lies in the $TMPDIR of the fixture, not in the system's own.
    EXPECT_EQ(first.rfind((f.dir / "tmp").string() + "/", 0), 0u) << first;
    struct stat st{};
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    // Readable, writable and searchable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    f.p.editor->convertMidiFiles(s, s, {(f.dir / "a.mid").string()});
    const std::string second = f.p.editor->midiFiles().exportFolderPath();
    EXPECT_NE(second, first);
    // A new export replaces the one before, so a path kept from an earlier export is no longer
    // valid.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second + "a.mid"));

    // Drag-out: one named item per exported file, byte-equal.
    VSTGUI::CDropSource items;
    f.p.editor->fillDragData(&items);
    ASSERT_EQ(items.all().size(), 1u);
    EXPECT_EQ(items.all()[0].name, "a.mid");
    const std::string onDisk = readWholeFile(second + "a.mid");
    EXPECT_EQ(std::string(items.all()[0].data.begin(), items.all()[0].data.end()), onDisk);
    // What a drop target is handed: files written from those items, byte-equal.
    {
        fs::create_directories(f.dir / "drop");
        VSTGUI::DragTempFolder dropped((f.dir / "drop").string());
        // The files are read inside this block, while the object that wrote them still exists.
        const std::vector<std::string> handed = dropped.write(items);
        ASSERT_EQ(handed.size(), 1u);
        EXPECT_EQ(fs::path(handed[0]).filename(), "a.mid");
        EXPECT_EQ(readWholeFile(handed[0]), onDisk);
    }

    // A link planted in the folder: removing the folder leaves its target.
    const fs::path target = f.dir / "precious.txt";
    writeWholeFile(target, "keep");
    // The link sits among the exported files, so clearing the folder comes across it and must not
    // follow it to the file outside.
    fs::create_symlink(target, second + "a link.mid");
    // The fixture closes the editor once more at its end, so close has to bear a second call.
    f.p.editor->close();
    EXPECT_TRUE(f.p.editor->midiFiles().exportFolderPath().empty());
    EXPECT_FALSE(fs::exists(second + "a.mid"));
    EXPECT_EQ(readWholeFile(target), "keep");

    // Closed: no folder is made.
    f.p.editor->convertMidiFiles(s, s, {(f.dir / "a.mid").string()});
    EXPECT_TRUE(f.p.editor->midiFiles().exportFolderPath().empty());
}

namespace {

// Runs body while files cannot grow past limit bytes, as on a full disk.
void withFileSizeLimit(rlim_t limit, const std::function<void()>& body) {
    struct rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Passing the limit raises SIGXFSZ, which by default ends the process. Once it is ignored, the
    // write fails with an error instead, and that error is what the code under test has to handle.
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit and keeps the hard one, because a process without privileges could not
    // raise a lowered hard limit again.
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so other threads feel it too while body runs. Keep
    // body down to the one action under test.
    body();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
}

} // namespace

// Conversion and export report every failure, leave no cut file and mark the
// export buttons only for what was written.
TEST(EditorFiles, MidiConversionAndExportFailuresAlertAndLeaveNoPartialFile) {
    FilesFixture f;
    // Large enough that a 1 KiB file size limit stops its writing.
    Bytes body;
    // 300 notes of 8 bytes make 2400 bytes, well past the 1024 allowed later. The keys run from 40
    // to 79 and stay within the valid range.
    for (int i = 0; i < 300; ++i) {
        const uint8_t k = uint8_t(40 + i % 40);
        body.insert(body.end(), {0, 0x90, k, 100, 10, 0x90, k, 0});
    }
    const Bytes big = smf({body});
    writeBytes(f.dir / "good.mid", big);
    // The header announces 6 bytes of data but ends after 2.
    writeBytes(f.dir / "damaged.mid", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    ScaleRef s = f.active();
    const fs::path tmp = f.dir / "tmp";
    // Counts hidden entries too, which filesIn leaves out, so a forgotten temporary file would be
    // noticed.
    auto entries = [](const fs::path& p) { return std::distance(fs::directory_iterator(p), fs::directory_iterator()); };
    // Needs at least one pending alert, so the number of alerts is asserted before it is called.
    auto lastAlert = [] { return Alerts::instance().pending().back().second; };

    // A damaged file alone: one alert naming it, nothing written.
    std::size_t alerts = Alerts::instance().count();
    f.p.editor->convertMidiFiles(s, s, {(f.dir / "damaged.mid").string()});
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_NE(lastAlert().find("damaged.mid"), std::string::npos);
    EXPECT_TRUE(f.p.editor->midiFiles().exportFolderPath().empty());
    EXPECT_FALSE(f.p.editor->relayoutPart().exportFolderExists());

    // A full disk while the converted file is written: an alert, no folder left.
    alerts = Alerts::instance().count();
    withFileSizeLimit(1024, [&] { f.p.editor->convertMidiFiles(s, s, {(f.dir / "good.mid").string()}); });
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_NE(lastAlert().find("good.mid"), std::string::npos);
    EXPECT_TRUE(f.p.editor->midiFiles().exportFolderPath().empty());
    EXPECT_FALSE(f.p.editor->relayoutPart().exportFolderExists());
    // The folder made for this export has to go as well, not just the file that was cut short.
    EXPECT_EQ(entries(tmp), 0);

    // The good file with the damaged one: the good one is written, the other named.
    alerts = Alerts::instance().count();
    f.p.editor->convertMidiFiles(s, s, {(f.dir / "good.mid").string(), (f.dir / "damaged.mid").string()});
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    // One bad input does not undo the good one: the export holds one file, and the alert is about
    // the other.
    ASSERT_EQ(filesIn(f.p.editor->midiFiles().exportFolderPath()).size(), 1u);
    EXPECT_TRUE(f.p.editor->relayoutPart().exportFolderExists());

    // Export of the converted file into a chosen folder.
    writeWholeFile(f.dir / "plain", "x");
    fs::create_directories(f.dir / "out");
    // The hook holds this by reference, so the loop below picks the dialog's answer by setting it.
    // An empty text means cancelled.
    std::string answer;
    setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>& paths) {
        if (answer.empty()) return 0;
        paths.push_back(answer);
        return 1;
    });
    auto exportNow = [&] {
        // Resets the marks of the export buttons before each run, so that what is read afterwards
        // comes from this export and not from the case before.
        f.p.editor->relayoutPart().setExportFolder(true, false);
        // A bare carrier of tag and value takes the place of the real button, so the change takes
        // the same way through the editor as a click.
        CTagUpdate control(guiTag("kGUIExportMidi"), 0.0f);
        std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
        f.p.editor->valueChanged(&control);
    };
    struct Case {
        const char* what;
        std::string folder; // empty: the dialog is cancelled
        bool full;
        bool exported;
    } cases[] = {
        {"cancelled", "", false, false},
        {"folder that takes no files", (f.dir / "plain").string(), false, false},
        {"full disk", (f.dir / "out").string(), true, false},
        {"written", (f.dir / "out").string(), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = c.folder;
        alerts = Alerts::instance().count();
        if (c.full) withFileSizeLimit(1024, exportNow);
        else exportNow();
        // Cancelling writes nothing but is no failure, so it raises no alert.
        const bool failed = !c.folder.empty() && !c.exported;
        ASSERT_EQ(Alerts::instance().count(), alerts + (failed ? 1 : 0));
        if (failed) {
            EXPECT_NE(lastAlert().find("good.mid"), std::string::npos);
        }
        EXPECT_EQ(f.p.editor->relayoutPart().exportPending(), c.exported);
        EXPECT_EQ(entries(f.dir / "out"), c.exported ? 1 : 0);
        EXPECT_EQ(readWholeFile(f.dir / "plain"), "x");
    }
    // The exported copy is byte for byte the file in the export folder.
    EXPECT_EQ(readWholeFile(f.dir / "out" / "good.mid"),
              readWholeFile(f.p.editor->midiFiles().exportFolderPath() + "good.mid"));
}

TEST(EditorFiles, AConversionScaleChoiceMovesOffTheActiveScale) {
    FilesFixture f;
    // An index out of range is first brought to the nearest end, and a choice that falls on the
    // active scale moves to a neighbour. With 3 scales and scale 2 active, 9 becomes 2 and then 1;
    // with scale 0 active, -4 becomes 0 and then 1. A single scale leaves nothing to choose, hence
    // -1.
    struct Case {
        int scales, active, index, want;
    } cases[] = {
        {1, 0, 0, -1}, {3, 0, 0, 1}, {3, 1, 1, 0}, {3, 1, 7, 2}, {3, 2, 9, 1}, {3, 0, -4, 1},
    };
    for (const Case& c : cases) {
        // Scales are added but not removed between cases, so the cases must be listed with a count
        // that does not fall.
        while (f.p.plug->getNumScales() < c.scales) {
            auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
            insert->index = f.p.plug->getNumScales();
            f.p.plug->pushEntry(std::move(insert));
            ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
        }
        if (c.scales > 1) {
            f.p.plug->setParameterPlain(kScale, float(c.active));
            ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
            ASSERT_EQ(f.p.plug->getActiveScaleIndex(), c.active);
        }
        ASSERT_EQ(f.p.plug->getNumScales(), c.scales);
        // The flag picks the side: false sets the destination, true the source. Both follow the
        // same rule.
        f.p.editor->setConvertScaleIndex(c.index, false);
        EXPECT_EQ(f.p.editor->midiConvertDestScale(), c.want) << c.scales << " " << c.active << " " << c.index;
        f.p.editor->setConvertScaleIndex(c.index, true);
        EXPECT_EQ(f.p.editor->midiConvertSrcScale(), c.want);
    }
}

TEST(EditorFiles, ListingTheExportFolderGivesItsFilesDepthFirstWithoutHiddenOnesOrLinks) {
    // No fixture here, since listing needs no editor, so the test makes and removes its own
    // folder.
    const fs::path root = fs::temp_directory_path() / ("sorvane_listfiles_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "b" / "c");
    fs::create_directories(root / ".hidden");
    for (const char* f : {"a.mid", "b/x.mid", "b/c/y.mid", ".dot.mid", ".hidden/z.mid", "d.mid"})
        writeWholeFile(root / f, "x");
    fs::create_symlink(root / "a.mid", root / "link.mid");
    // If this link were followed, the files below b would be listed twice.
    fs::create_symlink(root / "b", root / "c-linked-folder");
    const std::string base = root.string() + "/";
    // Entries come in name order and a folder is entered where its name falls. The folder b
    // therefore comes before d.mid, and inside it c/y.mid before x.mid.
    EXPECT_EQ(filesIn(base), (std::vector<std::string>{base + "a.mid", base + "b/c/y.mid", base + "b/x.mid",
                                                       base + "d.mid"}));
    // An empty path gives an empty list and not the contents of the current folder; a missing
    // folder is no error either.
    EXPECT_TRUE(filesIn("").empty());
    EXPECT_TRUE(filesIn(base + "missing/").empty());
    fs::remove_all(root);
}

// The Process MIDI Files box: dropped files converted from the source picker's
// scale to the active one, then from the active scale to the destination
// picker's, which becomes active. Scale 1 sounds a semitone above scale 0 on
// every key.
TEST(EditorFiles, ProcessBoxConvertsDroppedFilesWithThePickedScales) {
    FilesFixture f;
    // The box needs a second scale to convert from and to, so one is added if the plug has just
    // one.
    while (f.p.plug->getNumScales() < 2) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    }
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        ScaleRef one = f.p.plug->getScale(1);
        // A factor of 2^(1/12), about 1.0595, on the reference frequency raises each pitch of
        // scale 1 by a semitone, so the expected keys differ by exactly one.
        one.lock()->setRefFreq(one->getRefFreq() * std::exp2(1.0 / 12.0), true);
    }
    f.p.plug->setParameterPlain(2, 0.0f); // scale 0 active
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    ASSERT_EQ(f.p.plug->getActiveScaleIndex(), 0);
    writeBytes(f.dir / "a.mid", smf({notesOf({60, 64})}));
    FileControls& box = f.p.editor->dispatch().files();
    // Sends a button press with the value 1 through the editor's normal handling while holding the
    // frame's view lock.
    auto send = [&](int tag) {
        CTagUpdate control(tag, 1.0f);
        std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
        f.p.editor->valueChanged(&control);
    };
    auto converted = [&] { return noteList(f.p.editor->midiFiles().exportFolderPath() + "a.mid"); };

    // No source picked: the box stays as it is.
    box.setDroppedFiles({(f.dir / "a.mid").string()});
    // -1 means that no scale is picked. Pressing the button then must not lose the dropped files.
    f.p.editor->viewSettings().midiConvertSrcScale.store(-1);
    send(guiTag("kGUIConvertMidiFromScale"));
    EXPECT_EQ(box.droppedFiles().size(), 1u);

    f.p.editor->viewSettings().midiConvertSrcScale.store(1);
    send(guiTag("kGUIConvertMidiFromScale"));
    EXPECT_TRUE(box.droppedFiles().empty());
    // From scale 1 to scale 0, key 60 sounds like key 61 of the destination, so the notes move up
    // by one.
    EXPECT_EQ(converted(), (std::vector<std::pair<int, int>>{{61, 100}, {61, 0}, {65, 100}, {65, 0}}));

    // A finished conversion empties the box, so the file has to be dropped again.
    box.setDroppedFiles({(f.dir / "a.mid").string()});
    f.p.editor->viewSettings().midiConvertDestScale.store(1);
    send(guiTag("kGUIConvertMidiToScale"));
    // The switch to the destination scale also goes through the edit log, so the active index is
    // read after waiting.
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    EXPECT_EQ(f.p.plug->getActiveScaleIndex(), 1);
    EXPECT_TRUE(box.droppedFiles().empty());
    // The dropped file still holds keys 60 and 64, as conversion writes to the export folder. From
    // scale 0 to the higher scale 1, the same pitches lie one key lower, at 59 and 63.
    EXPECT_EQ(converted(), (std::vector<std::pair<int, int>>{{59, 100}, {59, 0}, {63, 100}, {63, 0}}));
}
