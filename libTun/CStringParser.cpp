#include "libTun/CStringParser.h"

#include "libTun/TunText.h"

namespace TUN {

namespace {
constexpr size_t kChunk = 65536;
}

CStringParser::CStringParser(const std::string& utf8Path)
{
    if (!utf8Path.empty() && utf8Path.find('\0') == std::string::npos)
        m_file = std::fopen(utf8Path.c_str(), "rb");
}

CStringParser::CStringParser(FromBytes, std::string bytes)
    : m_memory(true), m_buf(bytes.begin(), bytes.end())
{
}

CStringParser::~CStringParser()
{
    if (m_file)
        std::fclose(m_file);
}

int CStringParser::nextByte()
{
    if (m_pos >= m_buf.size()) {
        if (!m_file)
            return EOF;
        m_buf.resize(kChunk);
        size_t n = std::fread(m_buf.data(), 1, kChunk, m_file);
        m_buf.resize(n);
        m_pos = 0;
        if (n == 0)
            return EOF;
    }
    if (!m_started) {
        m_started = true;
        // A UTF-8 byte-order mark at the start of the file is not text.
        if (m_pos == 0 && m_buf.size() >= 3 && (unsigned char)m_buf[0] == 0xEF &&
            (unsigned char)m_buf[1] == 0xBB && (unsigned char)m_buf[2] == 0xBF) {
            m_pos = 3;
            return nextByte();
        }
    }
    return (unsigned char)m_buf[m_pos++];
}

void CStringParser::peekSkipLF()
{
    int c = nextByte();
    if (c != EOF && c != '\n')
        --m_pos; // the byte is still in the buffer
}

bool CStringParser::readLine(long& lineNo)
{
    m_line.clear();
    if (m_eof || !isOpen()) {
        lineNo = m_counter;
        return false;
    }
    bool any = false;
    for (;;) {
        int c = nextByte();
        if (c == EOF) {
            m_eof = true;
            if (any)
                ++m_counter;
            break;
        }
        if (c == '\n' || c == '\0') {
            ++m_counter;
            break;
        }
        if (c == '\r') {
            ++m_counter;
            peekSkipLF();
            break;
        }
        any = true;
        m_line.push_back((char)c);
    }
    lineNo = m_counter;
    trim(m_line);
    return true;
}

} // namespace TUN
