// The scale page's controls through the editor's dispatch on a real
// processing object, with the file dialogs answered by the test: folder
// loads and saves, exports that stay inside their folder, imports, the
// scale information's live edits with their one undo step, the table and
// keyboard map menus, and scale-select learn by MIDI.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/KickButtons.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editor/dispatch/ScalePageControls.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleList.h"

using namespace zirade;
using namespace std::chrono_literals;
using plugedtest::EditedPlug;
using VSTGUI::COptionMenu;
namespace fs = std::filesystem;

namespace {

// Bounds a hang, not a speed: loading folders of scales under a sanitizer on a
// busy machine takes seconds.
constexpr auto kEditLogWait = 60s;

// Reads in binary mode, so bytes such as a trailing null reach the caller unchanged. A file that
// can't be opened gives an empty string rather than an error, which is why the save case asserts
// that the text isn't empty before it calls back() on it.
std::string readFileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFileText(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Where two state texts first differ, with a little of each around it.
std::string firstDifference(const std::string& a, const std::string& b) {
    // The scan ends at the first unequal character, or at the end of the shorter text when one is
    // a prefix of the other. That keeps i, and so from, within both texts, and substr can't throw.
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // The window starts up to 150 characters before the difference and is 220 long, so about 70
    // characters follow it. With the difference at 400 it covers 250 to 469; with the difference
    // at 40 it starts at 0.
    const std::size_t from = i > 150 ? i - 150 : 0;
    // Line breaks and tabs become spaces, so the indented JSON of a state prints as one line under
    // each heading.
    auto flat = [](std::string t) {
        for (char& c : t)
            if (c == '\n' || c == '\t') c = ' ';
        return t;
    };
    return "\n--- expected: " + flat(a.substr(from, 220)) + "\n--- actual: " + flat(b.substr(from, 220));
}

// A Scala file of n equal steps to the octave, named by its description.
std::string sclText(const std::string& name, int n) {
    // For n = 5 the pitch lines are 240, 480, 720 and 960 cents, followed by 2/1 for the octave: n
    // lines in total, matching the count written above them. std::to_string prints six decimals,
    // and in a Scala file the decimal point is what marks a value as cents rather than a ratio.
    std::string text = "! " + name + ".scl\n" + name + "\n" + std::to_string(n) + "\n!\n";
    for (int i = 1; i < n; ++i) text += std::to_string(1200.0 * i / n) + "\n";
    return text + "2/1\n";
}

// The editor with a scale list and a tuning table laid out, so the cases
// that read them have them; the menus are made by the build.
class PageEditor : public PlugEd {
public:
    using PlugEd::PlugEd;
    // The base class opens first, then the small layout is built on top of it. The length passed
    // leaves out the literal's terminating null.
    bool open(void* parent) override {
        PlugEd::open(parent);
        static const char kLayout[] =
            "<ui><ScaleListContainer width=300 height=200><ScaleList y=25 width=300 height=175/>"
            "</ScaleListContainer><TuningTableContainer y=200 width=300 height=200><TuningTable y=25 width=300 "
            "height=175/></TuningTableContainer></ui>";
        buildFromXml(kLayout, sizeof kLayout - 1);
        return true;
    }
    // Preferences of the test's own (the shared ones stay as they were).
    GlobalPreferences* preferences() const override { return prefs ? prefs.get() : PlugEd::preferences(); }
    std::unique_ptr<GlobalPreferences> prefs;
};

// TMPDIR in a scratch folder for the test's life; the preferences the
// cases write are the editor's own (see PageEditor).
struct ScratchTmpDir {
    // The process id in the folder name keeps test processes that run side by side apart, and
    // remove_all clears what an earlier run with the same id may have left. The temporary path is
    // read before TMPDIR is changed, so the scratch folder lies in the real temporary folder and
    // not inside itself.
    ScratchTmpDir() {
        dir = fs::temp_directory_path() / ("sorvane_scale_page_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "tmp");
        keep("TMPDIR", (dir / "tmp").string(), oldTmp, hadTmp);
    }
    ~ScratchTmpDir() {
        // TMPDIR goes back before the folder is deleted, so the environment doesn't name a folder
        // that is gone.
        restore("TMPDIR", oldTmp, hadTmp);
        fs::remove_all(dir);
    }
    // The old value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer getenv returned. had tells a variable that was unset from one that was empty, so
    // restore can unset it again instead of leaving it empty.
    static void keep(const char* name, const std::string& value, std::string& old, bool& had) {
        const char* v = std::getenv(name);
        had = v != nullptr;
        old = v ? v : "";
        setenv(name, value.c_str(), 1);
    }
    static void restore(const char* name, const std::string& old, bool had) {
        if (had) setenv(name, old.c_str(), 1);
        else unsetenv(name);
    }
    fs::path dir;
    std::string oldTmp;
    bool hadTmp = false;
};

// A fresh processing object and editor for one case. Cases drive it with send and choose, which go
// through the editor's valueChanged and wait for the edit log, then compare whole states as text.
// Changes made straight on a scale under the plug's mutex bypass the edit log, so cases call
// settle() after them before they measure undo.
struct PageFixture {
    PageFixture() {
        answer({}); // a dialog no case answers is cancelled, never shown
        stub.set(false, true, false);
        p.openHeadless();
        // Waits for the edits that opening posted and drops their undo steps, so a case starts
        // with an empty undo stack.
        settle();
    }
    // The dialog hook holds a pointer to this fixture, so it is removed before the members go. The
    // editor closes here while the processing object it works on still exists.
    ~PageFixture() {
        setDialogAnswerHook(nullptr);
        p.editor->close();
    }
    // The wait comes before the lock and the clear: an edit still queued would otherwise add its
    // undo step after the stack was emptied. A failed ASSERT leaves this helper and not the case
    // that called it.
    void settle() {
        ASSERT_TRUE(p.plug->waitForEditLog(kEditLogWait));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        p.plug->undoStack().clear();
    }
    // Waits first, so edits already posted are part of the text. Cases compare these texts for
    // equality, which covers the whole stored state and not just the field under test. A print
    // that fails gives an empty string.
    std::string state() {
        EXPECT_TRUE(p.plug->waitForEditLog(kEditLogWait));
        JsonPtr tree(p.plug->getStateJson(false));
        JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
        return text ? text.get() : "";
    }
    // Posts an entry that is fully described by its kind, such as undo or redo, straight to the
    // edit log without going through the editor.
    void sendKind(int kind) {
        p.plug->pushEntry(makeEDLEntry(kind, 0));
        ASSERT_TRUE(p.plug->waitForEditLog(kEditLogWait));
    }
    // The last step undone gives back before, redone gives back the state after.
    void expectOneUndoStep(const std::string& before, const std::string& what) {
        const std::string after = state();
        // A command without effect would pass the undo comparison trivially, so a change is
        // required first.
        EXPECT_TRUE(after != before) << what << ": nothing changed";
        // If the edit had been posted as two steps, one undo would stop at the state between them
        // and the comparison with before would fail. The helper ends with the redo, so the edit is
        // in force again afterwards; a case that wants the earlier state back sends one more undo.
        sendKind(EDLEntry::kUndo);
        const std::string undone = state();
        EXPECT_TRUE(undone == before) << what << ": undo" << firstDifference(before, undone);
        sendKind(EDLEntry::kRedo);
        const std::string redone = state();
        EXPECT_TRUE(redone == after) << what << ": redo" << firstDifference(after, redone);
    }
    // Mimics a control reporting a new value. The value is the plain number the dispatch works
    // with, such as 7 for controller 7 or a row index, not a fraction of a range. The control
    // lives just for this call.
    void send(int tag, double x) {
        CTagUpdate control(tag, float(x));
        p.editor->valueChanged(&control);
        ASSERT_TRUE(p.plug->waitForEditLog(kEditLogWait));
    }
    // A choice in one of the editor's menus, as the menu reports it.
    void choose(COptionMenu* menu, long position) {
        // The position is the zero-based entry index. The null check comes first because a wrong
        // tag or a missing submenu would otherwise crash the whole test program.
        ASSERT_NE(menu, nullptr);
        menu->setValue(float(position));
        p.editor->valueChanged(menu);
        ASSERT_TRUE(p.plug->waitForEditLog(kEditLogWait));
    }
    // Finds an entry by the start of its text, so the cases don't depend on where the table menu
    // puts a command or on what follows the words. A null menu and a missing entry both record a
    // failure and give -1.
    long position(COptionMenu* menu, const std::string& prefix) {
        for (long i = 0; menu && i < menu->getNbEntries(); ++i)
            if (const char* t = menu->getEntry(i); t && std::string(t).rfind(prefix, 0) == 0) return i;
        ADD_FAILURE() << "no entry " << prefix;
        return -1;
    }
    // Looks up one of the menus the editor made when it was built; the cases reach submenus from
    // here with getSubMenu.
    COptionMenu* menu(int tag) { return p.editor->menus().staticMenu(tag); }
    // Answers every dialog with the next path (none left: cancelled) and records it.
    void answer(std::vector<std::string> paths) {
        // Replaces the answers still waiting but leaves asks alone, so the record grows over the
        // whole case. A case that counts later dialogs clears asks itself.
        answers = std::move(paths);
        setDialogAnswerHook([this](const DialogAsk& ask, std::vector<std::string>& out) {
            asks.push_back(ask);
            // The returned number is the count of chosen paths: 0 stands for a cancelled dialog, 1
            // for the one path taken from the front of the queue.
            if (answers.empty()) return 0;
            out.push_back(answers.front());
            answers.erase(answers.begin());
            return 1;
        });
    }
    ScaleRef active() { return p.plug->getActiveScale(); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (int i = 0; i < p.plug->getNumScales(); ++i) out.push_back(p.plug->getScale(i)->getName());
        return out;
    }
    // Builds n equal steps of the octave. The scale's size counts the period, so n - 1 steps are
    // stored below it: for n = 12, index 6 gets 2^(7/12), about 1.4983, and the octave itself is
    // the period ratio 2/1. The setters get false as their last argument and one recalculate()
    // follows; cases that pass true to their last setter call none.
    void setSteps(int n) {
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        auto s = active().lock();
        s->setSize(n);
        for (int i = 0; i < n - 1; ++i) s->setStepRatio(i, std::pow(2.0, (i + 1) / double(n)), 1.0, false);
        s->setPeriodRatio(2, 1, false);
        s->recalculate();
    }
    void setExportLocations(const std::string& json) {
        // The first call gives the editor preferences of its own; a later call in the same case
        // keeps them and replaces the list of locations.
        if (!p.editor->prefs) {
            p.editor->prefs = std::make_unique<GlobalPreferences>("Software\\QuexSound\\Scale Page Test");
            p.editor->prefs->initFromDefaults("{}");
        }
        p.editor->prefs->setItem("ExportLocations", jsonParse(json.c_str()));
        // Reads the item back, so a typing error in the JSON text shows up here and not as an
        // export that silently writes nothing.
        ASSERT_TRUE(p.editor->prefs->getValueItem("ExportLocations"));
    }

    // Declared first, so TMPDIR points into the scratch folder before the stub library and the
    // editor are made, and the folder is deleted after they are gone. dir refers into this member
    // and has to follow it.
    ScratchTmpDir scratch;
    const fs::path& dir = scratch.dir;
    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    EditedPlug<PageEditor> p{STUB_LIBRARY_IPC};
    // Paths still to be given out, next one first; the hook removes each as it uses it.
    std::vector<std::string> answers;
    std::vector<DialogAsk> asks;
};

// Walks subfolders too, so a file put in a folder below the expected one shows up under its
// relative path. Directory iteration has no defined order, hence the sort before cases compare
// whole lists.
std::vector<std::string> listedFiles(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(ScalePage, MapSizeSnapAndKeysOfOneColourFollowTheirRules) {
    // The snap itself has no ceiling at 128: 127 gives 130. The map edit case further down sends
    // the same 127 through the dispatch and ends with a map size of 128.
    const std::pair<int, int> snaps[] = {{24, 36}, {1, 1}, {0, 0}, {12, 24}, {11, 12}, {100, 96}, {127, 130}, {118, 119}};
    for (auto [c, expected] : snaps) EXPECT_EQ(ScalePageControls::snapMapSize(c), expected) << c;
    std::vector<int> white, black;
    // Sorts the 128 MIDI keys by their place in the octave: 1, 3, 6, 8 and 10 are black. That
    // gives 53 black and 75 white keys, both in ascending order.
    for (int k = 0; k < 128; ++k) (std::set<int>{1, 3, 6, 8, 10}.count(k % 12) ? black : white).push_back(k);
    for (int x = 0; x < 128; ++x) {
        // The answer is the nearest key of the colour at or below x. Key 0 is white, so the white
        // list has such a key for all 128 values.
        const int w = ScalePageControls::keyOnColour(white, x);
        EXPECT_TRUE((std::set<int>{0, 2, 4, 5, 7, 9, 11}.count(w % 12))) << x;
        EXPECT_LE(w, x);
    }
    // The lowest black key is 1, so nothing in the list lies at or below 0 and the result is 0,
    // which is not in the list. For 5 the neighbours are 3 and 6, and the lower one wins.
    EXPECT_EQ(ScalePageControls::keyOnColour(black, 0), 0);
    EXPECT_EQ(ScalePageControls::keyOnColour(black, 5), 3);
}

TEST(ScalePage, LoadFolderReplacesTheListInNaturalOrderUpTo128) {
    PageFixture f;
    const fs::path empty = f.dir / "empty";
    fs::create_directories(empty);
    writeFileText(empty / "notes.txt", "no scale");
    const int fileMenu = guiTag("kScaleListFileMenu");
    const std::string before = f.state();
    // Entry 0 of the file menu loads a folder, and the one answer queued here is that folder.
    f.answer({empty.string()});
    f.choose(f.menu(fileMenu), 0);
    EXPECT_TRUE(f.state() == before) << "a folder without scale files posts nothing";
    ASSERT_EQ(f.asks.size(), 1u);
    EXPECT_EQ(f.asks[0].title, "Select folder to import");

    const fs::path three = f.dir / "three";
    fs::create_directories(three);
    // The three names tell the orders apart: plain text order would put s10 before s2. The
    // upper-case extension has to be accepted as well, and readme.txt left out.
    writeFileText(three / "s10.scl", sclText("ten", 10));
    writeFileText(three / "s2.SCL", sclText("two", 2));
    writeFileText(three / "s1.scl", sclText("one", 5));
    writeFileText(three / "readme.txt", "x");
    f.answer({three.string()});
    f.choose(f.menu(fileMenu), 0);
    // Scales are named after their files and not after the description inside, which is "ten",
    // "two" and "one" here.
    EXPECT_EQ(f.names(), (std::vector<std::string>{"s1.scl", "s2.SCL", "s10.scl"}));
    // The chosen folder is remembered with a slash at its end, although the dialog's answer had
    // none.
    EXPECT_EQ(getScalesPresetFolder(f.p.editor->getProductName()), three.string() + "/");
    // before was taken ahead of the empty folder's load. That load posted nothing, so a single
    // undo still reaches it.
    f.expectOneUndoStep(before, "load folder");

    const fs::path many = f.dir / "many";
    fs::create_directories(many);
    // Two files more than the list holds. In natural order s129 and s130 come last and are the
    // ones dropped, so row 127 is s128.scl; in text order s128.scl would stand much further up.
    for (int i = 1; i <= 130; ++i) writeFileText(many / ("s" + std::to_string(i) + ".scl"), sclText(std::to_string(i), 3));
    f.answer({many.string()});
    f.choose(f.menu(fileMenu), 0);
    ASSERT_EQ(f.p.plug->getNumScales(), 128);
    EXPECT_EQ(f.p.plug->getScale(0)->getName(), "s1.scl");
    EXPECT_EQ(f.p.plug->getScale(127)->getName(), "s128.scl");
}

TEST(ScalePage, SaveAllThenLoadGivesTheSameScales) {
    PageFixture f;
    const fs::path three = f.dir / "in";
    fs::create_directories(three);
    // The scales have 5, 6 and 7 steps, so a mix-up of rows would show in the comparison.
    for (int i = 1; i <= 3; ++i) writeFileText(three / ("s" + std::to_string(i) + ".scl"), sclText("n" + std::to_string(i), i + 4));
    f.answer({three.string()});
    f.choose(f.menu(guiTag("kScaleListFileMenu")), 0);
    ASSERT_EQ(f.p.plug->getNumScales(), 3);
    auto scalesJson = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < f.p.plug->getNumScales(); ++i) {
            JsonPtr tree(f.p.plug->getScale(i)->toJson());
            // The source path is taken out because it names the folder a scale was loaded from,
            // and the second load reads from another one. The other fields have to match.
            jsonDeleteItemFromObject(tree.get(), "sourcePath");
            JsonText text(jsonPrintBuffered(tree.get(), 8192, true));
            out.push_back(text ? text.get() : "");
        }
        return out;
    };
    const std::vector<std::string> saved = scalesJson();

    const fs::path out = f.dir / "saved";
    fs::create_directories(out);
    f.answer({out.string()});
    // Entry 1 of the file menu saves the whole list into the chosen folder.
    f.choose(f.menu(guiTag("kScaleListFileMenu")), 1);
    const std::vector<std::string> files = listedFiles(out);
    ASSERT_EQ(files.size(), 3u);
    for (const std::string& name : files) {
        const std::string text = readFileText(out / name);
        ASSERT_FALSE(text.empty());
        // A saved scale file ends with a null byte after its text. The binary read keeps that
        // byte, so it can be checked here.
        EXPECT_EQ(text.back(), '\0') << name;
    }
    // The same folder answers the load, which replaces the list with the files just written.
    // Comparing the result with the JSON taken before the save covers the round trip.
    f.answer({out.string()});
    f.choose(f.menu(guiTag("kScaleListFileMenu")), 0);
    EXPECT_EQ(scalesJson(), saved);
}

// A scale written to a file is saved: its modified mark goes, whichever save
// wrote it; a cancelled save keeps the mark.
TEST(ScalePage, SavingScaleFilesClearsTheirModifiedMarks) {
    // Three ways to save, two of them also cancelled. The first two answers name a folder, the
    // third a file inside it, so a successful save leaves one file below "out" in each case.
    const struct {
        const char* what;
        int tag;
        const char* answer; // in the scratch folder; null cancels
    } kSaves[] = {
        {"Save all...", guiTag("kScaleListFileMenu"), "out"},
        {"Save files...", guiTag("kSaveSelectedScales"), "out"},
        {"Save file...", guiTag("kSaveScale"), "out/mine.RoredoRuzod"},
        {"Save all... cancelled", guiTag("kScaleListFileMenu"), nullptr},
        {"Save file... cancelled", guiTag("kSaveScale"), nullptr},
    };
    for (const auto& save : kSaves) {
        SCOPED_TRACE(save.what);
        // A fixture per turn: the modified mark, the recorded dialogs and the scratch folder start
        // anew, so neither a file nor a cleared mark from one save can satisfy the next.
        PageFixture f;
        f.setSteps(7);
        {
            std::lock_guard<std::mutex> lock(f.p.plug->mutex());
            // Sets the mark directly, so the case doesn't rest on whether changing the steps by
            // hand sets it.
            f.active().lock()->setTuningModified();
        }
        auto* list = f.p.editor->scaleList<views::ScaleList>();
        ASSERT_NE(list, nullptr);
        {
            // The selection belongs to a view, so it is changed under the frame's view lock and
            // not under the plug's mutex.
            std::lock_guard<VSTGUI::ViewLock> views(f.p.editor->getFrame()->viewLock());
            list->selectOnly(0);
        }
        fs::create_directories(f.dir / "out");
        f.answer(save.answer ? std::vector<std::string>{(f.dir / save.answer).string()} : std::vector<std::string>{});
        // "Save all..." is entry 1 of the file menu; the others name row 0.
        if (save.tag == guiTag("kScaleListFileMenu")) f.choose(f.menu(save.tag), 1);
        else f.send(save.tag, 0);
        EXPECT_EQ(f.asks.size(), 1u);
        EXPECT_EQ(listedFiles(f.dir / "out").size(), save.answer ? 1u : 0u);
        // The mark has to go exactly when a path was given. The step count checked next shows that
        // clearing it didn't put the old intervals back.
        EXPECT_EQ(f.active()->isTuningModified(), !save.answer);
        EXPECT_EQ(f.active()->getSize(), 7);
    }
}

TEST(ScalePage, ExportsStayInsideTheirFolderWithDistinctNamesAndOneAlert) {
    PageFixture f;
    // Fills the list up to three scales by inserting at its end. The wait inside the loop matters,
    // because the loop condition reads the count that the posted edit changes.
    while (f.p.plug->getNumScales() < 3) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    }
    // The first name would climb out of the folder if used as a path: from "tun" it leads to
    // "x/y.tun" in the scratch folder. The other two names are equal and would overwrite each
    // other.
    f.p.plug->getScale(0)->setName("../x/y");
    f.p.plug->getScale(1)->setName("A");
    f.p.plug->getScale(2)->setName("A");
    const fs::path tun = f.dir / "tun", both = f.dir / "both";
    fs::create_directories(tun);
    fs::create_directories(both);
    // Format 0 writes .tun files and format 2 a .scl and .kbm pair. One path ends with a slash and
    // one does not, the third entry has an empty path, and the fourth names no format.
    f.setExportLocations("[{\"path\":\"" + tun.string() + "\",\"format\":0},{\"path\":\"" + both.string() +
                         "/\",\"format\":2},{\"path\":\"\",\"format\":1},{\"path\":\"" + f.dir.string() + "\"}]");
    f.choose(f.menu(guiTag("kScaleListFileMenu")), 3);
    // Slashes in a name become underscores, so "../x/y" turns into ".._x_y", and the second "A"
    // becomes "A (2)". It sorts before "A.tun" because a space comes before a full stop.
    EXPECT_EQ(listedFiles(tun), (std::vector<std::string>{".._x_y.tun", "A (2).tun", "A.tun"}));
    EXPECT_EQ(listedFiles(both), (std::vector<std::string>{".._x_y.kbm", ".._x_y.scl", "A (2).kbm", "A (2).scl",
                                                        "A.kbm", "A.scl"}));
    EXPECT_FALSE(fs::exists(f.dir / "x"));
    EXPECT_NE(readFileText(tun / "A.tun").find("["), std::string::npos);

    // A location that cannot be written: one alert naming every file, the old file kept.
    const fs::path locked = f.dir / "locked";
    fs::create_directories(locked);
    writeFileText(locked / "A.scl", "previous");
    // Mode 0500 takes away write permission on the folder, so no new file can be made in it. The
    // old A.scl keeps its own permissions, so its text shows whether the export wrote into it
    // directly.
    chmod(locked.c_str(), 0500);
    f.setExportLocations("[{\"path\":\"" + locked.string() + "\",\"format\":1}]");
    const std::size_t alerts = Alerts::instance().count();
    f.choose(f.menu(guiTag("kScaleListFileMenu")), 3);
    // Permission returns before the checks, because an ASSERT that fails leaves the case at once
    // and the fixture must still be able to delete the folder.
    chmod(locked.c_str(), 0700);
    // The superuser isn't bound by the permission bits, so as root the export can succeed and
    // there is nothing to check.
    if (geteuid() != 0) {
        ASSERT_EQ(Alerts::instance().count(), alerts + 1);
        // Looks for the last of the clashing names in the one message, which shows that the alert
        // covers more than the first file that failed.
        EXPECT_NE(Alerts::instance().pending().back().second.find("A (2).scl"), std::string::npos);
        EXPECT_EQ(readFileText(locked / "A.scl"), "previous");
    }

    // "Export all" as Scl+Kbm into a chosen folder, remembered for the next export.
    const fs::path chosen = f.dir / "chosen";
    fs::create_directories(chosen);
    f.answer({chosen.string()});
    // Submenu 2 holds the export formats, and its entry 2 is the pair of scale and map. Three
    // scales therefore give six files.
    f.choose(f.menu(guiTag("kScaleListFileMenu"))->getSubMenu(2), 2);
    EXPECT_EQ(listedFiles(chosen).size(), 6u);
    EXPECT_EQ(getSclExportFolder(), chosen.string() + "/");

    // The scale menu's "Scl+Kbm..." puts the map beside the chosen file.
    f.answer({(chosen / "x.scala").string()});
    f.choose(f.menu(guiTag("kScaleMenu"))->getSubMenu(2), 2);
    EXPECT_TRUE(fs::exists(chosen / "x.scala"));
    EXPECT_TRUE(fs::exists(chosen / "x.kbm"));
}

TEST(ScalePage, ImportLoadsAScaleFileAndRefusesOtherTypes) {
    PageFixture f;
    // Both files have the same content and differ in their extension alone, so the refusal checked
    // first is decided by the name and not by what the file holds.
    writeFileText(f.dir / "five.scl", sclText("five", 5));
    writeFileText(f.dir / "five.txt", sclText("five", 5));
    const std::string before = f.state();
    const std::size_t alerts = Alerts::instance().count();
    f.answer({(f.dir / "five.txt").string()});
    // The value is the row to import into. Row 0 holds the list's one scale, which the import
    // replaces.
    f.send(guiTag("kScaleListMenuImport"), 0);
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "File type not recognised.");
    EXPECT_TRUE(f.state() == before);
    ASSERT_EQ(f.asks.size(), 1u);
    EXPECT_EQ(f.asks[0].title, "Select file to import");
    EXPECT_EQ(f.asks[0].types.size(), 3u);

