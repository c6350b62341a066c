/*
 * Answers to the wrapper's own type name, then to CControl's.
 */
#include "Libraries/Widgets/iControl.h"

#include <cstring>

bool iControlWrapper::isTypeOf(const char* type) const {
    return std::strcmp(type, "iControlWrapper") == 0 || CControl::isTypeOf(type);
}
