/*
 * Keeps one error text; a null message changes nothing and just reports whether it is empty.
 */
#include "libTun/CErr.h"

namespace TUN {

bool CErr::setError(const char* message, long line)
{
    if (!message)
        return m_text.empty();
    if (line >= 0)
        m_text = "Line " + std::to_string(line) + ": " + message;
    else
        m_text += message;
    return m_text.empty();
}

} // namespace TUN
