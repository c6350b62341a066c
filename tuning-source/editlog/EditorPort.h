// The open editor as the entry handlers see it: whether one is open, its
// queue of forwarded entries, and the selection of its macro page (the
// defaults are those of no editor). Called while an entry is applied, under
// the edit-log mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"

namespace zirade {

class EditorPort {
public:
    virtual ~EditorPort() = default;

    virtual bool hasOpenEditor() const = 0;
    // Moves the entry to the editor queue while an editor is open; false when it stays.
    virtual bool postToEditor(EDLEntryPtr& entry) = 0;
    virtual int selectedMacroRow() const = 0;
    virtual int selectedGlobalMacro() const = 0;
    virtual int selectedScaleMacro() const = 0;
    virtual bool editorShowsScaleMacros() const = 0;
};

} // namespace zirade
