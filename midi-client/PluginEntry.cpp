// The MIDI client's bundle: the adapter makes its processing object here.
#include "Libraries/Adapter/VST3Wrap.h"
#include "midi-client/plug/Plug.h"

PlugBase* createEffectInstance(audioMasterCallback audioMaster) {
    return new midiclient::Plug(audioMaster);
}