    f.answer({(f.dir / "five.scl").string()});
    f.send(guiTag("kScaleListMenuImport"), 0);
    EXPECT_EQ(f.p.plug->getScale(0)->getName(), "five.scl");
    EXPECT_EQ(f.p.plug->getScale(0)->getSize(), 5);
    // The refused import left the state as it was, so one undo reaches the state from before both
    // attempts.
    f.expectOneUndoStep(before, "import");
    // A row beyond the list opens nothing.
    f.asks.clear();
    f.send(guiTag("kScaleListMenuImport"), 5);
    EXPECT_TRUE(f.asks.empty());
}

TEST(ScalePage, ListEditsRetargetMacrosAndInsertsStopAt128) {
    PageFixture f;
    while (f.p.plug->getNumScales() < 3) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = f.p.plug->getNumScales();
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    }
    {
        Macros& global = f.p.plug->getGlobalMacros();
        std::lock_guard<Macros> lock(global);
        global.insertNewMacro(0, kMacroKindScaleMorph);
        ASSERT_EQ(global.count(), 1);
        global.at(0)->type = kMacroKindScaleMorph;
        // Both targets are the last of the three scales, so removing that scale leaves the two
        // indices past the end of the list unless the edit moves them.
        global.at(0)->scaleIndex = 2;
        global.at(0)->driftScale = 2;
    }
    f.settle();
    ScalePageControls& page = f.p.editor->dispatch().scalePage();
    const std::string before = f.state();
    auto remove = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
    // With row 2 gone the list has rows 0 and 1, and both targets move to 1, the new last row. The
    // undo check shows that the macro's change belongs to the same step as the removal.
    remove->positions = {2};
    page.postListEdit(std::move(remove));
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    EXPECT_EQ(f.p.plug->getNumScales(), 2);
    EXPECT_EQ(f.p.plug->getGlobalMacros().at(0)->scaleIndex, 1);
    EXPECT_EQ(f.p.plug->getGlobalMacros().at(0)->driftScale, 1);
    f.expectOneUndoStep(before, "remove the morph target");

    auto all = makeScaleListEDLEntry(ScaleListEDLEntry::kRemove);
    all->positions = {0, 1, 2};
    // Lets the edit empty the list. The macro then falls back to scale 0, not fixed, and a drift
    // scale of -3.
    all->allowRemoveAll = 1;
    page.postListEdit(std::move(all));
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    Macro* m = f.p.plug->getGlobalMacros().at(0);
    EXPECT_EQ(m->scaleIndex, 0);
    EXPECT_FALSE(m->fixedScale);
    EXPECT_EQ(m->driftScale, -3);

    // The engine refuses a 129th scale whatever posts it.
    f.sendKind(EDLEntry::kUndo);
    while (f.p.plug->getNumScales() < 128) {
        auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
        insert->index = 0;
        f.p.plug->pushEntry(std::move(insert));
        ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    }
    const std::string full = f.state();
    auto extra = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
    extra->index = 0;
    page.postListEdit(std::move(extra));
    EXPECT_EQ(f.p.plug->getNumScales(), 128);
    EXPECT_TRUE(f.state() == full);
    // No "Save to new scale" either.
    f.choose(f.menu(guiTag("kScaleMenu")), 0); // warms nothing: entry 0 asks for a file
    // Value 1 asks for a new scale. At 128 there is no room for it, and the count has to stay.
    f.send(guiTag("kScaleMenuSave"), 1);
    EXPECT_EQ(f.p.plug->getNumScales(), 128);
}

