// The client's own menus on a headless frame: the panic menu and its
// requests reaching the output at the next block, the preset menu's trailing
// entries by method, "Read manual..." through an injected opener, and the
// .syx export through injected dialog answers, its bytes and its failures.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "midi-client/editor/PresetMenuExtras.h"
#include "midi-client/editor/SysexExport.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/engine/DumpMessages.h"
#include "midi-client/engine/TuningValues.h"
#include "midi-client/plug/GuiTags.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"

using namespace midiclient;
using namespace clienteditortest;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary directory, removed with the object.
struct TempDir {
    // mkdtemp fills in the X's in place. If it fails, path stays empty and the destructor removes
    // nothing.
    TempDir() {
        std::string t = (fs::temp_directory_path() / "client-menus-XXXXXX").string();
        if (::mkdtemp(t.data())) path = t;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) {
            // Owner rights come back first, so a folder that a test made read-only can still be
            // emptied. The error code keeps both calls from throwing in a destructor.
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(path, ec);
        }
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        // Directory order is unspecified, so the names are sorted to compare with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string path;
};

// Empties the alert queue by showing it to a presenter that ignores everything. Tests that compare
// the whole of alertTexts call this first, or alerts from earlier tests would be counted.
void dropAlerts() {
    Alerts::instance().setPresenter([](const std::string&, const std::string&) {});
    Alerts::instance().showPending();
}

// Gives each waiting alert as "title: text", the form the expected strings use.
std::vector<std::string> alertTexts() {
    std::vector<std::string> out;
    for (const auto& a : Alerts::instance().pending()) out.push_back(a.first + ": " + a.second);
    return out;
}

// One block of the processing object, as the host runs it.
void runBlock(Plug& plug) {
    // One silent buffer serves both input channels; the outputs are separate.
    std::vector<float> in(64, 0.f), l(64), r(64);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {l.data(), r.data()};
    plug.processReplacing(ins, outs, 64);
}

// A client with its window open, its blocks running and the host's events recorded.
struct RunningClient : EditedClient {
    // The host record is put in place before the plug resumes, so no event goes astray. The first
    // block then flushes whatever start-up sends, and the record is cleared so that tests see only
    // their own events.
    RunningClient() {
        gHost = &host;
        plug->setSampleRate(48000.f);
        plug->resume();
        openHeadless();
        runBlock(*plug);
        host.midi.clear();
    }
    // The hooks are shared by the whole process and hold lambdas that refer to a test's local
    // variables, so they must not outlive the test. gHost points at a member and is cleared before
    // that member goes.
    ~RunningClient() {
        gHost = nullptr;
        setDialogAnswerHook(nullptr);
        setManualOpener(nullptr);
        setManualResources("");
        setSysexWriteHook(nullptr);
    }
    // Chooses an entry of the preset menu counted from the first trailing one.
    void chooseTrailing(int entry) {
        CPresetSubMenu* menu = editor->getPresetMenu();
        ASSERT_NE(menu, nullptr);
        // The position is counted back from the end, because the number of presets before it
        // varies. With 20 entries, 6 of them trailing, entry 3 is index 17. The menu must already
        // be rebuilt for the current method, so call idle() after changing it.
        const int trailing = trailingPresetEntries(int(plain(kRetuningMethod)));
        menu->setValue(float(menu->getNbEntries() - trailing + entry));
        editor->valueChanged(menu);
    }
    std::vector<std::string> presetMenuTail(int count) {
        std::vector<std::string> out;
        CPresetSubMenu* menu = editor->getPresetMenu();
        if (!menu) return out;
        // Starts at 0 when the menu has fewer entries than asked for; the shorter list then fails
        // the comparison instead of reading out of range.
        for (long i = std::max(0L, menu->getNbEntries() - count); i < menu->getNbEntries(); ++i)
            out.push_back(menu->getEntry(i));
        return out;
    }
    HostRecord host;
};

long countOf(const std::vector<std::string>& v, const std::string& s) { return std::count(v.begin(), v.end(), s); }

