// Storage for interface IDs the SDK sources declare but do not define.
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {

DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
DEF_CLASS_IID(IPlugViewContentScaleSupport)
DEF_CLASS_IID(Linux::IRunLoop)
DEF_CLASS_IID(Linux::IEventHandler)
DEF_CLASS_IID(Linux::ITimerHandler)

} // namespace Steinberg

// The Linux settings everything here relies on.
#include <type_traits>
static_assert(COM_COMPATIBLE == 0, "IIDs in non-COM byte order");
static_assert(std::is_same_v<Steinberg::char16, char16_t>, "char16_t strings");
static_assert(Steinberg::kResultOk == 0 && Steinberg::kResultFalse == 1 && Steinberg::kInvalidArgument == 2 &&
                  Steinberg::kNotImplemented == 3 && Steinberg::kNoInterface == -1,
              "plain result codes");
