/*
 * Exercises a registry-like store that keeps the values of a key in a JSON file under the
 * configuration folder. The fixture points XDG_CONFIG_HOME at a scratch folder, so the tests can
 * put damaged files, links or open folders exactly where the store will look. They then check the
 * result code, the text of lastError and what is left on disk. The common rule is that a write
 * which cannot be done properly fails with the existing file untouched. One test forks to let two
 * processes write the same key.
 */
#include "platform/os/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace sorvane;

namespace {

// Binary mode and a whole-buffer copy keep every byte, so a damaged file can be compared exactly
// with what was put there.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("sorvane_registry_" + std::to_string(::getpid()));
        // A folder left by an earlier process with the same id would bring old values into the
        // test.
        fs::remove_all(root);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        // NoHomeMeansNoStore changes HOME, so TearDown needs the old value; an empty optional
        // records that it was not set at all, which differs from set but empty.
        if (const char* h = std::getenv("HOME")) savedHome = h;
    }
    void TearDown() override {
        fs::remove_all(root);
        unsetenv("XDG_CONFIG_HOME");
        if (savedHome) setenv("HOME", savedHome->c_str(), 1);
        else unsetenv("HOME");
    }
    std::optional<std::string> savedHome;
    fs::path root;
    const std::string key = "Software\\QuexSound\\Sorvane Zirade";
};

// Key names are lowered in case, either slash separates parts, and doubled or trailing separators
// vanish, so both spellings lead to one file.
TEST_F(RegistryStoreTest, KeyFiles) {
    const std::string base = root.string() + "/Sorvane/registry/";
    EXPECT_EQ(registry::keyFile(key), base + "software/quexsound/sorvane zirade.json");
    EXPECT_EQ(registry::keyFile("SOFTWARE/QuexSound//Sorvane Zirade\\"), base + "software/quexsound/sorvane zirade.json");
    // Names with no part at all, or with a "." or ".." part, get no file. This keeps a key from
    // leading outside the registry folder.
    for (const char* bad : {"", "\\", "Software\\..\\x", "a/./b", ".."}) EXPECT_EQ(registry::keyFile(bad), "") << bad;
}

TEST_F(RegistryStoreTest, ValuesRoundTripIgnoringCase) {
    std::string v;
    EXPECT_EQ(registry::readValue(key, "globals", v), registry::Read::Missing);
    // Quotes, a backslash, a newline, a control byte and a two-byte UTF-8 character all have to
    // survive being stored inside JSON.
    const std::string text = "{\"a\":\"x\\ty\"}\n\x01\xC3\xA9";
    ASSERT_TRUE(registry::writeValue(key, "globals", text));
    ASSERT_TRUE(registry::writeValue("software\\quexsound\\SORVANE ZIRADE", "Path", ""));
    // This spelling replaces the value written as "globals" instead of adding a second one, so the
    // read below finds the longer text.
    ASSERT_TRUE(registry::writeValue(key, "GLOBALS", text + "!"));
    EXPECT_EQ(registry::readValue(key, "Globals", v), registry::Read::Ok);
    EXPECT_EQ(v, text + "!");
    // A stored empty text is Ok, not Missing. The variable still held the previous value, so the
    // empty result comes from this read.
    EXPECT_EQ(registry::readValue(key, "path", v), registry::Read::Ok);
    EXPECT_EQ(v, "");
    ASSERT_TRUE(registry::deleteValue(key, "PATH"));
    EXPECT_EQ(registry::readValue(key, "Path", v), registry::Read::Missing);
    EXPECT_EQ(registry::readValue(key, "nothing", v), registry::Read::Missing);
    EXPECT_FALSE(registry::writeValue("..", "x", "y"));
}

TEST_F(RegistryStoreTest, UnparsableKeyFileIsNeverOverwritten) {
    const std::string file = registry::keyFile(key);
    fs::create_directories(fs::path(file).parent_path());
    // The first text is cut off and the third is no JSON. The second is valid JSON, but its value
    // is a number where text is expected, and it counts as Unreadable too.
    for (const char* damaged : {"{\"globals\": \"cut", "{\"globals\": 5}", "not json"}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        std::string v;
        EXPECT_EQ(registry::readValue(key, "globals", v), registry::Read::Unreadable) << damaged;
        // Even a value with another name is refused: saving it would mean replacing the file and
        // losing what might still be rescued from it.
        EXPECT_FALSE(registry::writeValue(key, "MIDIMap", "x"));
        EXPECT_EQ(slurp(file), damaged);
    }
}

