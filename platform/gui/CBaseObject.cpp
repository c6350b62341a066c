/*
 * Gives each message name its single definition, hence one address.
 */
#include "platform/gui/CBaseObject.h"

namespace VSTGUI {

const char* kMsgCheckIfViewContainer = "kMsgCheckIfViewContainer";
const char* kMsgLooseFocus = "LooseFocus";

} // namespace VSTGUI
