/*
 * Opens files and streams, creates and copies folders, converts between UTF-8 and UTF-16, and
 * parses typed numbers. Functions that take a path first put it through one shared length check,
 * so a null or over-long path never reaches the system. The alerting open builds its caption from
 * the brand text, the one piece of changeable shared state, which sits behind a mutex. Conversion
 * and length counting step through UTF-8 with the same decoder, so their results agree.
 */
#include "Libraries/Utils/FileUtils.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Libraries/Utils/Alerts.h"
#include "platform/os/KnownFolders.h"
#include "platform/os/NumberText.h"

namespace fs = std::filesystem;

namespace {

// Guards gBrand; readers get a copy made under the lock, so no reference to the shared string
// escapes.
std::mutex gBrandMutex;
std::string gBrand = "BrontalAudio";

// A path of exactly kMaxPathBytes still passes, because the limit leaves out the NUL.
bool fits(const char* path) { return path && std::strlen(path) <= kMaxPathBytes; }

} // namespace

std::string brandName() {
    std::lock_guard lock(gBrandMutex);
    return gBrand;
}

void setBrandName(const std::string& name) {
    std::lock_guard lock(gBrandMutex);
    gBrand = name;
}

FILE* openFileUtf8(const char* path, const char* mode) {
    if (!fits(path) || !mode || std::strlen(mode) > kMaxModeBytes) return nullptr;
    return std::fopen(path, mode);
}

FILE* openFileWithAlert(const char* path, const char* mode) {
    FILE* f = openFileUtf8(path, mode);
    if (!f) {
        const bool writing = mode && std::strchr(mode, 'w');
        // A null path reaches this point as a failed open, so it is shown as empty text instead of
        // being handed to std::string.
        Alerts::instance().add(brandName() + " : File Access Error",
                               std::string("Failed to ") + (writing ? "write to" : "read from") + " file " +
                                   (path ? path : "") +
                                   "\nThis is often due to permissions settings\nYour data has not been " +
                                   (writing ? "saved" : "loaded"));
    }
    return f;
}

void openStreamUtf8(std::fstream& stream, const char* path, std::ios_base::openmode mode) {
    if (!fits(path)) {
        stream.setstate(std::ios_base::failbit);
        return;
    }
    stream.open(path, mode);
}

void openInputStreamUtf8(std::ifstream& stream, const char* path) {
    if (!fits(path)) {
        stream.setstate(std::ios_base::failbit);
        return;
    }
    stream.open(path, std::ios_base::in | std::ios_base::binary);
}

// The result reads as "failed": callers must treat true as the bad case, the reverse of
// createFolder.
bool ensureParentFolder(const char* path) {
    if (!fits(path)) return true;
    const char* slash = std::strrchr(path, '/');
    if (!slash) return true;
    if (slash == path) return false; // the root
    std::string folder(path, slash);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The answer comes from looking at the folder, not from create_directories, which also reports
    // false when the folder was already there.
    return !fs::is_directory(folder, ec);
}

bool createFolder(const char* path) {
    if (!fits(path)) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return fs::is_directory(path, ec);
}

bool fileExists(const char* path) {
    struct stat st;
    return fits(path) && ::stat(path, &st) == 0;
}

// The destination comes first and must already exist, since only subfolders are created here. Each
// subfolder is copied by a recursive call. A file that cannot be opened queues an alert and is
// skipped, and the loop goes on with the next entry.
void copyFolder(const char* destination, const char* source) {
    if (!fits(destination) || !fits(source)) return;
    std::error_code ec;
    fs::directory_iterator it(source, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code sec;
        // This test has to precede is_directory and is_regular_file, which follow links and would
        // report the type of the target.
        if (entry.is_symlink(sec)) continue;
        const std::string from = entry.path().string();
        const std::string to = (fs::path(destination) / name).string();
        if (entry.is_directory(sec)) {
            fs::create_directory(to, sec);
            copyFolder(to.c_str(), from.c_str());
            continue;
        }
        if (!entry.is_regular_file(sec)) continue;
        FILE* in = openFileWithAlert(from.c_str(), "rb");
        if (!in) continue;
        FILE* out = openFileWithAlert(to.c_str(), "wb");
        if (!out) {
            std::fclose(in);
            continue;
        }
        char buf[16384];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) {
            if (std::fwrite(buf, 1, n, out) != n) break;
        }
        std::fclose(in);
        std::fclose(out);
    }
}

bool endsWith(const char* text, const char* suffix) {
    if (!text || !suffix) return false;
    std::size_t t = std::strlen(text), s = std::strlen(suffix);
    // The length test runs first, so text + t - s cannot point before the text. An empty suffix
    // matches any text.
    return s <= t && std::memcmp(text + t - s, suffix, s) == 0;
}

void toUpperInPlace(char* text) {
    for (; text && *text; ++text) {
        // Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay intact.
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

namespace {

// Next code point of UTF-8 text; invalid bytes stand for U+FFFD.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
    // At least one byte is consumed per call, so callers' loops always advance; i must be below
    // s.size() on entry.
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || c > 0xF4) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 0x1F for two-byte, 0x0F for three-byte and 0x07 for
    // four-byte forms.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed and is read afresh next time: E2 41
        // gives U+FFFD, then 'A'.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    return cp;
}

} // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = nextCodePoint(text, i);
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Joins a high surrogate with the low one after it, so D83D DE00 becomes U+1F600. The
        // extra ++i skips the second unit. A surrogate without its partner becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) n += nextCodePoint(text, i) >= 0x10000 ? 2 : 1;
    return n;
}

double parseNumber(const char* text) {
    if (!text) return 0.0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // The tests run left to right and stop at the first mismatch, so a text shorter than three
    // characters is not read past its NUL.
    if (((text[0] | 32) >= 'a' && (text[0] | 32) <= 'z') && lower(text[0]) == 'p' && lower(text[1]) == 'h' &&
        lower(text[2]) == 'i') {
        return (std::sqrt(5.0) + 1.0) / 2.0;
    }
    // Only the first 31 bytes are looked at, and the copy can be edited without touching the
    // caller's text.
    std::string s(text, strnlen(text, 31));
    double multiplier = 1.0;
    // Only a lower-case 'k' counts, and only the first one: "2k" turns into "2." with a multiplier
    // of 1000.
    if (auto k = s.find('k'); k != std::string::npos) {
        s[k] = '.';
        multiplier = 1000.0;
    }
    if (auto comma = s.find(','); comma != std::string::npos) s[comma] = '.';
    return sorvane::numtext::toDouble(s.c_str()) * multiplier;
}

const std::string& getDocumentsFolder() {
    static const std::string folder = sorvane::folders::documents();
    return folder;
}