// Opens the editor twice and looks the menu up anew each time, since closing the editor drops it
// and an old pointer must not be used.
TEST(PanicMenu, MadeHiddenInTheFrameOncePerOpening) {
    RunningClient client;
    for (int opening = 0; opening < 2; ++opening) {
        VSTGUI::COptionMenu* menu = client.editor->panic().menu();
        ASSERT_NE(menu, nullptr) << "opening " << opening;
        EXPECT_EQ(menu->getTag(), gui::kPanicMenu);
        EXPECT_FALSE(menu->isVisible());
        ASSERT_EQ(menu->getNbEntries(), 3);
        EXPECT_STREQ(menu->getEntry(0), "Reset pitch bend");
        EXPECT_STREQ(menu->getEntry(1), "Send all notes off");
        EXPECT_STREQ(menu->getEntry(2), "Send 12-TET sysex dump");
        VSTGUI::CFrame* frame = client.editor->getFrame();
        // Counts the frame's own views that carry the panic tag. More than one would mean that the
        // menu was added again.
        int inFrame = 0;
        for (long i = 0; i < frame->getNbViews(); ++i)
            if (auto* c = dynamic_cast<VSTGUI::CControl*>(frame->getView(i)); c && c->getTag() == gui::kPanicMenu)
                ++inFrame;
        EXPECT_EQ(inFrame, 1) << "opening " << opening;
        client.editor->close();
        EXPECT_EQ(client.editor->panic().menu(), nullptr);
        client.openHeadless();
    }
}

// Each row picks entries as a user would, then runs two blocks: the first must send the request on
// all 16 channels, the second must send nothing.
TEST(PanicMenu, ChoicesReachTheOutputOnceAtTheNextBlock) {
    struct Row {
        std::vector<int> choices; // entries chosen before the block
        long notesOff;            // "Bn 7B 00" per channel
        long bendsCentred;        // "En 00 40" per channel
    };
    const Row rows[] = {
        {{1}, 1, 0},
        {{1, 1}, 1, 0}, // twice before the tick: sent once
        {{0}, 0, 1},
        {{1, 0}, 0, 1}, // the later choice replaces the one not yet taken
        {{3}, 0, 0},    // no such entry
        {{-1}, 0, 0},
    };
    for (const Row& row : rows) {
        // A new client for each row, so that no request is carried over from the row before.
        RunningClient client;
        VSTGUI::COptionMenu* menu = client.editor->panic().menu();
        ASSERT_NE(menu, nullptr);
        for (int c : row.choices) {
            // Setting the value only marks the entry; valueChanged hands the choice to the editor.
            menu->setValue(float(c));
            client.editor->valueChanged(menu);
        }
        EXPECT_TRUE(client.host.midi.empty()) << "nothing leaves before the block";
        runBlock(*client.plug);
        for (int ch = 0; ch < 16; ++ch) {
            char off[16], bend[16];
            // The channel is the low half of the status byte: channel index 2 gives "B2 7B 00" and
            // "E2 00 40".
            std::snprintf(off, sizeof off, "%02X 7B 00", 0xB0 | ch);
            std::snprintf(bend, sizeof bend, "%02X 00 40", 0xE0 | ch);
            EXPECT_EQ(countOf(client.host.midi, off), row.notesOff) << "choices " << row.choices.size() << " ch " << ch;
            // Bend messages are compared only in rows that expect no notes-off, so the notes-off
            // rows say nothing about them.
            if (row.notesOff == 0) {
                EXPECT_EQ(countOf(client.host.midi, bend), row.bendsCentred) << "ch " << ch;
            }
        }
        client.host.midi.clear();
        runBlock(*client.plug);
        EXPECT_TRUE(client.host.midi.empty()) << "a request is taken once";
    }
}

