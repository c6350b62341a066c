/*
 * Keeps named text values in one JSON file per key path, below the user's configuration folder.
 * Reads parse the file afresh on each call and take no lock. Writes and deletes both go through
 * modify, which prepares the folders, opens the lock file, loads the values, applies the change
 * and renames a new file over the old one. Failures leave their reason in a per-thread text that
 * the next read or change on that thread clears.
 */
#include "platform/os/RegistryStore.h"
#include "platform/os/Utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvane::registry {

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// One text per thread, so a failure on one thread does not overwrite the reason another is about
// to read.
thread_local std::string tLastError;

void failWith(std::string text) { tLastError = std::move(text); }

// The error number is passed in because a call such as close may have changed errno by the time
// the text is built.
std::string systemError(const std::string& what, const std::string& path, int err) {
    return what + " " + path + ": " + std::strerror(err);
}

// A relative path counts as unset, since it would depend on the current directory.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

// $XDG_CONFIG_HOME, else $HOME/.config, ending in '/'; "" when neither names
// an absolute folder. A guessed fallback such as /tmp would put the
// settings where other users can reach them.
std::string configRoot() {
    std::string root = absoluteEnv("XDG_CONFIG_HOME");
    if (root.empty()) {
        root = absoluteEnv("HOME");
        if (root.empty()) return {};
        if (root.back() != '/') root += '/';
        root += ".config";
    }
    if (root.back() != '/') root += '/';
    return root;
}

const char* const kNoFolder =
    "No folder for the settings: neither XDG_CONFIG_HOME nor HOME names one; nothing is stored.";

// Creates the missing folders of `folder` with mode 0700 and narrows the
// store's own folders (from `ownFrom` down) to 0700 where they are wider.
bool makePrivateFolders(const std::string& folder, const std::string& ownFrom) {
    // Walks the path from the top so each parent exists before its child: "/a/b" gives "/a" at i =
    // 2 and "/a/b" at i = 4. The leading '/' is skipped by starting at 1.
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != '/') continue;
        const std::string part = folder.substr(0, i);
        // A doubled slash would name the same folder again.
        if (part.back() == '/') continue;
        const bool own = part.size() >= ownFrom.size() && part.compare(0, ownFrom.size(), ownFrom) == 0;
        if (::mkdir(part.c_str(), 0700) == 0) {
            // mkdir narrows its mode by the umask; this sets exactly 0700.
            if (own) ::chmod(part.c_str(), 0700);
            continue;
        }
        if (errno != EEXIST) {
            failWith(systemError("Cannot create the settings folder", part, errno));
            return false;
        }
        struct stat st {};
        if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            failWith("Cannot create the settings folder " + part + ": a file of that name is in the way.");
            return false;
        }
        // Folders of other users are left alone, as are those above ownFrom. Mode 0755 has bits in
        // 077 and becomes 0700; 0700 has none and is not touched.
        if (own && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(part.c_str(), 0700);
    }
    return true;
}

// Folds ASCII letters without the locale. Bytes of UTF-8 sequences pass unchanged, so accented
// letters still differ by case.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// ---- the flat JSON object of text values

void skipSpace(std::string_view s, std::size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
}

// Leaves i where it is; the caller moves past the four digits.
bool hex4(std::string_view s, std::size_t i, unsigned& v) {
    if (i + 4 > s.size()) return false;
    v = 0;
    for (std::size_t k = i; k < i + 4; ++k) {
        char c = s[k];
        int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    return true;
}

// Expects i at the opening quote and leaves it after the closing one. On failure out may hold part
// of the text, and the caller gives up the whole parse.
bool parseString(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    while (i < s.size()) {
        char c = s[i++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            unsigned cp;
            if (!hex4(s, i, cp)) return false;
            i += 4;
            // Characters above U+FFFF come as two escapes, each carrying 10 bits: D83D gives 0x3D
            // and DE00 gives 0x200, so the result is 0x10000 + 0xF600 = 0x1F600. A half without
            // its partner is refused, as it has no valid UTF-8 form.
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                unsigned low;
                if (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' && hex4(s, i + 2, low) && low >= 0xDC00 &&
                    low <= 0xDFFF) {
                    i += 6;
                    cp = 0x10000 + (((cp & 0x3FF) << 10) | (low & 0x3FF));
                } else {
                    return false;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return false;
            }
            sorvane::os::appendUtf8(out, cp);
            break;
        }
        default: return false;
        }
    }
    return false;
}

