/*
 * Hands out the enum text from which tag names are parsed.
 */
#include "tuning-source/engine/GuiTags.h"

#include "tuning-source/model/TagNumbers.h"

namespace zirade {

const char* guiTagEnumText() { return kGuiTagEnumText; }

} // namespace zirade
