// The processing object of the state bundle: the JSON test plug-in.
#include "tests/Libraries/Plugin/state/JsonTestPlug.h"

PlugBase* createEffectInstance(audioMasterCallback audioMaster) { return new JsonTestPlug(2, 2, audioMaster); }
