// The names of the tuning source's editor tags (from 500), as an enum text
// for the tag dictionary. Constant; any thread.
#pragma once

namespace zirade {

// Names whose number does not follow the previous one carry it ("=N").
const char* guiTagEnumText();

} // namespace zirade
