// Line reader over a tuning file (or bytes in memory). A line ends at NUL, LF
// or CR; the first of these kinds met in the file is the one that counts
// lines, the others end a line without counting. CR LF is one line end.
// Lines come back trimmed. A file over kMaxFileBytes (64 MiB) is never read
// in part: it gives no line at all, or no further line once a stream grows
// past the cap, and tooLarge() says so; every reader then refuses the file
// with kTooLargeText. One reader belongs to one thread.
#pragma once

#include <cstddef>
#include <string>

namespace TUN {

class CStringParser {
public:
    struct FromBytes {};

    static constexpr size_t kMaxFileBytes = size_t(64) << 20;
    static constexpr const char* kTooLargeText = "File too large: tuning files are limited to 64 MiB.";

    explicit CStringParser(const std::string& utf8Path);
    CStringParser(FromBytes, std::string bytes);
    virtual ~CStringParser();

    CStringParser(const CStringParser&) = delete;
    CStringParser& operator=(const CStringParser&) = delete;

    bool isOpen() const { return m_fd >= 0 || m_memory; }
    // The file could not be opened because there is none at the path.
    bool missing() const { return m_missing; }
    // The file is over kMaxFileBytes: readLine() ended early and the caller
    // must refuse what it read.
    bool tooLarge() const { return m_tooLarge; }

    // Reads the next line. lineNo receives the 0-based index of the line
    // that ended last (a last line without a line end is not counted).
    // Returns false at the end of the file.
    bool readLine(long& lineNo);

    const std::string& line() const { return m_line; }
    long lineCounter() const { return m_counter; }

private:
    bool fill();

    static constexpr char kNoLineEnd = '@';
    static constexpr size_t kChunk = 8192;

    char m_lineEnd = kNoLineEnd;
    long m_counter = -1;
    std::string m_line;
    int m_fd = -1;
    bool m_memory = false;
    bool m_missing = false;
    bool m_tooLarge = false;
    bool m_eof = false;
    bool m_started = false;
    bool m_afterCR = false;
    bool m_drained = false;
    size_t m_total = 0;
    std::string m_bytes;
    const char* m_pos = nullptr;
    const char* m_end = nullptr;
    char m_chunk[kChunk];
};

} // namespace TUN
