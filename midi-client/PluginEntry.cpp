// The MIDI client's bundle: the adapter makes its processing object here,
// and every processing object makes its editor.
#include "Libraries/Adapter/VST3Wrap.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/plug/Plug.h"

PlugBase* createEffectInstance(audioMasterCallback audioMaster) {
    static const bool installed = (midiclient::PlugEd::install(), true);
    (void)installed;
    return new midiclient::Plug(audioMaster);
}
