// The tuning source's bundle: the adapter makes its processing object here.
#include "Libraries/Adapter/VST3Wrap.h"
#include "tuning-source/engine/Plug.h"

PlugBase* createEffectInstance(audioMasterCallback audioMaster) {
    return new zirade::Plug(audioMaster);
}