// Accepts one object whose values are strings; numbers, nested objects and a comma before the
// closing brace make it fail. Repeated names are kept in file order, and lookups take the first.
bool parseValues(std::string_view s, Values& values) {
    std::size_t i = 0;
    skipSpace(s, i);
    if (i >= s.size() || s[i] != '{') return false;
    ++i;
    skipSpace(s, i);
    if (i < s.size() && s[i] == '}') {
        ++i;
    } else {
        for (;;) {
            std::string name, value;
            skipSpace(s, i);
            if (!parseString(s, i, name)) return false;
            skipSpace(s, i);
            if (i >= s.size() || s[i] != ':') return false;
            ++i;
            skipSpace(s, i);
            if (!parseString(s, i, value)) return false;
            values.emplace_back(std::move(name), std::move(value));
            skipSpace(s, i);
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            return false;
        }
    }
    skipSpace(s, i);
    // Text after the closing brace makes the file invalid.
    return i == s.size();
}

void printString(std::string& out, const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

std::string printValues(const Values& values) {
    std::string out = "{\n";
    for (std::size_t k = 0; k < values.size(); ++k) {
        out += '\t';
        printString(out, values[k].first);
        out += ": ";
        printString(out, values[k].second);
        out += k + 1 < values.size() ? ",\n" : "\n";
    }
    return out + "}\n";
}

// ---- files

// A key file larger than this is not one the store wrote.
constexpr off_t kMaxKeyFileBytes = 16 << 20;

// Only a regular file of a sane size is read. The open never blocks (a FIFO
// in the key file's place would hang every reader), and the read stops at the
// cap however the file grows meanwhile. Anything else is Unreadable, with the
// reason in lastError().
Read loadFile(const std::string& file, Values& values) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file is a normal state: modify goes on with an empty list, and no error text
        // is set.
        if (errno == ENOENT) return Read::Missing;
        failWith(systemError("Cannot open the settings file", file, errno));
        return Read::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        failWith("The settings file " + file + " is not a plain file.");
        return Read::Unreadable;
    }
    if (st.st_size > kMaxKeyFileBytes) {
        ::close(fd);
        failWith("The settings file " + file + " is larger than 16 MiB.");
        return Read::Unreadable;
    }
    std::string text;
    // The size is just a starting guess, as the file may change while it is read.
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
        // A signal interrupted the read; try again.
        if (n < 0) continue;
        text.append(buf, static_cast<std::size_t>(n));
        // Checked after each block, so at most one buffer beyond the cap is held.
        if (text.size() > static_cast<std::size_t>(kMaxKeyFileBytes)) {
            ::close(fd);
            failWith("The settings file " + file + " is larger than 16 MiB.");
            return Read::Unreadable;
        }
    }
    // Saved before close can replace it.
    const int err = errno;
    ::close(fd);
    if (n < 0) {
        failWith(systemError("Cannot read the settings file", file, err));
        return Read::Unreadable;
    }
    // A file of zero bytes fails here too, since the parser needs a '{'.
    if (!parseValues(text, values)) {
        failWith("The settings file " + file + " cannot be read as settings.");
        return Read::Unreadable;
    }
    return Read::Ok;
}

