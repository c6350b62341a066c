// The tuning source's bundle: the adapter makes its processing object here,
// and every processing object makes its editor.
#include "Libraries/Adapter/VST3Wrap.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/Plug.h"

PlugBase* createEffectInstance(audioMasterCallback audioMaster) {
    static const bool installed = (zirade::PlugEd::install(), true);
    (void)installed;
    return new zirade::Plug(audioMaster);
}
