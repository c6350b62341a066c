/*
 * Sets up a label showing a plus sign, six larger than the large font setting, with its tag fixed
 * at -1.
 */
#include "Libraries/Widgets/nTableInsert.h"

#include <cstring>

#include "Libraries/Widgets/WidgetSettings.h"

using namespace VSTGUI;

nTableInsert::nTableInsert(const CRect& size, const TTFont* font)
    : CStaticTextLabel(size, "+", font, 1, int(widgets::largeFontSize + 6), 0xFF8BAFC6, 0, -2) {
    setTag(-1);
}

bool nTableInsert::isTypeOf(const char* type) const {
    return std::strcmp(type, "nTableInsert") == 0 || CStaticTextLabel::isTypeOf(type);
}