TEST(ScalePage, ScaleSelectionSourcesKeepTheOtherFields) {
    PageFixture f;
    // Four bytes side by side: 0x14, 0x05, 0x15 and 0x06. They differ from one another, so a
    // change that lands in the wrong byte shows.
    const int word = int(0x14051506);
    // Starts with a note source, type 5, whose value packs channel 3 from bit 16 up, highest key
    // 72 in bits 8 to 15 and lowest key 60 in bits 0 to 7.
    f.p.plug->pushEntry(makeScaleSelectMidiEDLEntry(0, 5, (3 << 16) | (72 << 8) | 60, word));
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    // Each choice: the source type after it, the bits of the source value it
    // sets (under mask) and the step word, which every source choice keeps.
    struct Case {
        const char* what;
        int tag;
        double x;
        int type;
        // The mask picks the bits a row checks. 0x7FFF00FF covers the channel and the lowest key
        // and leaves out bits 8 to 15, where the highest key lies.
        uint32_t mask, bits;
        int d;
    } cases[] = {
        {"CC 7 keeps the step bytes", guiTag("kScaleListMenuMidiScaleCC"), 7, 3, 0xFFFFFFFFu, 7, word},
        {"channel 9 of a note source", guiTag("kScaleListMenuMidiScaleNoteChannel"), 9, 5, 0x7FFF0000u, 9u << 16, word},
        {"lowest key 48", guiTag("kScaleListMenuMidiScaleNoteRangeLo"), 48, 5, 0x7FFF00FFu, (9u << 16) | 48, word},
        {"the increment value", guiTag("kScaleListMenuMidiScaleIncrementVal"), 100, 5, 0x7FFF00FFu, (9u << 16) | 48,
         0x14641506},
        {"a value from 128 does nothing", guiTag("kScaleListMenuMidiScaleDecrementCC"), 128, 5, 0x7FFF00FFu,
         (9u << 16) | 48, 0x14641506},
        {"program change", guiTag("kScaleListMenuMidiScale"), 2, 6, 0xFFFFFFFFu, 0, 0x14641506},
    };
    // The rows run in order on one object and build on each other: channel 9 set by the second row
    // is still expected after the third sets key 48. The increment value 100 is 0x64 and replaces
    // the second byte, turning 0x14051506 into 0x14641506, which the later rows then expect.
    for (const Case& c : cases) {
        f.send(c.tag, c.x);
        EXPECT_EQ(f.p.plug->getScaleMidiControl(false), c.type) << c.what;
        EXPECT_EQ(uint32_t(f.p.plug->getScaleMidi(false)) & c.mask, c.bits) << c.what;
        EXPECT_EQ(f.p.plug->getScaleStepMidi(false), c.d) << c.what;
    }
}

