// What the macro entries ask of the processing object: parameters with the
// host's edit brackets, the editor's macro selection and the adjuster refresh.
// Called while an entry is applied, under the edit-log mutex.
#include "tuning-source/engine/Plug.h"

namespace zirade {

float Plug::editParameterValue(int32_t index) { return getParameter(index); }

float Plug::editParameterPlain(int32_t index) { return getParameterPlain(index); }

float Plug::plainToNormalised(int32_t index, float plain) { return valueToNormalized(index, plain); }

void Plug::setEditParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParams) return;
    setParameterWithEdit(index, value, true);
}

int Plug::selectedMacroRow() const {
    // The row within its list of the one selection the value texts read too.
    const EngineEditor* editor = engineEditor_.load();
    const int selected = editor ? editor->selectedMacro() : -1;
    return selected < 0 ? -1 : selected % kNumMacros;
}

int Plug::selectedGlobalMacro() const {
    const EngineEditor* editor = engineEditor_.load();
    return editor ? editor->selectedGlobalMacro() : 0;
}

int Plug::selectedScaleMacro() const {
    const EngineEditor* editor = engineEditor_.load();
    return editor ? editor->selectedScaleMacro() : 0;
}

bool Plug::editorShowsScaleMacros() const {
    const EngineEditor* editor = engineEditor_.load();
    return editor && editor->showsScaleMacros();
}

} // namespace zirade