TEST(PresetMenu, ClientEntriesFollowTheMethodAtTheNextRebuild) {
    RunningClient client;
    // Seven strings but six trailing entries: the separator before "Load Preset..." is part of
    // this list and not of the count. The separator before "Read manual..." is counted. With the
    // export entries it is nine strings and eight entries.
    const std::vector<std::string> plainTail{"-", "Load Preset...", "Save Preset...", "Save as Default",
                                             "Reset to Default", "-", "Read manual..."};
    std::vector<std::string> exportTail = plainTail;
    exportTail.insert(exportTail.end(), {"-", "Export SysEx..."});
    struct Row {
        int method;
        int trailing;
        const std::vector<std::string>* tail;
    };
    // The export method comes up twice with others between, so the two extra entries must be
    // added, taken away and added again without piling up.
    for (Row r : {Row{kMethodMidiPB, 6, &plainTail}, Row{kMethodMts, 8, &exportTail},
                  Row{kMethodWaldorf, 6, &plainTail}, Row{kMethodMts, 8, &exportTail},
                  Row{kMethodVstDetune, 6, &plainTail}}) {
        client.setPlain(kRetuningMethod, float(r.method));
        // The menu is rebuilt in the idle round, so it must run before the tail is read.
        client.idle();
        EXPECT_EQ(client.presetMenuTail(int(r.tail->size())), *r.tail) << "method " << r.method;
        EXPECT_EQ(client.editor->getFixedPresetEntries(), r.trailing) << "method " << r.method;
    }
}

// "Reset to Default" with no default saved says so in the file alert and
// changes nothing; once "Save as Default" has written one it puts it back.
TEST(PresetMenu, ResetToDefaultTellsWhenNoneIsSaved) {
    // Positions counted from "Load Preset...", which is 0.
    constexpr int kSaveAsDefault = 2, kResetToDefault = 3;
    // Declared before the client, so the folder is removed only after the client is gone.
    TempDir bank;
    RunningClient client;
    // The default's folder, pointed here after the client's first start set it.
    GlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // The preference lives outside the client, so the old value is kept and written back at the
    // end.
    std::string oldBank;
    const bool hadBank = prefs.readRegistryValue("Path", oldBank);
    ASSERT_TRUE(prefs.writeRegistryValue("Path", bank.path.c_str()));
    dropAlerts();
    client.setPlain(kPBUpRange, 7.f);
    // Taken after the edit to 7, so the later comparisons leave that edit out.
    const std::size_t undo = client.editor->undoDepth();

    client.chooseTrailing(kResetToDefault);
    const auto alerts = alertTexts();
    // Worded as the other preset file alerts are.
    EXPECT_EQ(alerts, std::vector<std::string>{brandName() + " : File Access Error: Failed to read from file " +
                                               bank.path +
                                               "/Default\nNo default has been saved\nYour data has not been loaded"});
    EXPECT_EQ(client.plain(kPBUpRange), 7.f);
    EXPECT_EQ(client.editor->undoDepth(), undo);
    // A failed load must not leave the editor in its restoring state.
    EXPECT_FALSE(client.editor->isRestoringState());
    dropAlerts();

    client.chooseTrailing(kSaveAsDefault);
    EXPECT_EQ(bank.names(), std::vector<std::string>{"Default"});
    // Moved away from the saved 7, so that only a real load can bring it back.
    client.setPlain(kPBUpRange, 3.f);
    client.chooseTrailing(kResetToDefault);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{});
    EXPECT_EQ(client.plain(kPBUpRange), 7.f);
    // Saving, the change to 3 and the reset together add one undo step.
    EXPECT_EQ(client.editor->undoDepth(), undo + 1);
    prefs.writeRegistryValue("Path", hadBank ? oldBank.c_str() : "");
}