// write may take less than it was given, so the loop goes on from the bytes already done.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Exclusive lock held for a read-modify-write of one key file. The lock file
// is never reached through a symbolic link, which could make the store
// create or lock a file elsewhere.
class FileLock {
public:
    // Locks a separate file because modify replaces the key file by rename: a lock on the old file
    // would not hold back a writer that opens the new one.
    explicit FileLock(const std::string& file) {
        const std::string path = file + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd_ < 0) {
            failWith(errno == ELOOP ? "The lock file " + path + " is a symbolic link; nothing is stored."
                                    : systemError("Cannot open the lock file", path, errno));
            return;
        }
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            failWith("The lock file " + path + " is not a plain file; nothing is stored.");
            ::close(fd_);
            // Keeps the destructor from closing the descriptor a second time.
            fd_ = -1;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() {
        // Closing the descriptor releases the lock. The lock file itself stays in the folder for
        // the next writer.
        if (fd_ >= 0) ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The key file's path below the store folder; "" for a key path that names
// no file.
std::string relativeKeyFile(const std::string& keyPath) {
    // "Tools\\View" becomes "tools/view.json". Both slashes separate, empty parts vanish, and
    // lower case makes spellings that differ in ASCII case share one file.
    std::string rel;
    std::string part;
    auto flush = [&]() -> bool {
        if (part.empty()) return true;
        // Such parts could lead out of the store's folder, so the whole key path is refused.
        if (part == "." || part == "..") return false;
        if (!rel.empty()) rel += '/';
        rel += part;
        part.clear();
        return true;
    };
    for (char c : keyPath) {
        if (c == '\\' || c == '/') {
            if (!flush()) return {};
        } else if (c == '\0') {
            return {};
        } else {
            part += lower(c);
        }
    }
    if (!flush() || rel.empty()) return {};
    return rel + ".json";
}

// Change edits the loaded values and answers whether they must be written. The lock object lives
// until the function returns, so it spans load, change and rename.
template <typename Change>
bool modify(const std::string& keyPath, Change change) {
    tLastError.clear();
    const std::string rel = relativeKeyFile(keyPath);
    if (rel.empty()) {
        failWith("The key path \"" + keyPath + "\" names no key.");
        return false;
    }
    const std::string root = configRoot();
    if (root.empty()) {
        failWith(kNoFolder);
        return false;
    }
    const std::string file = root + "Sorvane/registry/" + rel;
    if (!makePrivateFolders(file.substr(0, file.rfind('/')), root + "Sorvane")) return false;
    FileLock lock(file);
    if (!lock.held()) return false;
    Values values;
    // Going on would replace the file with a list that lacks its old values, so the change is
    // refused.
    if (loadFile(file, values) == Read::Unreadable) {
        tLastError += " It is left as it is.";
        return false;
    }
    // Nothing to change counts as success, without a rewrite.
    if (!change(values)) return true;
    // The new file sits in the same folder because rename cannot cross file systems. mkstemp
    // replaces the X's in place, so tmp then holds the real name.
    std::string tmp = file + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        failWith(systemError("Cannot write the settings file", file, errno));
        return false;
    }
    ::fchmod(fd, 0600);
    // The contents are flushed before the rename, so the key file's name does not move to data
    // that has not been written out.
    const bool ok = writeAll(fd, printValues(values)) && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    // The rename swaps the file in one step: a reader that takes no lock opens either the old file
    // or the new one, not a half-written one.
    if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
        // When writing failed, the saved number is used; otherwise errno comes from the rename.
        failWith(systemError("Cannot write the settings file", file, ok ? errno : err));
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string keyFile(const std::string& keyPath) {
    const std::string rel = relativeKeyFile(keyPath);
    const std::string root = configRoot();
    if (rel.empty() || root.empty()) return {};
    return root + "Sorvane/registry/" + rel;
}

// The reference is to the calling thread's own text, which changes with the next read or change
// there.
const std::string& lastError() { return tLastError; }

// Value is set just when the answer is Ok. Missing covers an absent file, an absent name, a key
// path that names no file and no settings folder; of these, the last alone leaves an error text.
Read readValue(const std::string& keyPath, const std::string& name, std::string& value) {
    tLastError.clear();
    if (configRoot().empty()) {
        failWith(kNoFolder);
        return Read::Missing;
    }
    const std::string file = keyFile(keyPath);
    if (file.empty()) return Read::Missing;
    Values values;
    Read r = loadFile(file, values);
    if (r != Read::Ok) return r;
    for (const auto& [n, v] : values) {
        if (sameName(n, name)) {
            value = v;
            return Read::Ok;
        }
    }
    return Read::Missing;
}

bool writeValue(const std::string& keyPath, const std::string& name, const std::string& value) {
    return modify(keyPath, [&](Values& values) {
        for (auto& [n, v] : values) {
            if (sameName(n, name)) {
                // The stored spelling of the name is kept; the value alone changes.
                v = value;
                return true;
            }
        }
        values.emplace_back(name, value);
        return true;
    });
}

bool deleteValue(const std::string& keyPath, const std::string& name) {
    return modify(keyPath, [&](Values& values) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (sameName(it->first, name)) {
                values.erase(it);
                return true;
            }
        }
        // An absent name leaves the file as it is, and modify then reports success.
        return false;
    });
}

} // namespace sorvane::registry
