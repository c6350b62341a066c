// The names of the tuning source's editor tags (from 500), as an enum text
// for the tag dictionary. Constant; any thread.
#pragma once

namespace zirade {

// The text of model/TagNumbers.h, which every tag number is read from.
const char* guiTagEnumText();

} // namespace zirade