// "Read manual..." opens the bundle's manual, or says in an alert why not
// (no manual, no program to open it) with the manual's path.
TEST(PresetMenu, ReadManualRunsTheOpenerWithTheBundlesManual) {
    TempDir resources;
    const std::string manual = resources.path + "/QuexSound_Sorvane_MIDI_Client_Manual.pdf";
    // Named in the alert when no manual is found; with the .pdf present, that path is the one
    // opened or reported.
    const std::string expected = resources.path + "/QuexSound_Sorvane_MIDI_Client_Manual.html";
    const struct {
        bool present, openerWorks;
        const char* alertNames; // "": no alert
    } cases[] = {{false, true, "expected"}, {true, false, "manual"}, {true, true, ""}};
    for (const auto& c : cases) {
        RunningClient client;
        if (c.present) std::ofstream(manual) << "%PDF";
        // Set again in every round, because the previous client's destructor cleared the folder
        // and the opener.
        setManualResources(resources.path + "/");
        std::vector<std::string> opened;
        setManualOpener([&](const std::string& path) {
            opened.push_back(path);
            // The result tells the caller whether a program could be started; false must lead to
            // an alert.
            return c.openerWorks;
        });
        // No dialog may open and no state may change for this entry.
        int dialogs = 0;
        // Counts each dialog and answers 0, which cancels it.
        setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>&) { return ++dialogs, 0; });
        const std::size_t undo = client.editor->undoDepth();
        // The queue is not emptied between rounds, so the test compares its growth and not its
        // size.
        const std::size_t alerts = Alerts::instance().pending().size();
        client.chooseTrailing(kReadManualEntry);
        EXPECT_EQ(opened, c.present ? std::vector<std::string>{manual} : std::vector<std::string>{});
        const auto pending = Alerts::instance().pending();
        if (!*c.alertNames) {
            EXPECT_EQ(pending.size(), alerts);
        } else {
            ASSERT_EQ(pending.size(), alerts + 1) << c.alertNames;
            EXPECT_EQ(pending.back().first, "Sorvane MIDI Client");
            // Without a manual the alert must name the .html path, and with an opener that fails,
            // the .pdf path.
            const std::string& path = std::string(c.alertNames) == "manual" ? manual : expected;
            EXPECT_NE(pending.back().second.find(path), std::string::npos) << pending.back().second;
        }
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(client.editor->undoDepth(), undo);
        // The next round may need the manual to be absent; removing a file that is not there does
        // no harm.
        fs::remove(manual);
    }
}

// The messages of a .syx file, split at F7.
std::vector<std::vector<uint8_t>> messagesOf(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> m;
    for (uint8_t b : bytes) {
        m.push_back(b);
        // A moved-from vector has unspecified contents, so it is cleared before the next message
        // is collected.
        if (b == 0xF7) out.push_back(std::move(m)), m.clear();
    }
    // Bytes after the last F7 are kept as a message of their own, so a cut-off file fails the
    // checks instead of passing unnoticed.
    if (!m.empty()) out.push_back(m);
    return out;
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(SysexExport, FileHoldsTheDumpOfTheSysexMode) {
    if (!Master::instance().ok()) GTEST_SKIP() << "library not built";
    struct Row {
        int mode, notes;
        std::size_t messages;
    };
    // In single-note mode the 128 keys are split by the note limit, rounded up: 127 per message
    // gives 2, 16 gives 8 and 1 gives 128. The other two modes give one bulk dump whatever the
    // limit.
    const Row rows[] = {
        {kSysexModeBulk, 1, 1},       {kSysexModeSingle, 127, 2}, {kSysexModeSingle, 16, 8},
        {kSysexModeSingle, 1, 128},   {kSysexModeBulkSingle, 16, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " notes " + std::to_string(r.notes));
        EditedClient client(SORVANE_LIBRARY_FILE);
        client.openHeadless();
        // Every row starts from a reset master that publishes the same 19-step table, so rows do
        // not depend on each other.
        Master::instance().reset();
        Master::instance().publishEdo(19);
        Master::instance().fn<void (*)(const char*)>("Sorvane_SetScaleName")("19 steps");
        client.setPlain(kRetuningMethod, float(kMethodMts));
        client.setPlain(kSysexMode, float(r.mode));
        client.setPlain(kSingleLimit, float(r.notes));
        // Lets the menu gain its export entries before the position below is worked out from its
        // length.
        client.idle();
        TempDir out;
        std::string asked;
        setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
            // Stands in for the save dialog: notes the proposed path, picks the file and returns 1
            // to accept.
            asked = ask.initialPath;
            paths = {out.path + "/dump.syx"};
            return 1;
        });
        CPresetSubMenu* menu = client.editor->getPresetMenu();
        ASSERT_NE(menu, nullptr);
        menu->setValue(float(menu->getNbEntries() - kTrailingPresetEntriesWithExport + kExportSysexEntry));
        client.editor->valueChanged(menu);
        // The hook refers to this round's variables, so it is removed before they go out of scope.
        setDialogAnswerHook(nullptr);
        EXPECT_EQ(fs::path(asked).filename().string(), "19 steps.syx");
        const std::vector<uint8_t> bytes = fileBytes(out.path + "/dump.syx");
        const auto messages = messagesOf(bytes);
        ASSERT_EQ(messages.size(), r.messages);
        std::vector<int> keys;
        for (const auto& m : messages) {
            // Covers the fixed bytes read below, up to the note count at byte 6.
            ASSERT_GE(m.size(), 8u);
            EXPECT_EQ(m.front(), 0xF0);
            EXPECT_EQ(m.back(), 0xF7);
            if (r.mode == kSysexModeSingle) {
                EXPECT_EQ(m[4], 0x02) << "single-note change";
                // Byte 6 holds the number of changes and each takes four bytes starting with its
                // key, so the keys sit at bytes 7, 11, 15 and so on.
                for (int i = 0; i < m[6]; ++i) keys.push_back(m[7 + 4 * i]);
            } else {
                EXPECT_EQ(m[4], 0x01) << "bulk dump";
            }
        }
        if (r.mode == kSysexModeSingle) {
            std::vector<int> all(128);
            for (int k = 0; k < 128; ++k) all[std::size_t(k)] = k;
            // The keys are gathered across all messages, so a gap or a repeat where one message
            // ends and the next begins shows here.
            EXPECT_EQ(keys, all) << "every key once, in order";
        }
        // The same bytes as the dump built from the published table itself.
        double hz[128], inv[128];
        for (int k = 0; k < 128; ++k) {
            // Key 60 is the fixed point and 19 steps make an octave: key 79 gives twice
            // 261.6255653, about 523.25 Hz.
            hz[k] = 261.6255653 * std::pow(2.0, (k - 60) / 19.0);
            inv[k] = 1.0 / twelveTetHz(k);
        }
        // Only the settings are taken from the client. Frequencies and name are built here, so a
        // wrong table in the export cannot match itself.
        SysexExportInput read;
        readSysexExportInput(*client.plug, read);
        TuningMessageInput expected{hz, inv, "19 steps", read.input.settings};
        EXPECT_EQ(expected.settings.sysexMode, r.mode);
        EXPECT_EQ(bytes, concatenateMessages(buildMtsDumpMessages(expected)));
        // The export leaves nothing beside the chosen file.
        EXPECT_EQ(out.names(), std::vector<std::string>{"dump.syx"});
    }
    Master::instance().none();
}