TEST(ScalePage, LearningTheSourceByMenuTakesTheNextController) {
    PageFixture f;
    // The MIDI map is one object for the whole process, so a learn left on by another case is
    // switched off first; -1 means nothing is learning.
    MIDIMap::instance().setLearnTag(-1);
    // Entry 4 of the source menu starts the learn. The MIDI map then waits for kScale, and the
    // menus and the editor both report the mode as 1.
    f.send(guiTag("kScaleListMenuMidiScale"), 4);
    EXPECT_EQ(MIDIMap::instance().getLearnTag(), kScale);
    EXPECT_EQ(f.p.editor->menus().pendingScaleSelectLearn(), 1);
    EXPECT_EQ(f.p.editor->scaleSelectLearnMode(), 1);

    VstMidiEvent cc{};
    cc.type = kVstMidiType;
    cc.byteSize = sizeof(VstMidiEvent);
    // A control change on the first channel: controller 20 with value 64. The learn has to take
    // the controller number, not the value.
    cc.midiData[0] = char(0xB0);
    cc.midiData[1] = 20;
    cc.midiData[2] = 64;
    VstEvents one{};
    one.numEvents = 1;
    one.events[0] = reinterpret_cast<VstEvent*>(&cc);
    // The event is handed over first and the short audio block run afterwards, as a host does it.
    f.p.plug->processEvents(&one);
    float left[32] = {}, right[32] = {};
    float* outs[2] = {left, right};
    f.p.plug->processReplacing(nullptr, outs, 32);
    // The new source may arrive after the audio call has returned, so the loop polls for it, up to
    // 200 turns of 5 ms, which is about a second. Type 3 is the controller source; if it doesn't
    // come, the checks below fail instead of the test hanging.
    for (int i = 0; i < 200 && f.p.plug->getScaleMidiControl(false) != 3; ++i) {
        std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    }
    EXPECT_EQ(f.p.plug->getScaleMidiControl(false), 3);
    EXPECT_EQ(f.p.plug->getScaleMidi(false), 20);
    // Learning ends by itself once a controller is taken.
    EXPECT_EQ(MIDIMap::instance().getLearnTag(), -1);

    // Choosing the learn entry while it learns cancels it.
    f.send(guiTag("kScaleListMenuMidiScale"), 4);
    EXPECT_EQ(MIDIMap::instance().getLearnTag(), kScale);
    f.send(guiTag("kScaleListMenuMidiScale"), 4);
    EXPECT_EQ(MIDIMap::instance().getLearnTag(), -1);
    EXPECT_EQ(f.p.editor->menus().pendingScaleSelectLearn(), 0);
}