// A key file of the wrong kind is Unreadable at once (a FIFO never blocks the
// read, a link to the zero device and a huge file are never read whole) and
// is never replaced by a write.
TEST_F(RegistryStoreTest, KeyFileOfTheWrongKindIsUnreadableAndKept) {
    const std::string file = registry::keyFile(key);
    fs::create_directories(fs::path(file).parent_path());
    struct Case {
        const char* what;
        // The lambdas capture nothing, so they convert to a plain function pointer and get the
        // path as an argument.
        void (*make)(const std::string&);
        fs::file_type type;
    };
    const Case cases[] = {
        {"FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"link to /dev/zero", [](const std::string& f) { fs::create_symlink("/dev/zero", f); },
         fs::file_type::symlink},
        {"200 MB file", [](const std::string& f) {
             std::ofstream(f) << "{}";
             // 200u << 20 is 209,715,200 bytes, nearly all of it a hole after the two characters
             // written above.
             fs::resize_file(f, 200u << 20);  // sparse: costs no disk
         }, fs::file_type::regular},
        {"folder", [](const std::string& f) { fs::create_directory(f); }, fs::file_type::directory},
    };
    for (const Case& c : cases) {
        // Clears the previous case, whatever its kind; a link is removed itself, not what it
        // points to.
        fs::remove_all(file);
        c.make(file);
        // The starting text shows that a failed read leaves the caller's variable alone.
        std::string v = "before";
        EXPECT_EQ(registry::readValue(key, "globals", v), registry::Read::Unreadable) << c.what;
        EXPECT_FALSE(registry::lastError().empty()) << c.what;
        EXPECT_EQ(v, "before") << c.what;
        EXPECT_FALSE(registry::writeValue(key, "globals", "{}")) << c.what;
        EXPECT_NE(registry::lastError().find("left as it is"), std::string::npos) << registry::lastError();
        // symlink_status looks at the entry itself; status would follow the link and report the
        // device's type.
        EXPECT_EQ(fs::symlink_status(file).type(), c.type) << c.what;
    }
    // Once the obstacle is gone the same key can be written again, so the refusals leave no
    // lasting state.
    fs::remove_all(file);
    EXPECT_TRUE(registry::writeValue(key, "globals", "{}")) << registry::lastError();
}

