/*
 * Loads a Scala keyboard map from a path or a stream into a KeyboardMap. The path reader admits
 * only a regular file within the size cap, reads it whole and hands the text to the stream reader.
 * That one counts data lines: seven header values in fixed order, then one degree per pattern key.
 * It ends by padding the entries to 128 and moving the reference key onto a mapped key. A refused
 * map may already be partly overwritten, so its fields mean something only after a true result.
 */
#include "tuning-source/model/KeyboardMap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <istream>
#include <sstream>

#include "libTun/CStringParser.h"

namespace zirade {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Formatted-input style: leading blanks, optional sign, digits; the rest of the line is ignored.
bool readInt(const std::string& line, long long& out) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    // from_chars accepts a minus sign but neither leading blanks nor a plus, so both are stepped
    // over first.
    if (i < line.size() && line[i] == '+')
        ++i;
    const char* first = line.data() + i;
    const char* last = line.data() + line.size();
    // Parsing stops at the first non-digit, so "60 middle" gives 60; a line without digits or with
    // an overflowing number fails.
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr != first;
}

bool readReal(const std::string& line, double& out) {
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i < line.size() && line[i] == '+')
        ++i;
    const char* first = line.data() + i;
    const char* last = line.data() + line.size();
    auto [ptr, ec] = std::from_chars(first, last, out, std::chars_format::general);
    // The general format also parses "inf" and "nan", which isfinite turns away.
    return ec == std::errc() && ptr != first && std::isfinite(out);
}

// Writes out only for a number in 0..127, so a refused line leaves the field's old value.
bool readKey(const std::string& line, int32_t& out) {
    long long v = 0;
    if (!readInt(line, v) || v < 0 || v > 127)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

} // namespace

bool readKbmFile(const std::string& path, KeyboardMap& map, int scaleSize, std::string* why) {
    constexpr size_t kMaxPathBytes = 4095;
    constexpr size_t kMaxBytes = TUN::CStringParser::kMaxFileBytes;
    // c_str() would end at an embedded null byte and so open another path than the one given.
    if (path.empty() || path.size() > kMaxPathBytes || path.find('\0') != std::string::npos)
        return false;
    // Non-blocking, so that a named pipe in place of a file cannot stall the
    // reader; only a regular file is a map (a device never ends).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // fstat asks about the open descriptor, so the file checked is the file read even if the path
    // is replaced meanwhile.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool tooLarge = ok && static_cast<unsigned long long>(st.st_size) > kMaxBytes;
    std::string bytes;
    if (ok && !tooLarge) {
        // The size has passed the cap by now, which bounds this allocation.
        bytes.reserve(static_cast<size_t>(st.st_size));
        char chunk[8192];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            // A signal can interrupt the read before any data arrives; that is no error, so it is
            // tried again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            // A file that grows while it is read is stopped at the cap.
            if (bytes.size() + static_cast<size_t>(n) > kMaxBytes) {
                tooLarge = true;
                break;
            }
            bytes.append(chunk, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // Only the size cap has a text; for every other refusal why keeps what it held.
    if (tooLarge && why)
        *why = TUN::CStringParser::kTooLargeText;
    if (!ok || tooLarge)
        return false;
    std::istringstream in(std::move(bytes));
    return readKbm(in, map, scaleSize);
}

std::string kbmErrorText(const std::string& why) {
    return why.empty() ? std::string("Error reading kbm file.") : "Error reading kbm file.\n" + why;
}

bool readKbm(std::istream& in, KeyboardMap& map, int scaleSize) {
    map.entries.clear();
    bool linear = false;
    int i = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An empty line is skipped, but a line of nothing but blanks fails the whole map below.
        if (line.empty())
            continue;
        size_t p = 0;
        while (p < line.size() && (isBlank(line[p]) || line[p] == '\n'))
            ++p;
        if (p == line.size())
            return false;
        // Comment lines bypass the increment at the bottom, so i counts data lines only.
        if (line[p] == '!')
            continue;

        if (i == 0) {
            long long v = 0;
            if (!readInt(line, v) || v < 0 || v > 128)
                return false;
            // Size 0 asks for a linear map: a 12-step scale gets entries 0 to 11, and a scale of
            // more than 128 steps is cut to 128 keys. The other six header lines are still
            // required.
            if (v == 0) {
                if (scaleSize < 1)
                    return false;
                map.mapSize = scaleSize < 128 ? scaleSize : 128;
                map.periodStep = scaleSize;
                linear = true;
                for (int32_t k = 0; k < map.mapSize; ++k)
                    map.entries.push_back(k);
            } else {
                map.mapSize = static_cast<int32_t>(v);
            }
        } else if (i == 1) {
            if (!readKey(line, map.firstKey))
                return false;
        } else if (i == 2) {
            if (!readKey(line, map.lastKey))
                return false;
        } else if (i == 3) {
            if (!readKey(line, map.mapStart))
                return false;
        } else if (i == 4) {
            if (!readKey(line, map.refKey))
                return false;
        } else if (i == 5) {
            double f = 0;
            if (!readReal(line, f) || !(f > 0))
                return false;
            map.refFreq = f;
        } else if (i == 6) {
            long long v = 0;
            if (!readInt(line, v) || v < 0 || v > INT32_MAX)
                return false;
            map.periodStep = static_cast<int32_t>(v);
        } else if (!linear && i - 7 < map.mapSize) {
            if (line[p] == 'x' || line[p] == 'X') {
                map.entries.push_back(-1);
            } else {
                int32_t degree = 0;
                if (!readKey(line, degree))
                    return false;
                map.entries.push_back(degree);
            }
        } else {
            break; // lines after the last entry are ignored unread
        }
        ++i;
    }
    // A file that ends inside the header is not a mapping.
    if (i < 7)
        return false;

    if (map.entries.size() > 128)
        map.entries.resize(128);
    // An entry list may be short; the pattern keys it leaves out count as unmapped.
    while (map.entries.size() < 128)
        map.entries.push_back(-1);

    const int32_t m = map.mapSize;
    if (m < 1)
        return false;
    // Searches downward from the reference key for a mapped one. Below key 0 it restarts once at m
    // - 1; the keys m - 1 to 0 cover every slot, so falling below 0 again means that nothing is
    // mapped.
    int32_t k = map.refKey;
    bool wrapped = false;
    for (;;) {
        if (k < 0) {
            if (wrapped)
                return false;
            wrapped = true;
            k = m - 1;
            continue;
        }
        // With mapStart 60 and m 12, key 69 is slot 9, while key 59 gives -1, which is lifted to
        // 11.
        int32_t slot = (k - map.mapStart) % m;
        if (slot < 0)
            slot += m;
        if (map.entries[static_cast<size_t>(slot)] != -1)
            break;
        --k;
    }
    map.refKey = k;
    return true;
}

} // namespace zirade
