/*
 * Checks the path from a host's file select record to a dialog tool and back. The first tests need
 * no display: they turn records into requests, and requests or warning texts into argument lists
 * for zenity and kdialog, and look at what happens when no tool is found. The later ones start a
 * private X server, let the selector run the real zenity there, and either wait for its timeout or
 * type into it from a second thread. Fixtures give every test its own folder tree and change
 * environment variables and the working directory, which are shared by the whole process.
 */
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Plugin/CFileSelector.h"
#include "platform/os/ChildProcess.h"
#include "platform/os/FileDialog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawnp, so that the X server inherits the test's environment.
extern char** environ;
namespace fs = std::filesystem;
namespace dialog = sorvane::dialog;

namespace {

// The bare extension goes into mimeType1, from which makeRequest builds the pattern: "tun" becomes
// "*.tun".
VstFileType fileType(const char* name, const char* ext) {
    VstFileType t{};
    std::snprintf(t.name, sizeof t.name, "%s", name);
    std::snprintf(t.mimeType1, sizeof t.mimeType1, "%s", ext);
    return t;
}

// The record keeps the pointers to the types and the initial path without copying, so both must
// outlive it. returnPath stays null until a caller supplies a buffer.
VstFileSelect record(int32_t command, const char* title, const char* initial, VstFileType* types, int32_t count) {
    VstFileSelect r{};
    r.command = command;
    r.fileTypes = types;
    r.nbFileTypes = count;
    std::snprintf(r.title, sizeof r.title, "%s", title);
    r.initialPath = const_cast<char*>(initial);
    return r;
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart; a folder left by an
        // earlier run under the same id is cleared first.
        dir = fs::temp_directory_path() / ("sorvane_dialog_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Documents");
        fs::create_directories(dir / "scales");
        std::ofstream(dir / "scales" / "a.tun") << "x";
        // Points the fallback folder into the tree, so the expected paths don't depend on the
        // user's home.
        setenv("XDG_DOCUMENTS_DIR", (dir / "Documents").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DOCUMENTS_DIR");
        fs::remove_all(dir);
    }
    fs::path dir;
};

TEST_F(DialogTest, RequestsFromRecords) {
    VstFileType one[] = {fileType("Tuning", "tun")};
    VstFileType three[] = {fileType("Tuning", "tun"), fileType("Scala | scale", "scl"), fileType("Mapping", "kbm")};
    CFileSelector selector(nullptr);
    const std::string scales = (dir / "scales").string();
    {
        auto r = record(kVstFileLoad, "Open", scales.c_str(), one, 1);
        auto q = selector.makeRequest(&r);
        // A single type gets no combined entry, just itself and "All files". Three types get five
        // filters: the combined one, the three and "All files".
        ASSERT_EQ(q.filters.size(), 2u);
        EXPECT_EQ(q.filters[0].name, "Tuning");
        EXPECT_EQ(q.filters[1].name, "All files");
        EXPECT_EQ(q.folder, (dir / "scales").string());
        auto args = dialog::dialogArguments("zenity", q);
        EXPECT_EQ(args, (std::vector<std::string>{"zenity", "--file-selection", "--title=Open",
                                                  "--filename=" + (dir / "scales").string() + "/",
                                                  "--file-filter=Tuning | *.tun", "--file-filter=All files | *"}));
    }
    {
        auto r = record(kVstMultipleFilesLoad, "Several", nullptr, three, 3);
        auto q = selector.makeRequest(&r);
        ASSERT_EQ(q.filters.size(), 5u);
        EXPECT_EQ(q.filters[0].name, "All supported types");
        EXPECT_EQ(q.filters[0].patterns, (std::vector<std::string>{"*.tun", "*.scl", "*.kbm"}));
        EXPECT_EQ(q.folder, (dir / "Documents").string() + "/") << "no initial folder: Documents";
        auto args = dialog::dialogArguments("zenity", q);
        // zenity splits a filter into name and patterns at the bar, so a bar inside the name is
        // replaced by a space, which leaves three in a row.
        EXPECT_NE(std::find(args.begin(), args.end(), "--file-filter=Scala   scale | *.scl"), args.end());
        EXPECT_NE(std::find(args.begin(), args.end(), "--multiple"), args.end());
    }
    {
        // new.tun doesn't exist, but its folder does. The path is therefore split into folder and
        // suggested name; when the folder is missing too, as in r2, Documents takes its place.
        auto path = (dir / "scales" / "new.tun").string();
        auto r = record(kVstFileSave, "Save", path.c_str(), three, 3);
        auto q = selector.makeRequest(&r);
        EXPECT_EQ(q.filters.size(), 3u) << "save offers the types only";
        EXPECT_EQ(q.suggestedName, "new.tun");
        EXPECT_EQ(q.folder, (dir / "scales").string());
        auto missing = (dir / "nowhere" / "x.tun").string();
        auto r2 = record(kVstFileSave, "Save", missing.c_str(), three, 3);
        EXPECT_EQ(selector.makeRequest(&r2).folder, (dir / "Documents").string() + "/");
        auto k = dialog::dialogArguments("kdialog", q);
        EXPECT_EQ(k[0], "kdialog");
        EXPECT_EQ(k[3], "--getsavefilename");
        // kdialog takes one start path, so folder and suggested name are joined again.
        EXPECT_EQ(k[4], (dir / "scales").string() + "/new.tun");
    }
    {
        auto r = record(kVstDirectorySelect, "Folder", scales.c_str(), three, 3);
        // A folder choice has nothing to filter, so the types are dropped even when the record
        // carries them.
        EXPECT_TRUE(selector.makeRequest(&r).filters.empty());
    }
}

TEST(WarningBox, TextsStayLiteral) {
    // Markup, a shell substitution and a line break must all arrive as one unchanged argument.
    // zenity reads markup unless told not to, hence --no-markup in the expected list.
    const std::string text = "Failed to read from file <b>$(x)</b>\nYour data has not been loaded";
    EXPECT_EQ(dialog::warningArguments("zenity", "Brand : File Access Error", text),
              (std::vector<std::string>{"zenity", "--warning", "--no-markup", "--title=Brand : File Access Error",
                                        "--text=" + text}));
    // The window id becomes the decimal argument after --attach; without an id, as above, no such
    // argument appears.
    EXPECT_EQ(dialog::warningArguments("kdialog", "C", text, 42),
              (std::vector<std::string>{"kdialog", "--title", "C", "--attach", "42", "--sorry", text}));
}

TEST_F(DialogTest, MissingToolRaisesAnAlert) {
    // Copied into a string, because the pointer from getenv need not stay valid once PATH is set
    // again.
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(dir / "emptybin");
    setenv("PATH", (dir / "emptybin").c_str(), 1);
    Alerts::instance().setPresenter(nullptr);
    // Flushes alerts left by earlier tests, so the single pending one below is from this test.
    // With no presenter set it stays in the list, where it can be read.
    Alerts::instance().showPending();
    char buffer[1024] = "unchanged";
    EXPECT_EQ(selectFile(nullptr, false, "Open", dir.c_str(), buffer, sizeof buffer, nullptr, 0), 0);
    // A failed call empties the caller's buffer, so old contents can't pass for a chosen path.
    EXPECT_EQ(buffer[0], '\0');
    // Restored ahead of the ASSERT below, which would leave the test early and keep the empty PATH
    // for the tests that follow.
    setenv("PATH", savedPath.c_str(), 1);
    auto pending = Alerts::instance().pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_NE(pending[0].second.find("zenity"), std::string::npos);
    Alerts::instance().showPending();
}

// ---- the real zenity on a private Xvfb display

class XvfbDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // Skipping returns from SetUp at once with xvfb still at -1.
        if (sorvane::process::findInPath("Xvfb").empty() || sorvane::process::findInPath("zenity").empty()) {
            GTEST_SKIP() << "Xvfb or zenity missing: run scripts/setup.sh";
        }
        // Gives a display from 200 to 899, away from the low numbers desktops use: process id
        // 12345 leaves 445, hence display 645.
        const int number = 200 + ::getpid() % 700;
        display = ":" + std::to_string(number);
        std::vector<std::string> argv = {"Xvfb", display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> args;
        // The pointers refer to the strings in argv, so they are gathered once argv is complete.
        // The closing null marks the end of the list.
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ASSERT_EQ(::posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, args.data(), environ), 0);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // Spawning returns before the server is ready; its socket shows that clients can connect.
        // Waits up to about 5 s.
        for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(socket)) << "Xvfb did not start";
        savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", display.c_str(), 1);
        savedCwd = fs::current_path();
        // A command that slipped out of a title would create its file in the working directory, so
        // that is moved to where the test looks.
        fs::current_path(dir);
    }
    void TearDown() override {
        // The guard matters: kill with -1 would signal every process the user may signal. After
        // the signal, waitpid reaps the server so no zombie stays behind.
        if (xvfb > 0) {
            ::kill(xvfb, SIGTERM);
            ::waitpid(xvfb, nullptr, 0);
            fs::current_path(savedCwd);
            if (savedDisplay.empty()) {
                unsetenv("DISPLAY");
            } else {
                setenv("DISPLAY", savedDisplay.c_str(), 1);
            }
        }
        // Comes last, as it deletes the folder that was the working directory until now.
        DialogTest::TearDown();
    }
    pid_t xvfb = -1;
    std::string display, savedDisplay;
    fs::path savedCwd;
};