// Both processes update the same key file under different value names. If reading, changing and
// replacing it were not one locked step, one side could write back an old copy and drop the
// other's value.
TEST_F(RegistryStoreTest, TwoProcessesWritingInALoopKeepBothValuesAndAValidFile) {
    const std::string big(20000, 'x');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit: returning would run the fixture's TearDown in it too and
    // delete the folder the parent is still using.
    if (child == 0) {
        bool ok = true;
        // The call stands before "&& ok", so the child goes on writing after a failure instead of
        // skipping the rest.
        for (int i = 0; i < 150; ++i) ok = registry::writeValue(key, "child", big + std::to_string(i)) && ok;
        ::_exit(ok ? 0 : 1);
    }
    int bad = 0;
    for (int i = 0; i < 150; ++i) {
        if (!registry::writeValue(key, "parent", std::to_string(i))) ++bad;
        std::string v;
        // Reading between the child's replacements must find a complete file, since a half-written
        // one would not be Ok.
        if (registry::readValue(key, "parent", v) != registry::Read::Ok) ++bad;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child's checks are not seen by this process, so its result arrives as the exit status.
    // Waiting also makes sure that its last write is done before the final reads.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(bad, 0);
    std::string v;
    ASSERT_EQ(registry::readValue(key, "child", v), registry::Read::Ok);
    // The loops count from 0 to 149, so the last round leaves 149 at the end of both values.
    EXPECT_EQ(v, big + "149");
    ASSERT_EQ(registry::readValue(key, "parent", v), registry::Read::Ok);
    EXPECT_EQ(v, "149");
    // No temporary files are left behind.
    int files = 0;
    for (const auto& e : fs::directory_iterator(fs::path(registry::keyFile(key)).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2); // the key file and its lock file
}

// Gives the permission bits of the entry itself, without following a link, or -1 if it does not
// exist, which matches no expected mode.
int modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Folders the store makes are private whatever the umask, and its own
// folders that an older run left open are narrowed; the user's folders above
// them are left alone.
TEST_F(RegistryStoreTest, FoldersArePrivate) {
    fs::create_directories(root / "Sorvane");
    ::chmod((root / "Sorvane").c_str(), 0755);
    ::chmod(root.c_str(), 0755);
    // With an empty umask nothing is masked off, so a private mode can only come from the store
    // itself. The umask belongs to the process and is restored before the assertion, which may
    // leave the test early.
    const mode_t oldMask = ::umask(0);
    const bool written = registry::writeValue(key, "globals", "{}");
    ::umask(oldMask);
    ASSERT_TRUE(written) << registry::lastError();
    // The root stands for the user's own configuration folder and keeps 0755, while the Sorvane
    // folder, opened to 0755 above, must come back as 0700.
    EXPECT_EQ(modeOf(root), 0755);
    for (const char* folder : {"Sorvane", "Sorvane/registry", "Sorvane/registry/software",
                               "Sorvane/registry/software/quexsound"}) {
        EXPECT_EQ(modeOf(root / folder), 0700) << folder;
    }
    EXPECT_EQ(modeOf(registry::keyFile(key)), 0600);
    EXPECT_EQ(modeOf(registry::keyFile(key) + ".lock"), 0600);

    // A configuration folder that does not exist yet is made private too.
    setenv("XDG_CONFIG_HOME", (root / "fresh" / "config").c_str(), 1);
    ASSERT_TRUE(registry::writeValue(key, "globals", "{}")) << registry::lastError();
    EXPECT_EQ(modeOf(root / "fresh" / "config"), 0700);
}

// A lock path that is a symbolic link (to a file, to nothing, to a folder)
// is refused: nothing is created or written through it, and the reason is given.
TEST_F(RegistryStoreTest, LockFileIsNeverFollowedThroughALink) {
    const std::string file = registry::keyFile(key);
    fs::create_directories(fs::path(file).parent_path());
    const fs::path target = root / "elsewhere";
    struct Case {
        const char* what;
        bool targetExists;
    };
    for (const Case& c : {Case{"link to a file", true}, Case{"dangling link", false}}) {
        // Each case starts without a target. Removing a path that does not exist is no error, so
        // the first round passes here as well.
        fs::remove(target);
        if (c.targetExists) std::ofstream(target) << "keep";
        // The link cannot be created while an entry with that name exists, and the previous case
        // left one.
        fs::remove(file + ".lock");
        fs::create_symlink(target, file + ".lock");
        EXPECT_FALSE(registry::writeValue(key, "globals", "{}")) << c.what;
        EXPECT_NE(registry::lastError().find("symbolic link"), std::string::npos) << registry::lastError();
        EXPECT_FALSE(fs::exists(file)) << c.what;
        // For the dangling link this shows that opening the lock did not create the file it points
        // to.
        EXPECT_EQ(fs::exists(target), c.targetExists) << c.what;
        if (c.targetExists) {
            EXPECT_EQ(slurp(target.string()), "keep");
        }
    }
    // With a plain lock file again, writing works.
    fs::remove(file + ".lock");
    EXPECT_TRUE(registry::writeValue(key, "globals", "{}")) << registry::lastError();
    // A successful write clears the reason left by the refusals above.
    EXPECT_TRUE(registry::lastError().empty());
}

// Without a home (HOME unset or empty, XDG_CONFIG_HOME unset or not a full
// path) there is no store: every call is refused with a reason and nothing
// is written anywhere, /tmp included.
TEST_F(RegistryStoreTest, NoHomeMeansNoStore) {
    // The process id makes the key unique, so a file found at the end could not stem from another
    // run.
    const std::string unique = "Software\\SorvaneNoHome" + std::to_string(::getpid());
    const fs::path tmpStore = fs::path("/tmp/.config/Sorvane/registry");
    struct Case {
        const char* what;
        const char* home;  // nullptr: unset
        const char* xdg;   // nullptr: unset
    };
    // An empty variable counts like an unset one, and a relative path is not taken as a folder,
    // since it would depend on the working folder.
    const Case cases[] = {
        {"both unset", nullptr, nullptr},
        {"HOME empty", "", nullptr},
        {"XDG_CONFIG_HOME empty", nullptr, ""},
        {"relative XDG_CONFIG_HOME", "", "relative/config"},
        {"relative HOME", "home", nullptr},
    };
    for (const Case& c : cases) {
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        if (c.xdg) setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(registry::keyFile(unique), "") << c.what;
        EXPECT_FALSE(registry::writeValue(unique, "globals", "{}")) << c.what;
        EXPECT_NE(registry::lastError().find("No folder for the settings"), std::string::npos) << c.what;
        std::string v;
        // Reading reports Missing rather than Unreadable, so a caller goes on as if nothing had
        // been saved yet; writing and deleting fail.
        EXPECT_EQ(registry::readValue(unique, "globals", v), registry::Read::Missing) << c.what;
        EXPECT_FALSE(registry::deleteValue(unique, "globals")) << c.what;
    }
    // The name is in lower case because keyFile lowers it; the mixed spelling would look for a
    // file the store does not use.
    EXPECT_FALSE(fs::exists(tmpStore / "software" / ("sorvanenohome" + std::to_string(::getpid()) + ".json")));
    EXPECT_FALSE(fs::exists("relative")) << "a relative folder was made in the working folder";
    EXPECT_FALSE(fs::exists("home/.config"));
}

} // namespace
