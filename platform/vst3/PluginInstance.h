// The one instance creator each module provides (the adapter, or a bundle's
// stand-in until its processing object exists). Returns an object with one
// reference held, or null.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace sorvane {

Steinberg::FUnknown* createPluginInstance();

} // namespace sorvane