TEST_F(XvfbDialogTest, HostileTitleRunsNothingAndTimeoutCancels) {
    setenv("SORVANE_FILE_DIALOG", "zenity", 1);
    // Three ways in which a shell would run part of the title: substitution, backticks and a
    // second command after a semicolon.
    const char* hostile = "$(touch pwned)`touch pwned2`; touch pwned3";
    const std::string scales = (dir / "scales").string();
    for (int32_t command : {int32_t(kVstFileLoad), int32_t(kVstFileSave), int32_t(kVstMultipleFilesLoad),
                            int32_t(kVstDirectorySelect)}) {
        auto r = record(command, hostile, scales.c_str(), nullptr, 0);
        char buffer[1024] = "unchanged";
        // The multiple load gets no return buffer, so there is none to look at afterwards either.
        if (command != kVstMultipleFilesLoad) {
            r.returnPath = buffer;
            r.sizeReturnPath = sizeof buffer;
        }
        CFileSelector selector(nullptr);
        // Nobody answers the dialog, so each of the four commands ends by this timeout, which has
        // to look like a cancel: 0 returned, no paths and an emptied buffer.
        selector.setTimeoutSeconds(1);
        EXPECT_EQ(selector.run(&r), 0) << command;
        EXPECT_EQ(r.nbReturnPath, 0);
        if (command != kVstMultipleFilesLoad) {
            EXPECT_EQ(buffer[0], '\0');
        }
    }
    unsetenv("SORVANE_FILE_DIALOG");
    for (const char* f : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(fs::exists(dir / f)) << f;
        // Looks in the start folder as well, in case a command ran there instead of in the working
        // directory.
        EXPECT_FALSE(fs::exists(dir / "scales" / f)) << f;
    }
}