TEST(ScalePage, StepAndMapEditsUndoAsOneStepWithTheMap) {
    PageFixture f;
    f.setSteps(12);
    f.settle();
    struct Case {
        int tag;
        double x;
        int mapSize;
    } sizes[] = {{guiTag("kMapSize"), 7, 7}, {guiTag("kMapSizeSnap"), 24, 36}, {guiTag("kMapSizeSnap"), 127, 128},
                 {guiTag("kMapSizeSnap"), 1, 1}};
    for (const Case& c : sizes) {
        const std::string start = f.state();
        // The edit is bracketed by the map size control's tag even when the snapping variant sends
        // the value, and the change must still come back as one undo step.
        f.p.editor->beginEdit(guiTag("kMapSize"));
        f.send(c.tag, c.x);
        f.p.editor->endEdit(guiTag("kMapSize"));
        EXPECT_EQ(f.active()->getMapSize(), c.mapSize) << c.x;
        f.expectOneUndoStep(start, "map size " + std::to_string(c.x));
        // The undo check ends with the edit redone, so this takes it off again and the next row
        // starts from the same 12-step scale.
        f.sendKind(EDLEntry::kUndo);
    }

    // 12 to 7 steps with keys on steps 7..11: one undo brings back both.
    ASSERT_EQ(f.active()->mappedStep(9), 9);
    const std::string before = f.state();
    f.p.editor->beginEdit(guiTag("kSteps"));
    // Two values within one edit, as when a control is dragged. Undo has to return to 12 steps in
    // one go and not stop at 9.
    f.send(guiTag("kSteps"), 9);
    f.send(guiTag("kSteps"), 7);
    f.p.editor->endEdit(guiTag("kSteps"));
    EXPECT_EQ(f.active()->getSize(), 7);
    f.expectOneUndoStep(before, "12 to 7 steps");
}

TEST(ScalePage, TonicLinkNeedsAMappedStartAndAltKeepsThePitch) {
    PageFixture f;
    f.setSteps(12);
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        s->setTonicLinked(false);
        s->setTonicKey(60, false);
        s->setRefKey(69, false);
        // -1 leaves the first map slot without a step. Linking makes the start key the reference,
        // which needs a step there, so the attempt ends in an alert and the link stays off.
        s->setMappingEntry(0, -1, true);
    }
    f.settle();
    const std::size_t alerts = Alerts::instance().count();
    f.send(guiTag("kLinkTonicKey"), 1);
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "Map start key has no mapping, cannot link reference note.");
    EXPECT_FALSE(f.active()->isTonicLinked());

    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.active().lock()->setMappingEntry(0, 0, true);
    }
    f.settle();
    std::vector<double> pitches;
    // Records the frequency of all 128 keys before the link, for the comparison after it.
    for (int k = 0; k < 128; ++k) pitches.push_back(f.active()->noteFrequency(k));
    const std::string before = f.state();
    // Replaces the query for the Alt key, so the case doesn't depend on the real keyboard. It is
    // put back right after the one command that needs it.
    f.p.editor->dispatch().scalePage().altProbe = [] { return true; };
    f.send(guiTag("kLinkTonicKey"), 1);
    f.p.editor->dispatch().scalePage().altProbe = nullptr;
    EXPECT_TRUE(f.active()->isTonicLinked());
    EXPECT_EQ(f.active()->getRefKey(), 60);
    // The reference moves from key 69 to 60 while the pitches stay. In 12 equal steps that is nine
    // steps down, so the frequency given to the reference has to be multiplied by 2^(-9/12), about
    // 0.5946.
    for (int k = 0; k < 128; ++k) EXPECT_NEAR(f.active()->noteFrequency(k), pitches[std::size_t(k)], 1e-9) << k;
    f.expectOneUndoStep(before, "link with Alt");
}

