// The maker of the editor that every processing object built from now on
// makes for itself (process-wide; none by default). The bundle's entry sets
// it; tests set their own. Any thread.
#pragma once

#include "tuning-source/engine/common/EngineEditor.h"

#include <memory>

class AudioEffect;

namespace zirade {

class EngineFace;

// Makes the editor of a processing object while that object is being built
// (GUI thread): effect is the object as the framework sees it, engine its
// face. Null, or an empty answer: the object has no editor.
using EngineEditorFactory = std::unique_ptr<EngineEditor> (*)(AudioEffect& effect, EngineFace& engine);

void setEngineEditorFactory(EngineEditorFactory factory);
EngineEditorFactory engineEditorFactory();

} // namespace zirade