TEST_F(XvfbDialogTest, TypedPathIsReturnedAndCancelGivesNothing) {
    // Skips before the environment variable is set, so nothing has to be undone.
    if (sorvane::process::findInPath("xdotool").empty()) GTEST_SKIP() << "xdotool missing";
    setenv("SORVANE_FILE_DIALOG", "zenity", 1);
    const std::string scales = (dir / "scales").string();
    const std::string chosen = scales + "/a.tun";
    // Waits for the dialog, focuses it (there is no window manager) and types.
    auto drive = [&](std::vector<std::vector<std::string>> commands) {
        // Captures by value, since the thread goes on after drive has returned and its parameter
        // is gone.
        return std::thread([=] {
            std::string window;
            // A first start in a fresh home builds GTK's and fontconfig's caches: slow under load.
            for (int i = 0; i < 400 && window.empty(); ++i) {
                auto r = sorvane::process::run({"xdotool", "search", "--name", "^Pick$"});
                // xdotool prints one window id per line; the first is taken.
                if (r.exitCode == 0) window = r.output.substr(0, r.output.find('\n'));
                if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Without a window there is nothing to type into: the dialog then ends by its timeout
            // and the checks on the result fail.
            if (window.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            sorvane::process::run({"xdotool", "windowfocus", "--sync", window});
            for (const auto& c : commands) {
                sorvane::process::run(c);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    };
    auto pick = [&](char* buffer, int32_t size, std::vector<std::vector<std::string>> commands) {
        // The driver has to start first, because run() blocks until the dialog closes.
        std::thread driver = drive(std::move(commands));
        auto r = record(kVstFileLoad, "Pick", scales.c_str(), nullptr, 0);
        r.returnPath = buffer;
        r.sizeReturnPath = size;
        CFileSelector selector(nullptr);
        selector.setTimeoutSeconds(60); // never hangs the test
        const int32_t n = selector.run(&r);
        driver.join();
        return n;
    };
    const std::vector<std::string> typePath = {"xdotool", "type", "--delay", "8", chosen};
    {
        char buffer[1024] = "unchanged";
        EXPECT_EQ(pick(buffer, sizeof buffer, {{"xdotool", "key", "Escape"}}), 0);
        EXPECT_STREQ(buffer, "");
    }
    {
        char buffer[1024] = "";
        // Ctrl+L opens the path entry of GTK's file chooser, the path is typed there, and Return
        // accepts it.
        EXPECT_EQ(pick(buffer, sizeof buffer, {{"xdotool", "key", "ctrl+l"}, typePath, {"xdotool", "key", "Return"}}), 1);
        EXPECT_EQ(std::string(buffer), chosen);
    }
    {   // a buffer too small for the chosen path: refused, not cut
        char buffer[8] = "";
        // The path needs far more than the 7 characters that fit, so the result is 0 and an empty
        // buffer although a file was picked.
        EXPECT_EQ(pick(buffer, sizeof buffer, {{"xdotool", "key", "ctrl+l"}, typePath, {"xdotool", "key", "Return"}}), 0);
        EXPECT_STREQ(buffer, "");
    }
    unsetenv("SORVANE_FILE_DIALOG");
}

} // namespace
