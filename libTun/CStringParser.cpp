#include "libTun/CStringParser.h"

#include "libTun/TunText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TUN {

namespace {
constexpr size_t kMaxPathBytes = 4095;
} // namespace

CStringParser::CStringParser(const std::string& utf8Path)
{
    if (utf8Path.empty() || utf8Path.size() > kMaxPathBytes || utf8Path.find('\0') != std::string::npos)
        return;
    // Non-blocking, so that a named pipe in place of a file cannot stall the reader.
    m_fd = ::open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        m_missing = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    // A regular file over the cap is refused before a byte is read; a device
    // or a growing file is stopped at the cap in fill().
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
        m_tooLarge = true;
        m_drained = true;
    }
}

CStringParser::CStringParser(FromBytes, std::string bytes) : m_memory(true), m_bytes(std::move(bytes))
{
}

CStringParser::~CStringParser()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CStringParser::fill()
{
    if (m_drained)
        return false;
    if (m_memory) {
        m_drained = m_started;
        if (m_drained)
            return false;
        m_pos = m_bytes.data();
        m_end = m_pos + m_bytes.size();
    } else {
        ssize_t n = 0;
        if (m_fd >= 0) {
            do
                n = ::read(m_fd, m_chunk, kChunk);
            while (n < 0 && errno == EINTR);
        }
        if (n <= 0) {
            m_drained = true;
            return false;
        }
        m_total += static_cast<size_t>(n);
        if (m_total > kMaxFileBytes) {
            m_tooLarge = true;
            m_drained = true;
            return false;
        }
        m_pos = m_chunk;
        m_end = m_chunk + n;
    }
    if (!m_started) {
        m_started = true;
        // A UTF-8 byte-order mark at the start of the file is not text.
        if (m_end - m_pos >= 3 && (unsigned char)m_pos[0] == 0xEF && (unsigned char)m_pos[1] == 0xBB &&
            (unsigned char)m_pos[2] == 0xBF)
            m_pos += 3;
    }
    return true;
}

bool CStringParser::readLine(long& lineNo)
{
    m_line.clear();
    if (m_eof || m_tooLarge || !isOpen()) {
        lineNo = m_counter;
        return false;
    }
    if (m_afterCR) {
        // The LF of a CR LF pair ends no line of its own; it still counts in
        // a file whose lines are counted by LF.
        m_afterCR = false;
        if ((m_pos < m_end || fill()) && *m_pos == '\n') {
            ++m_pos;
            if (m_lineEnd == '\n')
                ++m_counter;
        }
    }
    for (;;) {
        if (m_pos == m_end && !fill()) {
            if (m_tooLarge) {
                m_line.clear();
                lineNo = m_counter;
                return false;
            }
            // The line also ends at the end of the file, without being counted.
            m_eof = true;
            break;
        }
        const char* p = m_pos;
        while (p < m_end && *p != '\n' && *p != '\r' && *p != '\0')
            ++p;
        m_line.append(m_pos, p);
        m_pos = p;
        if (p < m_end) {
            const char c = *m_pos++;
            if (m_lineEnd == kNoLineEnd)
                m_lineEnd = c;
            if (c == m_lineEnd)
                ++m_counter;
            m_afterCR = c == '\r';
            break;
        }
    }
    lineNo = m_counter;
    trim(m_line);
    return true;
}

} // namespace TUN