TEST(ScalePage, TableMenuCommandsEditTheStepsAsOneUndoStep) {
    PageFixture f;
    auto setRatios = [&](const std::vector<std::pair<double, double>>& steps) {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        // The size counts the period as well, hence one more than the ratios given; ratios() below
        // stops one short of the size for the same reason.
        s->setSize(int(steps.size()) + 1);
        for (std::size_t i = 0; i < steps.size(); ++i) s->setStepRatio(int(i), steps[i].first, steps[i].second, false);
        s->setPeriodRatio(2, 1, false);
        s->recalculate();
    };
    COptionMenu* table = f.menu(guiTag("kTableMenu"));
    ASSERT_NE(table, nullptr);
    auto run = [&](const std::string& entry) {
        // The menu is built anew before the entry is looked up, so the position is the one it has
        // for the scale as it is now.
        f.p.editor->menus().buildTableMenu(-1);
        f.choose(table, f.position(table, entry));
    };
    auto ratios = [&] {
        std::vector<std::pair<double, double>> out;
        auto s = f.active().lock();
        for (int j = 0; j < s->getSize() - 1; ++j) out.push_back({s->stepNum(j), s->stepDen(j)});
        return out;
    };

    // Besides the second 9/8 the step 1/1 has to go, because it repeats the note the scale starts
    // on. That leaves 9/8 and 5/4.
    setRatios({{1, 1}, {9, 8}, {5, 4}, {9, 8}});
    f.settle();
    std::string before = f.state();
    run("Delete duplicate");
    EXPECT_EQ(ratios(), (std::vector<std::pair<double, double>>{{9, 8}, {5, 4}}));
    f.expectOneUndoStep(before, "delete duplicates");

    f.setSteps(12);
    f.settle();
    std::vector<double> pitchSet;
    for (int j = 0; j < 11; ++j) pitchSet.push_back(f.active()->stepValue(j));
    before = f.state();
    // Inversion turns step k of 12 equal steps into step 12 - k, 7 into 5 for example, so the same
    // eleven pitches come back in the same order. The state may therefore not change at all, and
    // no undo step is asked for here.
    run("Invert");
    for (int j = 0; j < 11; ++j) EXPECT_NEAR(f.active()->stepValue(j), pitchSet[std::size_t(j)], 1e-9) << j;

    // Unmapped steps go: with a 5-slot map only steps 1..4 stay.
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        s->setMapSize(5);
        for (int slot = 0; slot < 5; ++slot) s->setMappingEntry(slot, slot, false);
        s->recalculate();
    }
    f.settle();
    before = f.state();
    const int keep = f.active()->getSize();
    run("Delete unmapped");
    EXPECT_LT(f.active()->getSize(), keep);
    f.expectOneUndoStep(before, "delete unmapped");
}

TEST(ScalePage, ApproximationKeepsTheNearestStepPerTargetStep) {
    PageFixture f;
    f.setSteps(12);
    auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
    insert->index = 1;
    f.p.plug->pushEntry(std::move(insert));
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    // Makes row 0, the 12-step scale, the active one; the scale inserted at row 1 is to be the
    // target of the approximation.
    f.send(kScale, 0.0);
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    {
        // The target: 3/2 alone below the octave.
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto t = f.p.plug->getScale(1).lock();
        t->setSize(2);
        t->setStepRatio(0, 3, 2, false);
        t->setPeriodRatio(2, 1, true);
    }
    f.settle();
    ASSERT_EQ(f.active()->getSize(), 12);
    // A menu made by hand stands in for the real one. Its text counts scales from 1, so "2 :
    // target" belongs to row 1 of the list.
    COptionMenu approx(VSTGUI::CRect(), f.p.editor, guiTag("kApproximateMenu"));
    approx.addEntry("2 : target");
    approx.setValue(0);
    f.p.editor->valueChanged(&approx);
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    // Every step was nearest to 3/2: only the one at 700 cents stays.
    ASSERT_EQ(f.active()->getSize(), 2);
    EXPECT_NEAR(f.active()->stepValue(0), std::pow(2.0, 7.0 / 12.0), 1e-9);
}

TEST(ScalePage, KeyboardMapMenusPostTheirMapsAndMarkTheAutomaticOne) {
    PageFixture f;
    f.setSteps(12);
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        s->setTonicLinked(false);
        s->setRefKey(61, false);
        s->setMapSize(12);
        // Finds the slot that key 61 falls on, counted from the tonic. Adding 1200, a multiple of
        // 12, keeps the left side of % positive when the tonic lies above 61: with the tonic at 72
        // it is 1189 % 12 = 1, as with the tonic at 60.
        s->setMappingEntry((61 - s->getTonicKey() + 1200) % 12, -1, true);
    }
    f.settle();
    ASSERT_EQ(f.active()->stepOfKey(61), -1);
    // A copy of the whole map, to be compared once the command has been undone.
    const auto mapping = f.active()->getMapping();
    f.send(guiTag("kKeyboardMenu"), 3);
    // The reference key is unmapped: the map posted keeps nothing, and the
    // scale keeps its one slot that a map always has.
    EXPECT_LE(f.active()->countMappedKeys(), 1);
    f.sendKind(EDLEntry::kUndo);
    EXPECT_EQ(f.active()->getMapping(), mapping);

    // With the reference on step 3 only the keys of step 3 stay.
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        // The reference moves to a key that has a step, while key 61 keeps its empty slot because
        // the undo above restored the map.
        s->setRefKey(63, true);
    }
    f.settle();
    const int step = f.active()->stepOfKey(63);
    ASSERT_GE(step, 0);
    std::string before = f.state();
    f.send(guiTag("kKeyboardMenu"), 3);
    // The step may lie on several keys, one in each repeat of the map, so the whole keyboard is
    // checked.
    for (int k = 0; k < 128; ++k) {
        const int kept = f.active()->stepOfKey(k);
        EXPECT_TRUE(kept == -1 || kept == step) << k;
    }
    EXPECT_GT(f.active()->countMappedKeys(), 0);
    f.expectOneUndoStep(before, "remove all mappings");

    // "Spread over" 3 octaves of "Map to black keys" in the automatic menu.
    f.sendKind(EDLEntry::kUndo);
    f.settle();
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.active().lock()->beginScaleCreator(nullptr);
    }
    f.settle();
    before = f.state();
    // The value counts from zero, so 2 stands for three octaves.
    f.send(guiTag("kAutoMapMenuBlackSpread"), 2);
    EXPECT_EQ(f.active()->getAutoMappingTag(), guiTag("kAutoMapMenuBlackSpread"));
    EXPECT_EQ(f.active()->getAutoMappingNumOctaves(), 3);
    f.expectOneUndoStep(before, "automatic map");
    // Opening the menu comes before its marks are read. They lead through three levels: entry 3 of
    // the automatic menu, entry 2 of its submenu, and entry 2 of the submenu below that.
    f.send(guiTag("kGUIAutoMapMenu"), 1);
    COptionMenu* automatic = f.menu(guiTag("kAutoMapMenu"));
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->getCurrent(), 3);
    ASSERT_NE(automatic->getSubMenu(3), nullptr);
    EXPECT_EQ(automatic->getSubMenu(3)->getCurrent(), 2);
    ASSERT_NE(automatic->getSubMenu(3)->getSubMenu(2), nullptr);
    EXPECT_EQ(automatic->getSubMenu(3)->getSubMenu(2)->getCurrent(), 2); // "3 Octaves"
}