TEST(SysexExport, DefaultNameStaysInTheFolderAndTheFolderIsRemembered) {
    dropAlerts();
    struct Row {
        const char* scale;
        const char* file;
    };
    TempDir out;
    // A scale name must become a single file name: the slash in "x/y" turns into an underscore and
    // ".." is replaced, since either could lead out of the folder.
    for (Row r : {Row{"x/y", "x_y.syx"}, Row{"", "Untitled.syx"}, Row{"..", "item.syx"}}) {
        EXPECT_EQ(defaultSysexPath(out.path + "/", r.scale), out.path + "/" + r.file) << r.scale;
        EXPECT_EQ(fs::path(defaultSysexPath(out.path + "/", r.scale)).parent_path(), fs::path(out.path));
    }
    // The first export proposes the Documents folder, the next the folder chosen.
    EditedClient client;
    client.openHeadless();
    client.setPlain(kRetuningMethod, float(kMethodMts));
    client.idle();
    const std::string sub = out.path + "/chosen/";
    ASSERT_TRUE(createFolder(sub.c_str()));
    std::vector<std::string> asked;
    setDialogAnswerHook([&](const DialogAsk& ask, std::vector<std::string>& paths) {
        asked.push_back(ask.initialPath);
        EXPECT_EQ(ask.title, "Choose destination filename");
        EXPECT_EQ(ask.kind, DialogAsk::SaveFile);
        paths = {sub + "a.syx"};
        // The first answer is accepted so that its folder is remembered. The second dialog matters
        // only for the path it proposes.
        return asked.size() == 1 ? 1 : 0; // the second is cancelled
    });
    // The remembered folder is shared by the process, so an earlier export could otherwise decide
    // the first proposal.
    sysexExportFolder().clear();
    // One call writes a file and the other is cancelled, so the test only rules out a failed open.
    for (int i = 0; i < 2; ++i) EXPECT_NE(exportSysex(*client.plug, client.editor->getFrame()), SysexExportResult::kOpenFailed);
    setDialogAnswerHook(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    // rfind from position 0 is a prefix test: it gives 0 only when the path starts with that
    // folder.
    EXPECT_EQ(asked[0].rfind(getDocumentsFolder(), 0), 0u) << asked[0];
    EXPECT_EQ(asked[1].rfind(sub, 0), 0u) << asked[1];
    EXPECT_TRUE(fileExists((sub + "a.syx").c_str()));
    EXPECT_TRUE(alertTexts().empty());
}

// Each row breaks the write in one way, then checks the result, the alert and the folder's
// contents. A file already there must keep its old bytes.
TEST(SysexExport, FailuresRaiseTheAlertAndLeaveNoFile) {
    const std::vector<uint8_t> bytes{0xF0, 0x7E, 0x00, 0x08, 0x01, 0x00, 0xF7};
    struct Row {
        const char* what;
        bool readOnly;        // the folder may not be written
        bool missingFolder;   // the chosen folder is gone
        int failAfterBytes;   // the write fails after that many bytes (-1 never)
        std::vector<uint8_t> data;
        SysexExportResult result;
        const char* alert;
    };
    const Row rows[] = {
        {"read-only folder", true, false, -1, bytes, SysexExportResult::kOpenFailed,
         "Sorvane MIDI Client: Couldn't open output file"},
        {"missing folder", false, true, -1, bytes, SysexExportResult::kOpenFailed,
         "Sorvane MIDI Client: Couldn't open output file"},
        {"write error at once", false, false, 0, bytes, SysexExportResult::kWriteFailed,
         "Sorvane MIDI Client: Error writing file"},
        {"write error part way", false, false, 3, bytes, SysexExportResult::kWriteFailed,
         "Sorvane MIDI Client: Error writing file"},
        {"no bytes", false, false, -1, {}, SysexExportResult::kNoBytes, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.readOnly && ::geteuid() == 0) continue; // permissions do not bind root
        dropAlerts();
        TempDir out;
        std::string folder = out.path + (r.missingFolder ? "/gone" : "");
        // Without write permission on the folder no new file can be created in it.
        if (r.readOnly) ::chmod(out.path.c_str(), 0555);
        int written = 0;
        setSysexWriteHook(r.failAfterBytes < 0 ? SysexWriteHook()
                                               : SysexWriteHook([&](int fd, const void* d, size_t n) -> ssize_t {
                                                     // Fails as a full disk does: errno is set, then -1
                                                     // is returned.
                                                     if (written >= r.failAfterBytes) return errno = ENOSPC, -1;
                                                     // Passes on one byte per call, so the failure falls
                                                     // exactly at the limit: with 3, three calls write a
                                                     // byte each and the fourth fails; with 0, the first
                                                     // call fails.
                                                     const ssize_t w = ::write(fd, d, std::min<size_t>(n, 1));
                                                     written += int(w);
                                                     return w;
                                                 }));
        // An older file of the same name is not cut either.
        if (!r.readOnly && !r.missingFolder) std::ofstream(out.path + "/t.syx") << "old";
        EXPECT_EQ(writeSysexFile(folder + "/t.syx", r.data), r.result);
        // The hook refers to this row's variables and must be gone before the next row.
        setSysexWriteHook(nullptr);
        ::chmod(out.path.c_str(), 0755);
        const std::vector<std::string> expectedAlerts =
            *r.alert ? std::vector<std::string>{r.alert} : std::vector<std::string>{};
        EXPECT_EQ(alertTexts(), expectedAlerts);
        // No file may appear here, and the missing folder must not be created either.
        if (r.readOnly || r.missingFolder) {
            EXPECT_TRUE(out.names().empty());
        } else {
            EXPECT_EQ(out.names(), std::vector<std::string>{"t.syx"}) << "no temporary file is left";
            std::ifstream in(out.path + "/t.syx");
            // The old text must survive even a write that stopped after three bytes, so the target
            // cannot be overwritten in place.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
        }
    }
    // Leaves no alerts behind for tests that run later in the same process.
    dropAlerts();
}

} // namespace
