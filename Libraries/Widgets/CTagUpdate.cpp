/*
 * Answers type queries by class name, falling back to the base class.
 */
#include "Libraries/Widgets/CTagUpdate.h"

#include <cstring>

bool CTagUpdate::isTypeOf(const char* type) const {
    return std::strcmp(type, "CTagUpdate") == 0 || CControl::isTypeOf(type);
}