TEST(ScalePage, SortButtonsToggleAndInactiveResetsDoNothing) {
    PageFixture f;
    f.send(guiTag("kSortTuning"), 1);
    EXPECT_EQ(f.active()->getSortMode(), 3);
    const bool first = f.active()->isSortUp();
    // Pressing the same sort button again reverses the direction. Another column's button changes
    // the mode and starts with the direction down.
    f.send(guiTag("kSortTuning"), 1);
    EXPECT_EQ(f.active()->isSortUp(), !first);
    f.send(guiTag("kSortStep"), 1);
    EXPECT_EQ(f.active()->getSortMode(), 1);
    EXPECT_FALSE(f.active()->isSortUp());

    f.setSteps(7);
    f.settle();
    const std::string edited = f.state();
    // A real button of the reset's own type that is switched off. It reports a press with value 1,
    // and the edited steps have to survive it.
    nTTKickButton reset(VSTGUI::CRect(0, 0, 10, 10), f.p.editor, guiTag("kResetTable"), nullptr, "R", 10, 0, 0, 0);
    reset.setActive(false);
    reset.setValue(1);
    f.p.editor->valueChanged(&reset);
    EXPECT_TRUE(f.state() == edited);
    // A plain control with the reset tag is no reset button either.
    f.send(guiTag("kResetTable"), 1);
    EXPECT_TRUE(f.state() == edited);
}

TEST(ScalePage, MenusOpenOnlyWhenDueAndTheMorphMenuOnlyWithAMorphMacro) {
    PageFixture f;
    // Takes the place of the real popups and counts them, so no window appears and no choice is
    // waited for.
    VSTGUI::ScriptedMenuDriver driver;
    VSTGUI::setMenuDriver(&driver);
    // Under a hold taken further out the file menu opens nothing.
    {
        WorkerHold outer(f.p.plug->edits(), f.p.editor->conversionMutex());
        ASSERT_TRUE(outer.held());
        CTagUpdate button(guiTag("kGUIScaleListFileMenu"), 1.0f);
        f.p.editor->valueChanged(&button);
    }
    EXPECT_EQ(driver.popups, 0);
    f.send(guiTag("kGUIScaleListFileMenu"), 1);
    EXPECT_EQ(driver.popups, 1);

    COptionMenu* midi = f.menu(guiTag("kScaleListMenu"))->getSubMenu(0);
    ASSERT_NE(midi, nullptr);
    f.send(guiTag("kGUIScaleListMenu"), 1);
    EXPECT_EQ(midi->getNbEntries(), 1) << "no morph macro, no morph menu";
    {
        Macros& global = f.p.plug->getGlobalMacros();
        std::lock_guard<Macros> lock(global);
        global.insertNewMacro(0, kMacroKindScaleMorph);
    }
    // Opens the menu twice, because an entry added at each opening would give three entries the
    // second time.
    for (int open = 0; open < 2; ++open) {
        f.send(guiTag("kGUIScaleListMenu"), 1);
        ASSERT_EQ(midi->getNbEntries(), 2) << "opened " << open + 1 << " times";
        EXPECT_STREQ(midi->getEntry(1), "Morph scale select");
    }
    // One popup from the file menu, one from the list menu without the macro and two with it.
    EXPECT_EQ(driver.popups, 4);
    // The driver is a local declared after the fixture and so is destroyed before it; the pointer
    // to it has to be cleared while it still exists.
    VSTGUI::setMenuDriver(nullptr);
}

TEST(ScalePage, SaveToNewScaleCopiesTheEditsAndResetsTheSource) {
    PageFixture f;
    f.setSteps(7);
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        // Marks the seven steps as edits of the scale, so that there is something for the save to
        // copy.
        f.active().lock()->setTuningModified();
    }
    f.settle();
    const std::string name = f.active()->getName();
    const std::string before = f.state();
    f.send(guiTag("kScaleMenuSave"), 2); // "Save to new scale and reset intervals"
    ASSERT_EQ(f.p.plug->getNumScales(), 2);
    // The copy goes in at row 1, directly after its source. It carries the edited size of 7 but
    // not the modified mark.
    EXPECT_EQ(f.p.plug->getScale(1)->getName(), name + " (copy)");
    EXPECT_EQ(f.p.plug->getScale(1)->getSize(), 7);
    EXPECT_FALSE(f.p.plug->getScale(1)->isTuningModified());
    f.expectOneUndoStep(before, "save to new scale");
    // Saving to the active scale keeps the edits as its definition.
    f.send(guiTag("kScaleMenuSave"), 0);
    EXPECT_FALSE(f.p.plug->getScale(0)->isTuningModified());
}

TEST(ScalePage, SnapMenuSnapsThePeriodAndTakesAChosenApproximation) {
    PageFixture f;
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        // Close to 2/1 but not whole-numbered, which is the condition for "Snap to ratio" to do
        // anything.
        f.active().lock()->setPeriodRatio(2.0000001, 1.0, true);
    }
    f.settle();
    ASSERT_FALSE(f.active()->isPeriodIntegral());
    // A right-click on the period names it as the snap target.
    CTagUpdate period(guiTag("kScaleInfoPeriod"), 0.5f);
    f.p.editor->controlModifierClicked(&period, VSTGUI::kRButton);
    ASSERT_EQ(f.p.editor->menus().snapTargetTag(), guiTag("kScaleInfoPeriod"));
    const std::string before = f.state();
    // Entry 0 snaps the control that was right-clicked last: 2.0000001 becomes 2/1.
    f.choose(f.menu(guiTag("kGUISnapMenu")), 0);
    EXPECT_EQ(f.active()->periodNum(), 2.0);
    EXPECT_EQ(f.active()->periodDen(), 1.0);
    f.expectOneUndoStep(before, "snap the period");
    // A whole-numbered period is left alone; a chosen approximation replaces it.
    const std::string snapped = f.state();
    f.choose(f.menu(guiTag("kGUISnapMenu")), 0);
    EXPECT_TRUE(f.state() == snapped);
    COptionMenu approx(VSTGUI::CRect(), f.p.editor, guiTag("kSnapMenuApprox"));
    // The ratio has to come from the entry's text. 3/1 is far from the period in force, so
    // rounding the present value could not produce it.
    approx.addEntry("3/1 (Prime limit=3, Error=0)");
    f.choose(&approx, 0);
    EXPECT_EQ(f.active()->periodNum(), 3.0);
    EXPECT_EQ(f.active()->periodDen(), 1.0);
}

