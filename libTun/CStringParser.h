// Line reader over a tuning file (or bytes in memory). Lines end at LF, CR,
// CR LF or NUL; each line end counts once. Lines come back trimmed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace TUN {

class CStringParser {
public:
    struct FromBytes {};

    explicit CStringParser(const std::string& utf8Path);
    CStringParser(FromBytes, std::string bytes);
    virtual ~CStringParser();

    CStringParser(const CStringParser&) = delete;
    CStringParser& operator=(const CStringParser&) = delete;

    bool isOpen() const { return m_file != nullptr || m_memory; }

    // Reads the next line. lineNo receives the 0-based index of that line.
    // Returns false at the end of the file (lineNo: the last line's index).
    bool readLine(long& lineNo);

    const std::string& line() const { return m_line; }
    long lineCounter() const { return m_counter; }

private:
    int nextByte();
    void peekSkipLF();

    long m_counter = -1;
    std::string m_line;
    std::FILE* m_file = nullptr;
    bool m_memory = false;
    bool m_eof = false;
    bool m_started = false;
    std::vector<char> m_buf;
    size_t m_pos = 0;
};

} // namespace TUN
