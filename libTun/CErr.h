// Error text of the tuning-file classes, with an optional line prefix.
#pragma once

#include <string>

namespace TUN {

class CErr {
public:
    virtual ~CErr() = default;

    // With line >= 0 the text becomes "Line N: " + message; with line < 0 the
    // message is appended. Returns true when no error is held afterwards.
    bool setError(const char* message, long line = -1);
    bool setError(const std::string& message, long line = -1) { return setError(message.c_str(), line); }
    void clear() { m_text.clear(); }
    bool ok() const { return m_text.empty(); }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

class CErrBase {
public:
    virtual ~CErrBase() = default;

    CErr& err() { return m_err; }
    const CErr& err() const { return m_err; }
    const std::string& errorText() const { return m_err.text(); }

protected:
    CErr m_err;
};

} // namespace TUN