// The snap menu of a ratio generator parameter: a chosen approximation
// replaces the stored ratio in one undo step; "Snap to ratio" makes a
// fractional ratio whole-numbered and leaves a whole-numbered one alone.
TEST(ScalePage, SnapMenuSetsARatioGeneratorParameter) {
    PageFixture f;
    f.p.editor->viewSettings().valueDisplay.store(0);
    f.p.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, 0, -1, 0, 0, 1));
    f.settle();
    ScaleCreators& creators = f.p.plug->getScaleCreators();
    int generator = -1, param = -1;
    // Searches for the first generator with a usable ratio parameter instead of naming one. The
    // break leaves just the inner loop; the outer one ends because generator is no longer
    // negative.
    for (int g = 0; g < creators.creatorCount() && generator < 0; ++g)
        for (int q = 0; q < creators.numParams(g); ++q)
            if (creators.paramKind(creators.paramGroup(g, q), creators.paramIndexInGroup(g, q)) == kCreatorParamRatio &&
                creators.param(g, q).ratioEntry != 2) {
                generator = g;
                param = q;
                break;
            }
    ASSERT_GE(generator, 0) << "no generator with a ratio parameter";
    f.p.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kCreatorSelect, 0, generator, 0, 0, 1));
    // The tag of a parameter cell holds both indices: generator 2 with parameter 3 would be
    // 102003. The same number serves the edit entry, the right click and the snap target.
    const int tag = 100000 + 1000 * generator + param;
    f.p.plug->pushEntry(std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kParamChange, 0, tag, 1.2345678, 1.0, 1));
    f.settle();
    // Waits for the edit log on each call, so it can be used right after a choice that posts an
    // edit.
    auto stored = [&] {
        EXPECT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
        return f.active()->creatorParamValue(creators.paramGroup(generator, param),
                                             creators.paramIndexInGroup(generator, param)).ratio;
    };
    ASSERT_NEAR(stored().value(), 1.2345678, 1e-9);
    CTagUpdate cell(tag, 0.5f);
    f.p.editor->controlModifierClicked(&cell, VSTGUI::kRButton);
    ASSERT_EQ(f.p.editor->menus().snapTargetTag(), tag);

    std::string before = f.state();
    COptionMenu approx(VSTGUI::CRect(), f.p.editor, guiTag("kSnapMenuApprox"));
    approx.addEntry("5/4 (Prime limit=5, Error=0)");
    f.choose(&approx, 0);
    EXPECT_EQ(stored().num, 5.0);
    EXPECT_EQ(stored().den, 4.0);
    f.expectOneUndoStep(before, "approximation of a generator parameter");
    const std::string chosen = f.state();
    f.choose(&approx, 0); // the same ratio again: nothing
    EXPECT_TRUE(f.state() == chosen);

    // The undo check left 5/4 in place. One more undo brings back 1.2345678, the fractional value
    // that snapping needs.
    f.sendKind(EDLEntry::kUndo);
    ASSERT_FALSE(stored().isIntegral());
    before = f.state();
    f.choose(f.menu(guiTag("kGUISnapMenu")), 0);
    EXPECT_TRUE(stored().isIntegral()) << stored().num << "/" << stored().den;
    f.expectOneUndoStep(before, "snap of a generator parameter");
    const std::string snapped = f.state();
    f.choose(f.menu(guiTag("kGUISnapMenu")), 0);
    EXPECT_TRUE(f.state() == snapped);
}

// The resize grip resizes as the framework does, except that the
// keyboard-only layout keeps its 446 pixels shorter window without the
// tooltip strip.
TEST(ScalePage, ResizeGripKeepsTheLayoutsHeight) {
    PageFixture f;
    ViewSettings& v = f.p.editor->viewSettings();
    for (int layout : {0, 1}) {
        v.uiLayoutMode.store(layout);
        // The framework's rectangle is taken first, as the measure for the one the grip gives in
        // the same layout.
        f.p.editor->freeResize(); // the framework's own step
        const ERect framework = f.p.editor->getDefaultRect();
        f.send(guiTag("kGUIResize"), 0);
        const ERect grip = f.p.editor->getDefaultRect();
        const float zoom = f.p.editor->getFreeZoom();
        const float strip = f.p.editor->isTooltipStripShown() ? f.p.editor->constants().tooltipStripHeight : 0.0f;
        EXPECT_EQ(grip.right, framework.right) << layout;
        if (layout == 0) EXPECT_EQ(grip.bottom, framework.bottom);
        else EXPECT_NEAR(framework.bottom - grip.bottom, zoom * (446.0f + strip), 1.0f);
        EXPECT_TRUE(f.p.editor->isResizePending()) << layout;
    }
}

TEST(ScalePage, SetupPageLeavesTheKeyboardOnlyLayoutAndUndoButtonsSettleFirst) {
    PageFixture f;
    ViewSettings& v = f.p.editor->viewSettings();
    v.uiLayoutMode.store(1);
    // Starts at 0, so finding 1 here later shows that the layout in use was stored when the setup
    // page opened.
    v.lastUILayoutMode.store(0);
    ASSERT_FALSE(f.p.editor->isSetupShown());
    // The page shows at the next idle tick, from the value the case set.
    auto tick = [&] {
        // Moves the test's clock on before the idle call, so the case doesn't have to wait in real
        // time.
        f.p.clock.advance(40);
        f.p.editor->doIdleStuff();
    };
    f.send(guiTag("kGUISetup"), 1);
    // Sending the value just marks the new layout as due; the setup page shows after the tick.
    EXPECT_TRUE(f.p.editor->isRelayoutPending());
    tick();
    EXPECT_TRUE(f.p.editor->isSetupShown());
    EXPECT_EQ(v.uiLayoutMode.load(), 0);
    EXPECT_EQ(v.lastUILayoutMode.load(), 1);
    f.send(guiTag("kGUISetup"), 0);
    tick();
    EXPECT_FALSE(f.p.editor->isSetupShown());
    // Leaving the setup page brings back the keyboard-only layout that was stored on the way in.
    EXPECT_EQ(v.uiLayoutMode.load(), 1);

    // The undo and redo buttons undo the last edit and redo it.
    f.setSteps(12);
    f.settle();
    const std::string before = f.state();
    f.send(guiTag("kSortStep"), 1);
    f.send(guiTag("kScaleName"), 0);
    // The rename is the last edit before the button is pressed, so one undo has to take back the
    // name and one redo has to return it.
    f.p.plug->pushEntry(std::make_unique<ScaleNameEDLEntry>(0, "renamed"));
    ASSERT_TRUE(f.p.plug->waitForEditLog(kEditLogWait));
    f.send(guiTag("kGUIUndo"), 1);
    EXPECT_NE(f.active()->getName(), "renamed");
    f.send(guiTag("kGUIRedo"), 1);
    EXPECT_EQ(f.active()->getName(), "renamed");
    f.send(guiTag("kGUIUndo"), 0); // a release changes nothing
    EXPECT_EQ(f.active()->getName(), "renamed");
}

TEST(ScalePage, MapFilesListEditsAndColouredMapStarts) {
    PageFixture f;
    // A map file must be a .kbm: anything else only alerts.
    writeFileText(f.dir / "map.txt", "! map\n0\n");
    const std::string before = f.state();
    const std::size_t alerts = Alerts::instance().count();
    f.answer({(f.dir / "map.txt").string()});
    f.choose(f.menu(guiTag("kKeyboardFileMenu")), 0);
    ASSERT_EQ(Alerts::instance().count(), alerts + 1);
    EXPECT_EQ(Alerts::instance().pending().back().second, "File type not recognised.");
    EXPECT_TRUE(f.state() == before);

    // The scale list's finished edit goes through the dispatch as one step.
    auto insert = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertDefault);
    insert->index = 1;
    // Offering just hands the finished edit to the page; the tag sent next makes the dispatch post
    // it. Sending the tag again finds nothing, so the list isn't changed twice.
    f.p.editor->dispatch().scalePage().offerListEdit(std::move(insert));
    f.send(guiTag("kGUIScaleListEDL"), 1);
    EXPECT_EQ(f.p.plug->getNumScales(), 2);
    f.expectOneUndoStep(before, "scale list edit");
    f.send(guiTag("kGUIScaleListEDL"), 1); // nothing offered: nothing posted
    EXPECT_EQ(f.p.plug->getNumScales(), 2);

    // A generated scale auto-mapped to black keys keeps its map start on one.
    f.sendKind(EDLEntry::kUndo);
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        auto s = f.active().lock();
        s->beginScaleCreator(nullptr);
        // Selects the black-key spread as the automatic mapping directly on the scale, without the
        // menu.
        s->setAutoMapping(guiTag("kAutoMapMenuBlackSpread"), 1);
    }
    f.settle();
    // Below the first black key the dispatch sends key 0, which the scale's
    // black-key mapping moves up to key 1.
    for (const auto& [x, key] : std::vector<std::pair<int, int>>{{64, 63}, {66, 66}, {0, 1}, {2, 1}}) {
        f.send(guiTag("kMapStartKey"), x);
        EXPECT_EQ(f.active()->getTonicKey(), key) << x;
    }
}
